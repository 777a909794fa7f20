#!/bin/sh
# Kills re-keys at scale: builds the optimised tests (build/release, as
# scripts/test.sh does) and runs the killed re-key series with the given
# number of kills per journal mode (DELETE, WAL, TRUNCATE, PERSIST, MEMORY, OFF),
# 1000 by default. Each kill must leave the file whole under the old or the
# new key; any loss fails the script.
#
#   scripts/rekey-crash.sh          1000 kills per mode
#   scripts/rekey-crash.sh 50       the short series CI runs with the tests
set -eu
cd "$(dirname "$0")/.."
kills=${1:-1000}
jobs=$(nproc 2>/dev/null || echo 4)
dir=build/release

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$dir" -j "$jobs" --target rekey_crash_test
# The journal modes run side by side, each in a scratch folder of its own.
pids=""
for mode in 0 1 2 3 4 5; do
  TALVEXA_REKEY_KILLS="$kills" "$dir/tests/rekey_crash_test" --gtest_filter="*/$mode" &
  pids="$pids $!"
done
status=0
for pid in $pids; do
  wait "$pid" || status=1
done
if [ "$status" -ne 0 ]; then
  echo "rekey-crash: 0 passed, 1 failed"
  exit 1
fi
echo "rekey-crash: 1 passed, 0 failed"
