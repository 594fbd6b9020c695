# The memory that CIDFILTR.EXE asks DOS for, as the build laid it out: the paragraphs of the PSP,
# the code and the data segment that the linker's map gives.
#   cmake -DMAP=CIDFILTR.MAP -DTEXTS="README.TXT;cidfilter.1" -P memory_figure_test.cmake
file(STRINGS ${MAP} assignment REGEX "__memory_paragraphs = ")
if(NOT assignment MATCHES "0x([0-9a-f]+) +__memory_paragraphs = ")
  message(FATAL_ERROR "${MAP} gives no __memory_paragraphs")
endif()
math(EXPR bytes "0x${CMAKE_MATCH_1} * 16")
# Each text names a bound, "no more than N,NNN bytes", that the program's need stays under by less
# than 8 KiB, so that the figure needs no change for every small change of the program, and says
# no less than it needs.
foreach(text IN LISTS TEXTS)
  file(READ ${text} content)
  string(REPLACE "\n" " " content "${content}")
  if(NOT content MATCHES "no more than ([0-9]+),([0-9][0-9][0-9]) bytes")
    message(FATAL_ERROR "${text} names no \"no more than N,NNN bytes\" of memory")
  endif()
  math(EXPR bound "${CMAKE_MATCH_1} * 1000 + ${CMAKE_MATCH_2}")
  math(EXPR slack "${bound} - ${bytes}")
  if(slack LESS 0 OR slack GREATER_EQUAL 8192)
    message(FATAL_ERROR "${text} says no more than ${bound} bytes; CIDFILTR.EXE asks DOS for "
                        "${bytes}")
  endif()
endforeach()
message(STATUS "README.TXT and cidfilter(1) name a bound just over the ${bytes} bytes that "
               "CIDFILTR.EXE asks DOS for")
