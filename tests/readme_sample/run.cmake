# Runs a build of the README's host sample as its usage line says: in a
# fresh folder holding the shipped scripts, on a new database, with a key.
#   -DPROGRAM= the built sample   -DSQL_DIR= the shipped scripts   -DWORK_DIR= scratch folder (emptied)
cmake_minimum_required(VERSION 3.18)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY "${SQL_DIR}/Talvex.NoData.sql" "${SQL_DIR}/Talvex.Data.sql" DESTINATION "${WORK_DIR}")
execute_process(COMMAND "${PROGRAM}" trades.db "a passphrase of the user's"
                WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "100 shares at 5200.00\n")
  message(FATAL_ERROR "the README's sample answered ${rc}:\n${out}${err}")
endif()
