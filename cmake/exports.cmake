# The shared library exports the functions of include/talvexa_core.h and
# nothing else: on Linux through a version script, on Windows through a .def
# file. After every link the exported set is read back from the built file and
# the build fails when it holds anything the header does not declare.
include("${CMAKE_CURRENT_LIST_DIR}/TalvexaExportList.cmake")

set(TALVEXA_PUBLIC_HEADER "${PROJECT_SOURCE_DIR}/include/talvexa_core.h")
talvexa_declared_functions("${TALVEXA_PUBLIC_HEADER}" TALVEXA_DECLARED_FUNCTIONS)
list(LENGTH TALVEXA_DECLARED_FUNCTIONS _talvexa_declared_count)
message(STATUS "TalvexaCore: the header declares ${_talvexa_declared_count} exported functions")

option(TALVEXA_REQUIRE_ALL_EXPORTS
       "Fail the build unless every function the header declares is exported" ON)

if(WIN32)
  # The .def file lists the header's functions that the objects define (a
  # family not built yet stays absent, never a stub). It names the exports
  # undecorated, it is what the linker builds the import library from, and it
  # ships beside the DLL for hosts that make their own import library.
  set(TALVEXA_DEF_FILE "${CMAKE_CURRENT_BINARY_DIR}/TalvexaCore.def")
  add_custom_command(
    OUTPUT "${TALVEXA_DEF_FILE}"
    COMMAND "${CMAKE_COMMAND}"
            "-DHEADER=${TALVEXA_PUBLIC_HEADER}" "-DNM=${CMAKE_NM}"
            "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:talvexa_objects>,|>"
            "-DLIBRARY_NAME=TalvexaCore.dll" "-DOUTPUT=${TALVEXA_DEF_FILE}"
            -P "${CMAKE_CURRENT_LIST_DIR}/WriteDefFile.cmake"
    DEPENDS "${TALVEXA_PUBLIC_HEADER}" "${CMAKE_CURRENT_LIST_DIR}/WriteDefFile.cmake"
            "${CMAKE_CURRENT_LIST_DIR}/TalvexaExportList.cmake" $<TARGET_OBJECTS:talvexa_objects>
    COMMENT "Writing TalvexaCore.def from the header's exported functions"
    VERBATIM)
  target_sources(talvexa_core PRIVATE "${TALVEXA_DEF_FILE}")
  set(_talvexa_export_tool "${CMAKE_OBJDUMP}")
  set(_talvexa_export_format PE)
else()
  # A version script made from the header: the functions declared there are
  # global, everything else (the engine, the C++ run-time's templates) local.
  set(_talvexa_exports "")
  foreach(name IN LISTS TALVEXA_DECLARED_FUNCTIONS)
    string(APPEND _talvexa_exports "    ${name};\n")
  endforeach()
  set(TALVEXA_VERSION_SCRIPT "${CMAKE_CURRENT_BINARY_DIR}/talvexa_core.map")
  file(CONFIGURE OUTPUT "${TALVEXA_VERSION_SCRIPT}"
       CONTENT "{\n  global:\n${_talvexa_exports}  local:\n    *;\n};\n" @ONLY)
  set_property(TARGET talvexa_core APPEND PROPERTY LINK_DEPENDS "${TALVEXA_VERSION_SCRIPT}")
  target_link_options(talvexa_core PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined
                      "-Wl,--version-script=${TALVEXA_VERSION_SCRIPT}")
  set(_talvexa_export_tool "${CMAKE_NM}")
  set(_talvexa_export_format ELF)
endif()

add_custom_command(
  TARGET talvexa_core POST_BUILD
  COMMAND "${CMAKE_COMMAND}"
          "-DLIBRARY=$<TARGET_FILE:talvexa_core>" "-DHEADER=${TALVEXA_PUBLIC_HEADER}"
          "-DFORMAT=${_talvexa_export_format}" "-DTOOL=${_talvexa_export_tool}"
          "-DREQUIRE_ALL=${TALVEXA_REQUIRE_ALL_EXPORTS}"
          -P "${CMAKE_CURRENT_LIST_DIR}/CheckExports.cmake"
  COMMENT "Checking the exported functions of the shared library"
  VERBATIM)
