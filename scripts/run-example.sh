#!/bin/sh
# Builds the library and the example host, then runs the host against a
# database that it creates in a fresh folder.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs" --target talvexa_example_host
folder=$(mktemp -d "${TMPDIR:-/tmp}/talvexa-example-XXXXXX")
cp sql/Talvex.NoData.sql sql/Talvex.Data.sql "$folder"
# A fresh random key for each run: a real host takes its key bytes from its user.
TALVEXA_EXAMPLE_KEY=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n') \
  build/release/examples/talvexa_example_host "$folder"
