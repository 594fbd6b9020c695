# The packages that cpack makes in a build folder: on Linux an RPM for the build's architecture
# (x86_64, or aarch64 and armv7hl from the cross toolchains), on Windows a zip. The Debian packages
# are the source package's (debian/). The version is the project's; what the package is and who
# keeps it come from the source package's control file, debian/control, the one description of
# the package.
set(CPACK_PACKAGE_NAME cidfilter)
set(CPACK_PACKAGE_VENDOR "the cidfilter authors")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Sets the package's times from the last commit, and what each generator installs, when cpack
# starts.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_project_config.cmake)
set(CPACK_CIDFILTER_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_STRIP_FILES ON)

# The maintainer, from the control file's first paragraph, and the binary package's description:
# its synopsis and its long text.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/control control_lines)
foreach(line IN LISTS control_lines)
  if(line MATCHES "^Maintainer: (.*)$")
    set(control_maintainer "${CMAKE_MATCH_1}")
    unset(in_description)
  elseif(line MATCHES "^Description: (.*)$")
    set(control_synopsis "${CMAKE_MATCH_1}")
    set(control_description "")
    set(in_description TRUE)
  elseif(in_description AND line MATCHES "^ (.*)$")
    set(text_line "${CMAKE_MATCH_1}")
    if(text_line STREQUAL ".")
      set(text_line "")
    endif()
    if(control_description STREQUAL "")
      set(control_description "${text_line}")
    else()
      string(APPEND control_description "\n${text_line}")
    endif()
  else()
    unset(in_description)
  endif()
endforeach()
set(CPACK_PACKAGE_CONTACT "${control_maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${control_synopsis}")
set(CPACK_PACKAGE_DESCRIPTION "${control_description}")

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
  # The Debian packages come from the source package in debian/, for every architecture.
  set(CPACK_GENERATOR RPM)

  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP Applications/Communications)
  set(CPACK_RPM_PACKAGE_URL https://cidfilter.invalid/)
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${control_description}")
  # RPM's summary starts with a capital letter, Debian's synopsis does not.
  string(SUBSTRING "${control_synopsis}" 0 1 first_letter)
  string(SUBSTRING "${control_synopsis}" 1 -1 rest_of_synopsis)
  string(TOUPPER "${first_letter}" first_letter)
  set(CPACK_RPM_PACKAGE_SUMMARY "${first_letter}${rest_of_synopsis}")
  # The package's build time is SOURCE_DATE_EPOCH (set when cpack starts), and no builder's name
  # goes into it.
  set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${control_maintainer}
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost reproducible")
  set(CPACK_RPM_PACKAGE_AUTOREQ OFF)
  # The folders that every system already has belong to its own packages.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
      /usr/share/man /usr/share/man/man1 /usr/share/doc /usr/share/licenses
      /usr/share/bash-completion /usr/share/bash-completion/completions)

  # What only the RPM holds, in a component of its own that cpack adds
  # (packaging/cpack_project_config.cmake) and a plain install leaves out.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses/cidfilter
          COMPONENT rpm_package EXCLUDE_FROM_ALL)

  # The compiler's notes in .comment say nothing to a user.
  foreach(program cidfilter cidfilter-explain)
    install(CODE "
      execute_process(
        COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
        COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()
include(CPack)
