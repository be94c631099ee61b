#!/usr/bin/env bash
# Runs the display link's answer fuzz target from the fixed seeds the target writes into
# BUILD_DIR/fuzz/navzd-seeds (answers inside the accepted range, settings made by the escape,
# refused answers, an answer split by a poll). The main build builds the target into BUILD_DIR/fuzz
# (see run_fuzz.sh to build it by hand).
# Usage: tests/fuzz/run_navzd_fuzz.sh [--runs N] [--seed S] BUILD_DIR [SECONDS]
# Without --runs it fuzzes for SECONDS seconds (default 5), keeping what it finds in the corpus
# BUILD_DIR/fuzz/navzd-corpus; with --runs it tries N inputs from the seeds alone and keeps nothing
# (the test suite's short run).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/fuzz_common.sh" "$@"
fuzz_seeded navzd QOR_NAVZD_FUZZ_SEEDS 2048
