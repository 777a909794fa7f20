# Writes the host sample of README.md (the first ```c block of its section
# "How a host calls it") into OUTPUT unchanged, so that the tests compile
# the very text a reader copies.
#   -DREADME= README.md   -DOUTPUT= the source file to write
cmake_minimum_required(VERSION 3.18)

# Keeps in `var` what follows the first `marker`; fails naming `what` when
# there is none.
function(keep_after var marker what)
  string(FIND "${${var}}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${README}: no ${what} in the section \"How a host calls it\"")
  endif()
  string(LENGTH "${marker}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${${var}}" ${at} -1 rest)
  set(${var} "${rest}" PARENT_SCOPE)
endfunction()

file(READ "${README}" text)
keep_after(text "\n## How a host calls it\n" "heading")
keep_after(text "\n```c\n" "```c block")
string(FIND "${text}" "\n```\n" end)
if(end EQUAL -1)
  message(FATAL_ERROR "${README}: the ```c block does not end")
endif()
math(EXPR end "${end} + 1")
string(SUBSTRING "${text}" 0 ${end} sample)
file(WRITE "${OUTPUT}" "${sample}")
