# Run by cpack after it made the Windows zip: writes it again with the time SOURCE_DATE_EPOCH for
# every member, fixed modes and no owner (packaging/reproducible_zip.py), as cpack keeps each
# file's time in the builder's time zone, its mode and the builder's uid and gid.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  return()
endif()
find_program(CIDFILTER_PYTHON python3)
if(NOT CIDFILTER_PYTHON)
  message(FATAL_ERROR "The zip is written by packaging/reproducible_zip.py, which needs python3")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND ${CIDFILTER_PYTHON} ${CPACK_CIDFILTER_SOURCE_DIR}/packaging/reproducible_zip.py
            ${package} $ENV{SOURCE_DATE_EPOCH}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
