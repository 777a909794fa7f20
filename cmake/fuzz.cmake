# The fuzzer of the exports (TALVEXA_FUZZ=ON, clang only): libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer. Everything is compiled
# with the fuzzer's coverage and the sanitizers, the engine included, so a
# fault anywhere under an export call is seen; only the fuzzer program is
# meant to be built in such a build folder (scripts/fuzz.sh does so).
option(TALVEXA_FUZZ "Build the libFuzzer harness of the exports (clang only)" OFF)

if(TALVEXA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TALVEXA_FUZZ needs clang and clang++ (configure with CC=clang CXX=clang++)")
  endif()
  if(TALVEXA_SANITIZE)
    message(FATAL_ERROR "TALVEXA_FUZZ brings its own sanitizers: leave TALVEXA_SANITIZE off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
  # The engine is checked by the sanitizers but not traced for coverage:
  # tracing every comparison of the SQL compiler makes each run several times
  # slower and steers the fuzzer towards the engine's paths, not ours.
  set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/../src/codec/engine_unit.c"
                              PROPERTIES COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)

  # Targets named here are resolved when the build is generated, so the
  # internal library may be defined after this file is included.
  add_executable(exports_fuzzer EXCLUDE_FROM_ALL "${CMAKE_CURRENT_LIST_DIR}/../fuzz/exports_fuzzer.cpp")
  target_link_libraries(exports_fuzzer PRIVATE talvexa_core_internal)
  target_link_options(exports_fuzzer PRIVATE -fsanitize=fuzzer)
  target_compile_options(exports_fuzzer PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
                                                -Werror)
  target_compile_definitions(exports_fuzzer PRIVATE TALVEXA_SQL_DIR="${CMAKE_CURRENT_LIST_DIR}/../sql")
endif()
