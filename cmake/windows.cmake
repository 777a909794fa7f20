# The 32-bit Windows DLL: TalvexaCore.dll with its import library
# TalvexaCore.lib and its .def file, cdecl exports with undecorated names.
#
# The DLL carries the GNU run-time (libgcc, libstdc++, winpthreads) inside, so
# it needs no DLL beside it; the check after each link (cmake/exports.cmake)
# fails the build when it imports anything but the system's own DLLs. The
# engine runs on its own Windows layer (os_win), chosen by the compiler.

set_target_properties(talvexa_core PROPERTIES
  OUTPUT_NAME TalvexaCore
  PREFIX ""
  IMPORT_PREFIX ""
  IMPORT_SUFFIX ".lib")
target_sources(talvexa_core PRIVATE "${PROJECT_SOURCE_DIR}/src/windows/dll_main.cpp")
target_link_options(talvexa_core PRIVATE -static -static-libgcc -static-libstdc++)
# The page codec's cipher is the platform's CryptoAPI.
target_link_libraries(talvexa_core PRIVATE advapi32)
target_link_libraries(talvexa_core_internal PUBLIC advapi32)

# Programs that link the internal library see the exported functions as
# defined beside them, not imported from the DLL.
target_compile_definitions(talvexa_core_internal PUBLIC TALVEXA_BUILDING_LIBRARY)

# Cross builds run their programs through Wine: quiet, headless, with a
# Wine prefix of their own inside the build folder.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(TALVEXA_WINE NAMES wine)
  find_program(TALVEXA_WINEBOOT NAMES wineboot)
  find_program(TALVEXA_WINESERVER NAMES wineserver)
  if(TALVEXA_WINE)
    set(TALVEXA_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
    set(TALVEXA_WINE_ENV
        WINEDEBUG=-all "WINEPREFIX=${TALVEXA_WINE_PREFIX}" WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY=)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND}" -E env ${TALVEXA_WINE_ENV} "${TALVEXA_WINE}")
    # Make the prefix once, before any program runs, so that programs started
    # side by side do not race to create it.
    if(NOT EXISTS "${TALVEXA_WINE_PREFIX}/system.reg")
      message(STATUS "Creating the Wine prefix ${TALVEXA_WINE_PREFIX}")
      execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${TALVEXA_WINE_ENV} "${TALVEXA_WINEBOOT}" -i
                      RESULT_VARIABLE _wine_rc OUTPUT_QUIET ERROR_QUIET)
      execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${TALVEXA_WINE_ENV} "${TALVEXA_WINESERVER}" -w)
      if(NOT _wine_rc EQUAL 0 OR NOT EXISTS "${TALVEXA_WINE_PREFIX}/system.reg")
        message(FATAL_ERROR "wineboot could not create the Wine prefix ${TALVEXA_WINE_PREFIX}")
      endif()
    endif()
    # Under Wine the build machine's root is drive Z:, so paths written into
    # the test programs must name it.
    set(TALVEXA_SQL_DIR "Z:${TALVEXA_SQL_DIR}")
  else()
    message(WARNING "wine was not found: the Windows test programs are built but cannot run")
  endif()
endif()
