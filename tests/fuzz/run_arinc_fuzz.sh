#!/usr/bin/env bash
# Runs the ARINC 429 receive path's fuzz target from the fixed seeds the target writes into
# BUILD_DIR/fuzz/arinc-seeds (a word of every label the air-data process decodes on both of its
# channels, negative fields, abnormal words and a silence, a new altimeter setting, channels without
# a subscriber). The main build builds the target into BUILD_DIR/fuzz (see run_fuzz.sh to build it
# by hand).
# Usage: tests/fuzz/run_arinc_fuzz.sh [--runs N] [--seed S] BUILD_DIR [SECONDS]
# Without --runs it fuzzes for SECONDS seconds (default 5), keeping what it finds in the corpus
# BUILD_DIR/fuzz/arinc-corpus; with --runs it tries N inputs from the seeds alone and keeps nothing
# (the test suite's short run).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/fuzz_common.sh" "$@"
fuzz_seeded arinc QOR_ARINC_FUZZ_SEEDS 4096
