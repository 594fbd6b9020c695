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

# What a package holds: the programs and manual pages, and the files of the generator's kind of
# package (the Debian copyright, changelog and lintian overrides; the RPM's licence), in one
# package.
if(CPACK_GENERATOR STREQUAL "DEB" OR CPACK_GENERATOR STREQUAL "RPM")
  string(TOLOWER "${CPACK_GENERATOR}_package" own_component)
  set(CPACK_${CPACK_GENERATOR}_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Unspecified ${own_component})
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
endif()

# Modes that do not depend on the builder's umask: those of every folder and file the package
# holds, and those of the members of a Debian package's archive.
set(CPACK_PRE_BUILD_SCRIPTS ${CPACK_CIDFILTER_SOURCE_DIR}/packaging/normal_modes.cmake)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_POST_BUILD_SCRIPTS ${CPACK_CIDFILTER_SOURCE_DIR}/packaging/deb_member_modes.cmake)
endif()
