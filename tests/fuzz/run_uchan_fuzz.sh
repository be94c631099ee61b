#!/usr/bin/env bash
# Runs the user channel lists' fuzz target from the fixed seeds the target writes into
# BUILD_DIR/fuzz/uchan-seeds (an empty list with inserts, a full list, a count of 26, an entry out
# of its form, a NAV list). The main build builds the target into BUILD_DIR/fuzz (see run_fuzz.sh
# to build it by hand).
# Usage: tests/fuzz/run_uchan_fuzz.sh [--runs N] BUILD_DIR [SECONDS]
# Without --runs it fuzzes for SECONDS seconds (default 5), keeping what it finds in the corpus
# BUILD_DIR/fuzz/uchan-corpus; with --runs it tries N inputs from the seeds alone and keeps nothing
# (the test suite's short run).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/fuzz_common.sh" "$@"
fuzz_target_built uchan_fuzz
seeds="$fuzz/uchan-seeds"
mkdir -p "$seeds"
long_corpus="$fuzz/uchan-corpus"
fuzz_limits
QOR_UCHAN_FUZZ_SEEDS="$seeds" UBSAN_OPTIONS=halt_on_error=1 \
  "$fuzz/uchan_fuzz" "${limit[@]}" -max_len=4500 -seed=1 -print_final_stats=1 \
  -artifact_prefix="$fuzz/uchan-" "$corpus" "$seeds" 2>&1 | tail -n 15
