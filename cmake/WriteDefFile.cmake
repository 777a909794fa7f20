# Writes the .def file of the Windows DLL: the header's exported functions
# that the library's objects define, undecorated, in name order.
#   -DHEADER=  the public header     -DNM=      the toolchain's nm
#   -DOBJECTS= the object files, separated by "|"
#   -DLIBRARY_NAME= the DLL's file name   -DOUTPUT= the .def file to write
cmake_minimum_required(VERSION 3.18)
include("${CMAKE_CURRENT_LIST_DIR}/TalvexaExportList.cmake")
talvexa_declared_functions("${HEADER}" declared)

string(REPLACE "|" ";" objects "${OBJECTS}")
execute_process(COMMAND "${NM}" --defined-only --extern-only ${objects}
                RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on the library's objects:\n${errors}")
endif()
# 32-bit Windows gives C functions a leading underscore in the object files;
# the export names carry none.
string(REGEX MATCHALL "[ \t][TtDdBbRr] _?[A-Za-z0-9_]+" defined "${listing}")
list(TRANSFORM defined REPLACE "^[ \t][A-Za-z] _?" "")

set(content "LIBRARY ${LIBRARY_NAME}\nEXPORTS\n")
foreach(name IN LISTS declared)
  if(name IN_LIST defined)
    string(APPEND content "    ${name}\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${content}")
