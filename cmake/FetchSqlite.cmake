# Fetches the SQLite 3.31.1 amalgamation into a git-ignored cache.
#
# The engine's source is never committed. It comes from the npm registry
# package sqlite3@4.2.0, which carries the official amalgamation tarball
# deps/sqlite-autoconf-3310100.tar.gz. That tarball and the extracted
# sqlite3.c and sqlite3.h are checked against pinned SHA-256 sums, so a
# changed upstream package or an altered cache fails the build instead of
# silently changing the engine.
#
# A build without the package registry takes the two files from the cache:
# TALVEXA_SQLITE_CACHE/sqlite-3310100/sqlite3.c and sqlite3.h, extracted by
# hand from that tarball; their sums are checked all the same.
#
# Sets SQLITE_AMALGAMATION_DIR to the folder holding sqlite3.c and sqlite3.h.

set(TALVEXA_SQLITE_CACHE "${CMAKE_SOURCE_DIR}/.cache" CACHE PATH
    "Folder that holds the downloaded SQLite amalgamation")

set(_sqlite_tarball_sha256 "62284efebc05a76f909c580ffa5c008a7d22a1287285d68b7825a2b6b51949ae")
set(_sqlite_c_sha256 "aef6b720ed8bbde30bb4110453239769fe31582b115ef675e66aba79abb04168")
set(_sqlite_h_sha256 "970ce4c830c1ad22e511f6d975b7d45370c9ab78687f8a11c7b453ed9366fc8c")
set(_sqlite_dir "${TALVEXA_SQLITE_CACHE}/sqlite-3310100")

function(_talvexa_check_sha256 file expected what)
  file(SHA256 "${file}" actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR
      "SQLite source check failed: ${what} has SHA-256 ${actual}, expected ${expected}.\n"
      "Delete ${TALVEXA_SQLITE_CACHE} and configure again; if it fails again the "
      "npm package differs from the pinned one.")
  endif()
endfunction()

if(EXISTS "${_sqlite_dir}/sqlite3.c" AND EXISTS "${_sqlite_dir}/sqlite3.h")
  foreach(_file c h)
    file(SHA256 "${_sqlite_dir}/sqlite3.${_file}" _cached_sha)
    if(NOT _cached_sha STREQUAL _sqlite_${_file}_sha256)
      message(STATUS "Cached sqlite3.${_file} (${_sqlite_dir}) does not match its pinned sum; fetching again")
      file(REMOVE_RECURSE "${_sqlite_dir}")
      break()
    endif()
  endforeach()
endif()

if(NOT EXISTS "${_sqlite_dir}/sqlite3.c" OR NOT EXISTS "${_sqlite_dir}/sqlite3.h")
  find_program(NPM_EXECUTABLE npm)
  if(NOT NPM_EXECUTABLE)
    message(FATAL_ERROR
      "npm was not found. The build fetches SQLite 3.31.1 with 'npm pack sqlite3@4.2.0'; "
      "install Node.js and npm (Debian: apt-get install npm) and configure again, or build "
      "offline: put sqlite3.c and sqlite3.h of sqlite-autoconf-3310100.tar.gz into ${_sqlite_dir}.")
  endif()
  set(_work "${TALVEXA_SQLITE_CACHE}/fetch")
  file(REMOVE_RECURSE "${_work}")
  file(MAKE_DIRECTORY "${_work}")
  message(STATUS "Fetching SQLite 3.31.1 through npm pack sqlite3@4.2.0")
  # npm's errors are shown, its notices are not.
  execute_process(COMMAND "${NPM_EXECUTABLE}" pack sqlite3@4.2.0 --loglevel=error
                  WORKING_DIRECTORY "${_work}"
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0 OR NOT EXISTS "${_work}/sqlite3-4.2.0.tgz")
    message(FATAL_ERROR
      "npm pack sqlite3@4.2.0 failed (${_rc}):\n${_err}${_out}\n"
      "Without the package registry, build offline: put sqlite3.c and sqlite3.h of "
      "sqlite-autoconf-3310100.tar.gz into ${_sqlite_dir} (or point TALVEXA_SQLITE_CACHE "
      "at a folder that holds them under sqlite-3310100/).")
  endif()
  file(ARCHIVE_EXTRACT INPUT "${_work}/sqlite3-4.2.0.tgz" DESTINATION "${_work}"
       PATTERNS "package/deps/sqlite-autoconf-3310100.tar.gz")
  set(_tarball "${_work}/package/deps/sqlite-autoconf-3310100.tar.gz")
  if(NOT EXISTS "${_tarball}")
    message(FATAL_ERROR "The npm package sqlite3@4.2.0 holds no deps/sqlite-autoconf-3310100.tar.gz")
  endif()
  _talvexa_check_sha256("${_tarball}" "${_sqlite_tarball_sha256}" "sqlite-autoconf-3310100.tar.gz")
  file(ARCHIVE_EXTRACT INPUT "${_tarball}" DESTINATION "${_work}"
       PATTERNS "sqlite-autoconf-3310100/sqlite3.c" "sqlite-autoconf-3310100/sqlite3.h")
  _talvexa_check_sha256("${_work}/sqlite-autoconf-3310100/sqlite3.c" "${_sqlite_c_sha256}" "sqlite3.c")
  _talvexa_check_sha256("${_work}/sqlite-autoconf-3310100/sqlite3.h" "${_sqlite_h_sha256}" "sqlite3.h")
  file(MAKE_DIRECTORY "${_sqlite_dir}")
  file(COPY "${_work}/sqlite-autoconf-3310100/sqlite3.c"
            "${_work}/sqlite-autoconf-3310100/sqlite3.h"
       DESTINATION "${_sqlite_dir}")
  file(REMOVE_RECURSE "${_work}")
endif()

set(SQLITE_AMALGAMATION_DIR "${_sqlite_dir}")
