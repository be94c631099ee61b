#!/usr/bin/env bash
# Runs the database fuzz target on seeds made by the generator, building it with clang into
# BUILD_DIR/fuzz first unless --no-build is given (the main build builds it there as well).
# Usage: tests/fuzz/run_fuzz.sh [--no-build] [--runs N] [--seed S] BUILD_DIR [SECONDS]
# Without --runs it fuzzes for SECONDS seconds (default 5) and keeps what it finds in the corpus
# BUILD_DIR/fuzz/corpus, which grows from run to run (long runs by hand, see docs/testing.md); crashes
# go to BUILD_DIR/fuzz/navdb-crash-*, the fuzzer's output to BUILD_DIR/fuzz/navdb.log. With
# --runs it tries N inputs from the seeds alone, keeping nothing: the same work at every run (the
# test suite's short run).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$here/fuzz_common.sh" "$@"
if [ "$build_it" = 1 ]; then
  cmake -S "$here" -B "$fuzz" -DCMAKE_CXX_COMPILER="$(command -v clang++)" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$fuzz" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
else
  fuzz_target_built navdb_fuzz
fi
fuzz_folder seeds
seeds="$folder"
"$build/bin/navdb" build --out "$seeds" --name small --start 2026-01-01 \
  --wmm "$root/data/wmm/WMM2025.COF" "$root/tests/data/navdb/small.json" >/dev/null
rm -f "$seeds/small.dat"
fuzz_limits "$seeds"
fuzz_run navdb env UBSAN_OPTIONS=halt_on_error=1 "$fuzz/navdb_fuzz" "${limit[@]}" -max_len=16384 \
  -print_final_stats=1 -artifact_prefix="$fuzz/navdb-" "$corpus" "$seeds"
