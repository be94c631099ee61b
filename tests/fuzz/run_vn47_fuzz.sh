#!/usr/bin/env bash
# Runs the VN47 link's fuzz target from the fixed seeds the target writes into
# BUILD_DIR/fuzz/vn47-seeds (a report answered, far and fast, short sentences, noise). The main
# build builds the target into BUILD_DIR/fuzz (see run_fuzz.sh to build it by hand).
# Usage: tests/fuzz/run_vn47_fuzz.sh [--runs N] [--seed S] BUILD_DIR [SECONDS]
# Without --runs it fuzzes for SECONDS seconds (default 5), keeping what it finds in the corpus
# BUILD_DIR/fuzz/vn47-corpus; with --runs it tries N inputs from the seeds alone and keeps nothing
# (the test suite's short run).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/fuzz_common.sh" "$@"
fuzz_seeded vn47 QOR_VN47_FUZZ_SEEDS 512
