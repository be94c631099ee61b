#!/usr/bin/env bash
# Runs the plan loader's fuzz target: builds its database image from
# tests/data/navdb/fp_procedures.json with the generator, lets the target write its seed plans
# (valid plan records made by the flight-plan manager, the same at every run) and fuzzes from them.
# The main build builds the target into BUILD_DIR/fuzz (see run_fuzz.sh to build it by hand).
# Usage: tests/fuzz/run_fp_fuzz.sh [--runs N] [--seed S] BUILD_DIR [SECONDS]
# Without --runs it fuzzes for SECONDS seconds (default 5), keeping what it finds in the corpus
# BUILD_DIR/fuzz/fp-corpus (long runs by hand, see docs/testing.md); with --runs it tries N inputs from
# the seeds alone and keeps nothing (the test suite's short run).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$here/fuzz_common.sh" "$@"
fuzz_target_built fp_fuzz
fuzz_folder fp-db
db="$folder"
fuzz_folder fp-seeds
seeds="$folder"
"$build/bin/navdb" build --out "$db" --name fp "$root/tests/data/navdb/fp_procedures.json" >/dev/null
long_corpus="$fuzz/fp-corpus"
fuzz_limits "$seeds"
# Seeds are plan records of 5,606 bytes; inputs carry image patches behind them.
fuzz_run fp env QOR_FP_FUZZ_DB="$db/fp.bin" QOR_FP_FUZZ_SEEDS="$seeds" UBSAN_OPTIONS=halt_on_error=1 \
  "$fuzz/fp_fuzz" "${limit[@]}" -max_len=6000 -print_final_stats=1 -artifact_prefix="$fuzz/fp-" \
  "$corpus" "$seeds"
