#!/bin/sh
# Builds and runs every test twice: an optimised build, then a build with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 4)

run() {
  dir=$1; shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure)
}

run build/release -DCMAKE_BUILD_TYPE=Release
# LeakSanitizer runs with the sanitizer build; a program that leaks must fail
# here, or a leak in the tests would go unseen.
mkdir -p build/sanitize
printf '#include <stdlib.h>\nint main(void) { void *volatile p = malloc(64); p = 0; return p != 0; }\n' > build/sanitize/leak-canary.c
cc -fsanitize=address -g build/sanitize/leak-canary.c -o build/sanitize/leak-canary
if ASAN_OPTIONS=detect_leaks=1 build/sanitize/leak-canary 2>/dev/null; then
  echo "LeakSanitizer reports no leak of a program that leaks: leaks would go unseen" >&2
  exit 1
fi
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run build/sanitize -DCMAKE_BUILD_TYPE=Debug -DTALVEXA_SANITIZE=ON -DTALVEXA_BUILD_BENCH=OFF
echo "all tests passed in both builds"
