#!/bin/sh
# Cross-builds the 32-bit Windows DLL and the test programs with mingw-w64,
# then runs every test under Wine (quiet and headless, with a Wine prefix of
# its own in build/windows/wine-prefix). Last, a Linux build of the exchange
# tool (in build/exchange) and the Windows one write and read each other's
# database files.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 4)
dir=build/windows

for tool in i686-w64-mingw32-gcc-posix i686-w64-mingw32-g++-posix wine wineboot; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is missing: install mingw-w64, wine and wine32 (dpkg --add-architecture i386 first)" >&2
    exit 1
  fi
done

export WINEDEBUG=-all
export WINEPREFIX="$PWD/$dir/wine-prefix"
# The Wine server of this prefix is started by the first program and ends
# with the script, whatever the outcome.
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

cmake --no-warn-unused-cli -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTALVEXA_BUILD_BENCH=OFF -DTALVEXA_BUILD_EXAMPLES=ON
cmake --build "$dir" -j "$jobs"
(cd "$dir" && ctest -j "$jobs" --output-on-failure)

linux=build/exchange
cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release -DTALVEXA_BUILD_BENCH=OFF -DTALVEXA_BUILD_EXAMPLES=OFF \
  -DTALVEXA_WINDOWS_BUILD_DIR="$PWD/$dir"
cmake --build "$linux" -j "$jobs" --target exchange_tool exchange_test
(cd "$linux" && ctest -R '^file_exchange$' --output-on-failure)
echo "all Windows tests and the file exchange passed under Wine"
