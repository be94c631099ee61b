#!/usr/bin/env bash
# Builds the database fuzz target with clang and runs it for SECONDS seconds (default 5) on seeds
# made by the generator. Usage: tests/fuzz/run_fuzz.sh BUILD_DIR [SECONDS]
# The test suite runs it briefly; run it longer by hand (see README.md).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$1"
seconds="${2:-5}"
fuzz="$build/fuzz"
cmake -S "$here" -B "$fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$fuzz" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
seeds="$fuzz/seeds"
mkdir -p "$seeds" "$fuzz/corpus"
"$build/bin/navdb" build --out "$seeds" --name small --start 2026-01-01 \
  --wmm "$root/data/wmm/WMM2025.COF" "$root/tests/data/navdb/small.json" >/dev/null
rm -f "$seeds/small.dat"
UBSAN_OPTIONS=halt_on_error=1 "$fuzz/navdb_fuzz" -max_total_time="$seconds" -max_len=16384 -seed=1 \
  -print_final_stats=1 "$fuzz/corpus" "$seeds" 2>&1 | tail -n 15
