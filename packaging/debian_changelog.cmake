# Turns CHANGELOG.md into the Debian changelog of the package, compressed with gzip -9n:
#   cmake -DCHANGELOG=... -DOUTPUT=....gz -DVERSION=... -DMAINTAINER=... -DSOURCE_DIR=... -P this
# Each "## [version] - YYYY-MM-DD" section becomes one entry dated that day; the "Unreleased"
# section becomes the entry of VERSION, dated at the last commit (or SOURCE_DATE_EPOCH). Under
# each "### Kind" heading the items become "- item" lines below "* Kind:".
cmake_minimum_required(VERSION 3.25)

# Seconds since 1970 at the start of a day of the Gregorian calendar.
function(epoch_of_day year month day result)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR seconds "${days} * 86400")
  set(${result} ${seconds} PARENT_SCOPE)
endfunction()

function(rfc2822_date seconds result)
  set(ENV{SOURCE_DATE_EPOCH} ${seconds})
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(${result} "${date}" PARENT_SCOPE)
endfunction()

set(release_time "$ENV{SOURCE_DATE_EPOCH}")
if(release_time STREQUAL "")
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE release_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT release_time MATCHES "^[0-9]+$")
  string(TIMESTAMP release_time "%s" UTC)
endif()

file(STRINGS ${CHANGELOG} lines)
set(entries "")
set(entry "")
set(trailer "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## \\[([^]]+)\\]( - ([0-9]+)-([0-9]+)-([0-9]+))?")
    if(NOT entry STREQUAL "")
      string(APPEND entries "${entry}\n${trailer}\n\n")
    endif()
    if(CMAKE_MATCH_1 STREQUAL "Unreleased")
      set(version ${VERSION})
      set(seconds ${release_time})
    else()
      set(version ${CMAKE_MATCH_1})
      epoch_of_day(${CMAKE_MATCH_3} ${CMAKE_MATCH_4} ${CMAKE_MATCH_5} seconds)
    endif()
    rfc2822_date(${seconds} date)
    set(entry "cidfilter (${version}) unstable; urgency=medium\n")
    set(trailer " -- ${MAINTAINER}  ${date}")
  elseif(entry STREQUAL "" OR line STREQUAL "")
    # Before the first version, and between paragraphs.
  elseif(line MATCHES "^### (.*)")
    string(APPEND entry "\n  * ${CMAKE_MATCH_1}:\n")
  elseif(line MATCHES "^- (.*)")
    string(APPEND entry "    - ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  (.*)")
    string(APPEND entry "      ${CMAKE_MATCH_1}\n")
  else()
    string(APPEND entry "\n  * ${line}\n")
  endif()
endforeach()
string(APPEND entries "${entry}\n${trailer}\n")

get_filename_component(plain ${OUTPUT} NAME_WLE)
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(WRITE ${folder}/${plain} "${entries}")
execute_process(COMMAND gzip -9n --stdout INPUT_FILE ${folder}/${plain} OUTPUT_FILE ${OUTPUT}
                COMMAND_ERROR_IS_FATAL ANY)
