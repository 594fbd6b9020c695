# Run by cpack after it made a Debian package: gives each member of the package's ar archive
# (debian-binary, control.tar.*, data.tar.*) the mode 0644, as dpkg-deb does, in place of the mode
# its temporary file had under the builder's umask. An ar member's header is 60 bytes: name (16),
# time (12), owner (6), group (6), mode (8, octal), size (10), "`\n"; its data follows, padded to
# an even length.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE ${package} package_size)
  set(mode_file ${package}.mode)
  file(WRITE ${mode_file} "100644  ")
  set(header 8)  # past "!<arch>\n"
  while(header LESS package_size)
    file(READ ${package} fields OFFSET ${header} LIMIT 60)
    string(SUBSTRING "${fields}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${header}")
    endif()
    math(EXPR mode_at "${header} + 40")
    execute_process(
      COMMAND dd of=${package} bs=1 seek=${mode_at} conv=notrunc status=none
      INPUT_FILE ${mode_file}
      COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
  file(REMOVE ${mode_file})
endforeach()
