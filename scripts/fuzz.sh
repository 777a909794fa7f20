#!/bin/sh
# Builds the fuzzer of the exports (clang's libFuzzer with AddressSanitizer
# and UndefinedBehaviorSanitizer) in build/fuzz and runs it for a fixed
# number of executions in all, shared out over up to 8 processes, starting
# from the seed corpus in fuzz/corpus. Any finding (a crash, an overrun,
# undefined behaviour, a leak, a database file left damaged) fails the
# script; the input that shows it is left in build/fuzz/findings/.
#
#   scripts/fuzz.sh                      200000 executions
#   scripts/fuzz.sh 20000000             a long run
#   TALVEXA_FUZZ_PROCESSES=1 scripts/fuzz.sh 1000 -seed=7    one process, extra libFuzzer flags
#
# A finding is replayed with: build/fuzz/exports_fuzzer build/fuzz/findings/<file>
set -eu
cd "$(dirname "$0")/.."
runs=${1:-200000}
[ $# -gt 0 ] && shift
cores=$(nproc 2>/dev/null || echo 4)
processes=${TALVEXA_FUZZ_PROCESSES:-$(( cores < 8 ? cores : 8 ))}
dir="$PWD/build/fuzz"
seeds="$PWD/fuzz/corpus"

for tool in clang clang++; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is missing: install clang and libclang-rt-14-dev (the fuzzer and sanitizer run-times)" >&2
    exit 1
  fi
done

CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEXA_FUZZ=ON \
  -DTALVEXA_BUILD_TESTS=OFF -DTALVEXA_BUILD_BENCH=OFF -DTALVEXA_BUILD_EXAMPLES=OFF ${TALVEXA_FUZZ_CMAKE_ARGS:-}
cmake --build "$dir" -j "$cores" --target exports_fuzzer

# New inputs go to the build folder's corpus; the committed seeds are only
# read. The fuzzer works in a scratch folder of its own, so every path it is
# given is absolute. Each process writes its log to fuzz-<n>.log here.
mkdir -p "$dir/corpus" "$dir/findings" "$dir/logs"
rm -f "$dir"/logs/fuzz-*.log
each=$(( (runs + processes - 1) / processes ))
echo "fuzz: $processes processes of $each executions"
status=0
(
  cd "$dir/logs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$dir/exports_fuzzer" -jobs="$processes" -workers="$processes" -runs="$each" -max_len=2048 -timeout=60 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$dir/findings/" "$@" "$dir/corpus" "$seeds"
) || status=$?
done_runs=0
for log in "$dir"/logs/fuzz-*.log; do
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  done_runs=$(( done_runs + ${n:-0} ))
done
if [ "$status" -ne 0 ]; then
  for log in "$dir"/logs/fuzz-*.log; do
    if grep -q -E 'ERROR|runtime error|exports_fuzzer:' "$log"; then
      echo "---- $log"
      grep -E -A40 'ERROR|runtime error|exports_fuzzer:' "$log" | head -80
    fi
  done
  echo "fuzz: 0 passed, 1 failed ($done_runs executions; inputs in $dir/findings)"
  exit 1
fi
echo "fuzz: $done_runs executions without a finding"
echo "fuzz: 1 passed, 0 failed"
