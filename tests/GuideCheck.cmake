# The developer's guide shows a test file whole, between two marks: it must
# be the file in the tree, so that the recipe compiles and runs as written.
#   cmake -DGUIDE=HACKING.md -DSOURCE=<source folder> -P GuideCheck.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${GUIDE} guide)
string(REGEX MATCH "<!-- the file ([^ ]+), as it is -->" mark "${guide}")
if(NOT mark)
  message(FATAL_ERROR "the guide marks no file it shows whole")
endif()
set(file ${CMAKE_MATCH_1})
string(FIND "${guide}" "${mark}" start)
string(LENGTH "${mark}" mark_length)
math(EXPR start "${start} + ${mark_length}")
string(SUBSTRING "${guide}" ${start} -1 rest)
string(FIND "${rest}" "<!-- end of ${file} -->" end)
if(end EQUAL -1)
  message(FATAL_ERROR "the guide's copy of ${file} has no end mark")
endif()
string(SUBSTRING "${rest}" 0 ${end} shown)
# A code block of the guide: each line indented by four blanks.
string(REGEX REPLACE "\n    " "\n" shown "\n${shown}")
string(REGEX REPLACE "\n[ ]+\n" "\n\n" shown "${shown}")
string(STRIP "${shown}" shown)
file(READ ${SOURCE}/${file} actual)
string(STRIP "${actual}" actual)
if(NOT shown STREQUAL actual)
  message(FATAL_ERROR "the guide shows ${file} otherwise than it is:\n--- the guide\n${shown}\n"
                      "--- the file\n${actual}")
endif()
