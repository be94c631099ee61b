#!/usr/bin/env bash
# Runs the audio driver's WAV loader fuzz target from the fixed seeds the target writes into
# BUILD_DIR/fuzz/wav-seeds (a short file, a chunk before the format, 8-bit samples, a cut data
# chunk, the largest file the load buffer holds and one byte more). The main build builds the target
# into BUILD_DIR/fuzz (see run_fuzz.sh to build it by hand).
# Usage: tests/fuzz/run_wav_fuzz.sh [--runs N] [--seed S] BUILD_DIR [SECONDS]
# Without --runs it fuzzes for SECONDS seconds (default 5), keeping what it finds in the corpus
# BUILD_DIR/fuzz/wav-corpus; with --runs it tries N inputs from the seeds alone and keeps nothing
# (the test suite's short run).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/fuzz_common.sh" "$@"
fuzz_seeded wav QOR_WAV_FUZZ_SEEDS 140000
