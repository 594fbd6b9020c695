# Run by cpack after it installed what a package holds and before it packs it: every folder gets the
# mode 0755, every file 0755 when its owner may run it and 0644 otherwise, whatever umask the
# builder had; and every entry the time SOURCE_DATE_EPOCH, as a file the build folder made before
# the last commit (a manual page of an earlier build) keeps its older time, which rpm's clamp to
# SOURCE_DATE_EPOCH leaves as it is.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(entry IN LISTS entries)
  if(IS_SYMLINK "${entry}")
    continue()
  endif()
  set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  set(runnable ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
  if(IS_DIRECTORY "${entry}")
    file(CHMOD "${entry}" PERMISSIONS ${runnable})
  else()
    execute_process(COMMAND test -x "${entry}" RESULT_VARIABLE not_runnable)
    if(not_runnable)
      file(CHMOD "${entry}" PERMISSIONS ${readable})
    else()
      file(CHMOD "${entry}" PERMISSIONS ${runnable})
    endif()
  endif()
endforeach()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "" AND entries)
  execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} ${entries}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
