# Cross build for 32-bit Windows with Debian's mingw-w64 compilers.
#
# The -posix variants use the winpthreads thread model, which gives the C++
# run-time std::mutex and std::thread. Everything the DLL needs of the GNU
# run-time is linked statically (see cmake/windows.cmake), so the DLL needs no
# mingw DLL beside it.
#
# Test programs run through Wine, set up by cmake/windows.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TALVEXA_MINGW_PREFIX i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${TALVEXA_MINGW_PREFIX}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TALVEXA_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TALVEXA_MINGW_PREFIX}-windres)
find_program(CMAKE_OBJDUMP NAMES ${TALVEXA_MINGW_PREFIX}-objdump)

# Double arithmetic in SSE2 registers, rounded to double at every step as on
# every other platform; the x87 unit's 80-bit intermediates would change the
# last bits of the average-cost figures. (Windows itself needs SSE2 since
# Windows 8; the compiler realigns the stack where SSE code needs it.)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/${TALVEXA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs and DLLs carry the GNU run-time inside, so they run with no mingw
# DLL beside them (under Wine as on a user's machine).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
