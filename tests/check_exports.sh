#!/bin/sh
# Checks the dynamic symbols of the shared library: no engine symbol is
# exported, and every exported function is declared in the public header.
set -eu
library=$1
header=$2
exported=$(nm -D --defined-only "$library" | awk '$2 == "T" || $2 == "W" || $2 == "D" || $2 == "B" {print $3}' | sort)
if printf '%s\n' "$exported" | grep -q '^sqlite3'; then
  echo "engine symbols are exported:"; printf '%s\n' "$exported" | grep '^sqlite3'; exit 1
fi
declared=$(sed -n 's/^TALVEXA_API [^(]* TALVEXA_CALL \([A-Za-z0-9_]*\)(.*/\1/p' "$header" | sort)
unexpected=$(printf '%s\n' "$exported" | grep -v -x -F "$declared" || true)
if [ -n "$unexpected" ]; then
  echo "exported but not declared in the header:"; printf '%s\n' "$unexpected"; exit 1
fi
count=$(printf '%s\n' "$exported" | grep -c . || true)
echo "exports: $count of $(printf '%s\n' "$declared" | grep -c .) declared functions"
