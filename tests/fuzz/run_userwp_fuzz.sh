#!/usr/bin/env bash
# Runs the user-waypoint store's fuzz target: lets the target write its seed files (store files
# made by the store itself: empty, twelve waypoints, full) and fuzzes from them. The main build
# builds the target into BUILD_DIR/fuzz.
# Usage: tests/fuzz/run_userwp_fuzz.sh [--runs N] [--seed S] BUILD_DIR [SECONDS]
# Without --runs it fuzzes for SECONDS seconds (default 5), keeping what it finds in the corpus
# BUILD_DIR/fuzz/userwp-corpus; with --runs it tries N inputs from the seeds alone and keeps
# nothing (the test suite's short run).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/fuzz_common.sh" "$@"
fuzz_seeded userwp QOR_USERWP_FUZZ_SEEDS 14000
