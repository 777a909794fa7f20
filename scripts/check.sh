#!/bin/sh
# The whole check, as CI runs it: the Linux builds (optimised, then ASan +
# UBSan), then the 32-bit Windows DLL and its tests under Wine.
set -eu
cd "$(dirname "$0")/.."
./scripts/test.sh
./scripts/test-windows.sh
