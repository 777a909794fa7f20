# Installs the built library into a fresh prefix and uses it as a host's
# developer would: a CMake project with find_package(TalvexaCore), and one
# plain compile with the flags pkg-config gives. Each program runs in a folder
# holding the installed scripts.
#   -DBUILD_DIR=    the library's build folder    -DWORK_DIR=  scratch folder (emptied)
#   -DSOURCE_DIR=   this consumer project          -DEXAMPLES_DIR= the example host's sources
#   -DC_COMPILER=   the C compiler                 -DFLAGS=     extra compile and link flags
#   -DOBJDUMP=      objdump, to read what the programs need at run time
cmake_minimum_required(VERSION 3.18)
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

# The CMake package.
run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/build"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_C_COMPILER=${C_COMPILER}"
    "-DCMAKE_C_FLAGS=${FLAGS}" "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}"
    "-DTALVEXA_EXAMPLES_DIR=${EXAMPLES_DIR}")
run("${CMAKE_COMMAND}" --build "${WORK_DIR}/build")

# pkg-config, from the installed tree alone.
find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
run("${PKG_CONFIG}" --cflags --libs talvexa-core)
separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
run("${PKG_CONFIG}" --variable=libdir talvexa-core)
string(STRIP "${run_output}" pc_libdir)
run("${PKG_CONFIG}" --variable=sqldir talvexa-core)
string(STRIP "${run_output}" pc_sqldir)
separate_arguments(extra_flags UNIX_COMMAND "${FLAGS}")
run("${C_COMPILER}" ${extra_flags} "${SOURCE_DIR}/consumer.c" ${pc_flags} "-Wl,-rpath,${pc_libdir}"
    -o "${WORK_DIR}/consumer_pkgconfig")

set(programs "${WORK_DIR}/build/consumer" "${WORK_DIR}/consumer_pkgconfig")
if(EXISTS "${WORK_DIR}/build/example_host")
  list(APPEND programs "${WORK_DIR}/build/example_host")
endif()
# The example host takes its key bytes from the environment.
set(ENV{TALVEXA_EXAMPLE_KEY} "package consumer test key")
foreach(program IN LISTS programs)
  get_filename_component(name "${program}" NAME)
  # The program needs the library by its SONAME, not the development link.
  run("${OBJDUMP}" -p "${program}")
  if(NOT run_output MATCHES "NEEDED +libtalvexa_core\\.so\\.1\n")
    message(FATAL_ERROR "${name} does not need libtalvexa_core.so.1:\n${run_output}")
  endif()
  set(folder "${WORK_DIR}/run-${name}")
  file(MAKE_DIRECTORY "${folder}")
  file(COPY "${pc_sqldir}/Talvex.NoData.sql" "${pc_sqldir}/Talvex.Data.sql" DESTINATION "${folder}")
  run("${program}" "${folder}")
  message(STATUS "${name}: ${run_output}")
endforeach()
message(STATUS "the installed package served ${programs}")
