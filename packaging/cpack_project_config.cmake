# Read by cpack before it makes a package. The package's times are those of the last commit, so
# that two builds of one commit give the same bytes; a SOURCE_DATE_EPOCH already set is kept.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(
    COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY ${CPACK_CIDFILTER_SOURCE_DIR}
    OUTPUT_VARIABLE last_commit_time
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_failed
    ERROR_QUIET)
  if(NOT git_failed AND last_commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${last_commit_time})
  else()
    message(WARNING "No git history: the package's times are today's and it is not reproducible")
  endif()
endif()

# The zip's times, modes and owner (the RPM's are set above and by normal_modes.cmake).
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_POST_BUILD_SCRIPTS ${CPACK_CIDFILTER_SOURCE_DIR}/packaging/reproducible_windows_zip.cmake)
endif()

# What an RPM holds: the programs and manual pages, and the licence, in one package.
if(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_RPM_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Unspecified rpm_package)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
endif()

# Modes that do not depend on the builder's umask: those of every folder and file the package
# holds.
set(CPACK_PRE_BUILD_SCRIPTS ${CPACK_CIDFILTER_SOURCE_DIR}/packaging/normal_modes.cmake)
