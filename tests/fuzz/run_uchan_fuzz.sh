#!/usr/bin/env bash
# Runs the user channel lists' fuzz target from the fixed seeds the target writes into
# BUILD_DIR/fuzz/uchan-seeds (an empty list with inserts, a full list, a count of 26, an entry out
# of its form, a NAV list). The main build builds the target into BUILD_DIR/fuzz (see run_fuzz.sh
# to build it by hand).
# Usage: tests/fuzz/run_uchan_fuzz.sh [--runs N] [--seed S] BUILD_DIR [SECONDS]
# Without --runs it fuzzes for SECONDS seconds (default 5), keeping what it finds in the corpus
# BUILD_DIR/fuzz/uchan-corpus; with --runs it tries N inputs from the seeds alone and keeps nothing
# (the test suite's short run).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/fuzz_common.sh" "$@"
fuzz_seeded uchan QOR_UCHAN_FUZZ_SEEDS 4500
