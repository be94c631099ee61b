#!/usr/bin/env bash
# Runs the checklist loader's fuzz target from the fixed seeds the target writes into
# BUILD_DIR/fuzz/chklst-seeds (the empty store, stores made with the page's keys, records with one
# limit broken each). The main build builds the target into BUILD_DIR/fuzz (see run_fuzz.sh to
# build it by hand).
# Usage: tests/fuzz/run_chklst_fuzz.sh [--runs N] [--seed S] BUILD_DIR [SECONDS]
# Without --runs it fuzzes for SECONDS seconds (default 5), keeping what it finds in the corpus
# BUILD_DIR/fuzz/chklst-corpus (long runs by hand, see docs/testing.md); with --runs it tries N inputs
# from the seeds alone and keeps nothing (the test suite's short run).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/fuzz_common.sh" "$@"
fuzz_seeded chklst QOR_CHKLST_FUZZ_SEEDS 49000
