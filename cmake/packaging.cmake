# The packages, made with cpack in a build folder: on Linux a Debian package for the build's
# architecture (amd64, or arm64 and armhf from the cross toolchains), on Windows a zip. The
# version is the project's.
set(CPACK_PACKAGE_NAME cidfilter)
set(CPACK_PACKAGE_VENDOR "the cidfilter authors")
set(CPACK_PACKAGE_CONTACT "cidfilter maintainers <maintainers@cidfilter.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "caller-ID filter for the batch file of each node of a dial-up installation")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Sets the package's times from the last commit when cpack starts.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_project_config.cmake)
set(CPACK_CIDFILTER_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME cidfilter-${PROJECT_VERSION}-win64)
  # Beside the programs, the licence and a short README, both with CR LF line ends.
  set(windows_folder ${PROJECT_BINARY_DIR}/packaging/windows)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${windows_folder}/README.txt
                 @ONLY NEWLINE_STYLE WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${windows_folder}/LICENSE @ONLY NEWLINE_STYLE WIN32)
  install(FILES ${windows_folder}/README.txt ${windows_folder}/LICENSE DESTINATION .)
else()
  include(GNUInstallDirs)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  # CPack puts the summary in front as the synopsis line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "cidfilter rewrites the first line of a node's batch file, which carries the
modem's caller-ID fields, into the command in front of those fields followed
by the caller's number, PRIVATE or OUT_OF_AREA. It keeps the previous batch
file as the node's backup. cidfilter-explain shows, for a caller line, every
field of the rewrite and each step that failed.")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The release build links the programs statically, so the package depends on nothing.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")

  # The changelog in Debian's form, from CHANGELOG.md. Its newest entry is dated at the last
  # commit, which the build cannot see change, so it is made again in every build.
  set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  add_custom_target(package_changelog ALL
    COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${changelog}
            -DVERSION=${PROJECT_VERSION} "-DMAINTAINER=${CPACK_DEBIAN_PACKAGE_MAINTAINER}"
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -P ${PROJECT_SOURCE_DIR}/packaging/debian_changelog.cmake
    BYPRODUCTS ${changelog}
    COMMENT "Debian changelog"
    VERBATIM)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${changelog}
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME cidfilter)

  # The compiler's notes in .comment say nothing to a user, and lintian asks for them to go.
  foreach(program cidfilter cidfilter-explain)
    install(CODE "
      execute_process(
        COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
        COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()
include(CPack)
