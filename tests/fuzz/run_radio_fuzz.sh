#!/usr/bin/env bash
# Runs the radio port's fuzz target from the fixed seeds the target writes into
# BUILD_DIR/fuzz/radio-seeds (every NAV and COM reply, short replies, the memory message's time-out,
# a line too long and a swapped checksum, frequency texts). The main build builds the target into
# BUILD_DIR/fuzz (see run_fuzz.sh to build it by hand).
# Usage: tests/fuzz/run_radio_fuzz.sh [--runs N] [--seed S] BUILD_DIR [SECONDS]
# Without --runs it fuzzes for SECONDS seconds (default 5), keeping what it finds in the corpus
# BUILD_DIR/fuzz/radio-corpus; with --runs it tries N inputs from the seeds alone and keeps nothing
# (the test suite's short run).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/fuzz_common.sh" "$@"
fuzz_seeded radio QOR_RADIO_FUZZ_SEEDS 2048
