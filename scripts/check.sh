#!/bin/sh
# The whole check, as CI runs it: the Linux builds (optimised, then ASan +
# UBSan + LeakSanitizer; both run a short series of killed re-keys), the
# fuzzer of the exports for 200,000 executions, then the 32-bit Windows DLL
# and its tests under Wine.
set -eu
cd "$(dirname "$0")/.."
./scripts/test.sh
./scripts/fuzz.sh
./scripts/test-windows.sh
