# The memory that CIDFILTR.EXE asks DOS for, as the build laid it out: the paragraphs of the PSP,
# the code and the data segment that the linker's map gives. README.TXT and cidfilter(1) must
# name that figure in bytes, with a comma after the thousands, so that neither says less than
# the program needs.
#   cmake -DMAP=CIDFILTR.MAP -DTEXTS="README.TXT;cidfilter.1" -P memory_figure_test.cmake
file(STRINGS ${MAP} assignment REGEX "__memory_paragraphs = ")
if(NOT assignment MATCHES "0x([0-9a-f]+) +__memory_paragraphs = ")
  message(FATAL_ERROR "${MAP} gives no __memory_paragraphs")
endif()
math(EXPR bytes "0x${CMAKE_MATCH_1} * 16")
math(EXPR thousands "${bytes} / 1000")
math(EXPR units "${bytes} % 1000")
string(LENGTH "${units}" digits)
while(digits LESS 3)
  string(PREPEND units 0)
  math(EXPR digits "${digits} + 1")
endwhile()
set(figure "${thousands},${units} bytes")
foreach(text IN LISTS TEXTS)
  file(READ ${text} content)
  string(REPLACE "\n" " " content "${content}")
  string(FIND "${content}" "${figure}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${text} does not say that the program asks for ${figure}")
  endif()
endforeach()
message(STATUS "README.TXT and cidfilter(1) name the ${figure} that CIDFILTR.EXE asks DOS for")
