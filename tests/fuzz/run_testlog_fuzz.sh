#!/usr/bin/env bash
# Runs the VOR test log's fuzz target from the fixed seeds the target writes into
# BUILD_DIR/fuzz/testlog-seeds (no log, a log edited with the window's keys, without GPS time, a
# failing read, records the load refuses, a stored character outside the editor's cycle). The main
# build builds the target into BUILD_DIR/fuzz (see run_fuzz.sh to build it by hand).
# Usage: tests/fuzz/run_testlog_fuzz.sh [--runs N] [--seed S] BUILD_DIR [SECONDS]
# Without --runs it fuzzes for SECONDS seconds (default 5), keeping what it finds in the corpus
# BUILD_DIR/fuzz/testlog-corpus; with --runs it tries N inputs from the seeds alone and keeps nothing
# (the test suite's short run).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/fuzz_common.sh" "$@"
fuzz_seeded testlog QOR_TESTLOG_FUZZ_SEEDS 1024
