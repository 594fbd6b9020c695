cmake_minimum_required(VERSION 3.25)
# The DOS zip: CIDFILTR.EXE, README.TXT and LICENSE.TXT at its top, 8.3 names, texts with CR LF.
file(REMOVE_RECURSE ${STAGING})
file(MAKE_DIRECTORY ${STAGING})
file(COPY ${PROGRAM} DESTINATION ${STAGING})
foreach(text README LICENSE)
  file(READ ${${text}} bytes)
  string(REPLACE "\r\n" "\n" bytes "${bytes}")
  string(REPLACE "\n" "\r\n" bytes "${bytes}")
  string(REPLACE "@VERSION@" "${VERSION}" bytes "${bytes}")
  file(WRITE ${STAGING}/${text}.TXT "${bytes}")
endforeach()
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip CIDFILTR.EXE README.TXT
                        LICENSE.TXT
                WORKING_DIRECTORY ${STAGING} COMMAND_ERROR_IS_FATAL ANY)
