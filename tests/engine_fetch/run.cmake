# Configures the engine fetch alone on caches made here. npm runs offline on
# an empty npm cache of its own, so no case reaches the package registry and
# every fetch fails as it fails on a machine without it.
#   -DSOURCE_DIR= the library's source folder
#   -DENGINE_DIR= a folder holding the genuine sqlite3.c and sqlite3.h
#   -DWORK_DIR=   scratch folder (emptied)
cmake_minimum_required(VERSION 3.18)

# Each case: its name, the file altered in the cache (or none), and whether
# the configure must succeed.
set(cases
  "a genuine cache is taken without npm|none|ok"
  "an altered sqlite3.h is not taken|sqlite3.h|fails"
  "an altered sqlite3.c is not taken|sqlite3.c|fails")

file(REMOVE_RECURSE "${WORK_DIR}")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 altered)
  list(GET fields 2 outcome)
  math(EXPR index "${index} + 1")
  set(cache "${WORK_DIR}/${index}/cache")
  set(engine "${cache}/sqlite-3310100")
  file(MAKE_DIRECTORY "${engine}")
  file(COPY "${ENGINE_DIR}/sqlite3.c" "${ENGINE_DIR}/sqlite3.h" DESTINATION "${engine}")
  if(NOT altered STREQUAL "none")
    file(APPEND "${engine}/${altered}" "/* one line more */\n")
  endif()

  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env npm_config_offline=true "npm_config_cache=${WORK_DIR}/${index}/npm-cache"
            "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}" -B "${WORK_DIR}/${index}/build"
            "-DTALVEXA_SOURCE_DIR=${SOURCE_DIR}" "-DTALVEXA_SQLITE_CACHE=${cache}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(output "${out}${err}")

  if(outcome STREQUAL "ok")
    if(NOT rc EQUAL 0 OR NOT output MATCHES "engine taken from ${engine}" OR output MATCHES "Fetching")
      message(SEND_ERROR "${name}: configure answered ${rc}:\n${output}")
    endif()
  else()
    # The altered file is named, and the failed fetch shows npm's own words
    # (or that npm is missing), never a bare exit code.
    if(rc EQUAL 0 OR NOT output MATCHES "Cached ${altered} [^\n]* does not match its pinned sum"
       OR NOT output MATCHES "(npm (error|ERR!) [^\n]*[A-Za-z]|npm was not found)")
      message(SEND_ERROR "${name}: configure answered ${rc}:\n${output}")
    endif()
  endif()
endforeach()
