# Writes the host sample of README.md (the first ```c block of its section
# "How a host calls it") into OUTPUT unchanged, so that the tests compile
# the very text a reader copies.
#   -DREADME= README.md   -DOUTPUT= the source file to write
cmake_minimum_required(VERSION 3.18)
file(READ "${README}" readme)
string(FIND "${readme}" "\n## How a host calls it\n" section)
if(section EQUAL -1)
  message(FATAL_ERROR "${README} has no section \"How a host calls it\"")
endif()
string(SUBSTRING "${readme}" ${section} -1 readme)
string(FIND "${readme}" "\n```c\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "The section \"How a host calls it\" of ${README} has no ```c block")
endif()
math(EXPR start "${start} + 6")
string(SUBSTRING "${readme}" ${start} -1 readme)
string(FIND "${readme}" "\n```\n" end)
if(end EQUAL -1)
  message(FATAL_ERROR "The ```c block of ${README} does not end")
endif()
math(EXPR end "${end} + 1")
string(SUBSTRING "${readme}" 0 ${end} sample)
file(WRITE "${OUTPUT}" "${sample}")
