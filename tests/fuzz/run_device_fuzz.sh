#!/usr/bin/env bash
# Runs the device decoders' fuzz target for SECONDS seconds (default 5) from an empty corpus kept in
# BUILD_DIR/fuzz/device-corpus. The main build builds the target into BUILD_DIR/fuzz (see
# run_fuzz.sh to build it by hand). Usage: tests/fuzz/run_device_fuzz.sh BUILD_DIR [SECONDS]
# The test suite runs it briefly; run it longer by hand (see README.md).
set -euo pipefail
build="$1"
seconds="${2:-5}"
fuzz="$build/fuzz"
if [ ! -x "$fuzz/device_fuzz" ]; then
  echo "run_device_fuzz.sh: $fuzz/device_fuzz is not built (build the project first)" >&2
  exit 1
fi
mkdir -p "$fuzz/device-corpus"
UBSAN_OPTIONS=halt_on_error=1 "$fuzz/device_fuzz" -max_total_time="$seconds" -max_len=4096 -seed=1 \
  -print_final_stats=1 "$fuzz/device-corpus" 2>&1 | tail -n 15
