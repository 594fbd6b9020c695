# The Debian package: both programs and their manual pages. The release build links the programs
# statically, so the package depends on nothing.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cidfilter)
set(CPACK_PACKAGE_CONTACT "cidfilter maintainers <maintainers@cidfilter.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION
  "caller-ID filter for the batch file of each node of a dial-up installation
cidfilter rewrites the first line of a node's batch file, which carries the
modem's caller-ID fields, into the command in front of those fields followed
by the caller's number, PRIVATE or OUT_OF_AREA. It keeps the previous batch
file as the node's backup. cidfilter-explain shows, for a caller line, every
field of the rewrite and each step that failed.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
