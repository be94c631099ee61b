#!/usr/bin/env bash
# Runs the database fuzz target for SECONDS seconds (default 5) on seeds made by the generator,
# building it with clang into BUILD_DIR/fuzz first unless --no-build is given (the main build
# builds it there as well). Usage: tests/fuzz/run_fuzz.sh [--no-build] BUILD_DIR [SECONDS]
# The test suite runs it briefly without building; run it longer by hand (see README.md).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build_it=1
if [ "${1:-}" = "--no-build" ]; then
  build_it=0
  shift
fi
build="$1"
seconds="${2:-5}"
fuzz="$build/fuzz"
if [ "$build_it" = 1 ]; then
  cmake -S "$here" -B "$fuzz" -DCMAKE_CXX_COMPILER="$(command -v clang++)" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$fuzz" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
elif [ ! -x "$fuzz/navdb_fuzz" ]; then
  echo "run_fuzz.sh: $fuzz/navdb_fuzz is not built (build the project first)" >&2
  exit 1
fi
seeds="$fuzz/seeds"
mkdir -p "$seeds" "$fuzz/corpus"
"$build/bin/navdb" build --out "$seeds" --name small --start 2026-01-01 \
  --wmm "$root/data/wmm/WMM2025.COF" "$root/tests/data/navdb/small.json" >/dev/null
rm -f "$seeds/small.dat"
UBSAN_OPTIONS=halt_on_error=1 "$fuzz/navdb_fuzz" -max_total_time="$seconds" -max_len=16384 -seed=1 \
  -print_final_stats=1 "$fuzz/corpus" "$seeds" 2>&1 | tail -n 15
