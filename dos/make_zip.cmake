cmake_minimum_required(VERSION 3.25)
# The DOS zip: CIDFILTR.EXE, README.TXT, CIDFILTR.TXT (the manual cidfilter(1) as text) and
# LICENSE.TXT at its top, 8.3 names, texts with CR LF. Every member gets the time of the last
# commit (SOURCE_DATE_EPOCH when it is set), fixed modes and no owner
# (packaging/reproducible_zip.py), so that two builds of one commit give the same bytes.
file(REMOVE_RECURSE ${STAGING})
file(MAKE_DIRECTORY ${STAGING})
file(COPY ${PROGRAM} DESTINATION ${STAGING})
foreach(text README:README.TXT MANUAL:CIDFILTR.TXT LICENSE:LICENSE.TXT)
  string(REPLACE ":" ";" text "${text}")
  list(GET text 0 variable)
  list(GET text 1 name)
  file(READ ${${variable}} bytes)
  string(REPLACE "\r\n" "\n" bytes "${bytes}")
  string(REPLACE "\n" "\r\n" bytes "${bytes}")
  string(REPLACE "@VERSION@" "${VERSION}" bytes "${bytes}")
  file(WRITE ${STAGING}/${name} "${bytes}")
endforeach()
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip CIDFILTR.EXE README.TXT
                        CIDFILTR.TXT LICENSE.TXT
                WORKING_DIRECTORY ${STAGING} COMMAND_ERROR_IS_FATAL ANY)

set(source_date "$ENV{SOURCE_DATE_EPOCH}")
if(source_date STREQUAL "")
  execute_process(
    COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE source_date
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_failed
    ERROR_QUIET)
  if(git_failed OR NOT source_date MATCHES "^[0-9]+$")
    message(WARNING "No git history: the DOS zip's times are today's and it is not reproducible")
    string(TIMESTAMP source_date "%s" UTC)
  endif()
endif()
execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/packaging/reproducible_zip.py ${ZIP} ${source_date}
                COMMAND_ERROR_IS_FATAL ANY)
