#!/usr/bin/env bash
# Runs the plan loader's fuzz target for SECONDS seconds (default 5): builds its database image
# from tests/data/navdb/fp_procedures.json with the generator, lets the target write its seed plans
# (valid plan records made by the flight-plan manager) and fuzzes from them, keeping the corpus in
# BUILD_DIR/fuzz/fp-corpus. The main build builds the target into BUILD_DIR/fuzz (see run_fuzz.sh
# to build it by hand). Usage: tests/fuzz/run_fp_fuzz.sh BUILD_DIR [SECONDS]
# The test suite runs it briefly; run it longer by hand (see README.md).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$1"
seconds="${2:-5}"
fuzz="$build/fuzz"
if [ ! -x "$fuzz/fp_fuzz" ]; then
  echo "run_fp_fuzz.sh: $fuzz/fp_fuzz is not built (build the project first)" >&2
  exit 1
fi
db="$fuzz/fp-db"
mkdir -p "$db" "$fuzz/fp-seeds" "$fuzz/fp-corpus"
"$build/bin/navdb" build --out "$db" --name fp "$root/tests/data/navdb/fp_procedures.json" >/dev/null
# Seeds are plan records of 5,606 bytes; inputs carry image patches behind them.
QOR_FP_FUZZ_DB="$db/fp.bin" QOR_FP_FUZZ_SEEDS="$fuzz/fp-seeds" UBSAN_OPTIONS=halt_on_error=1 \
  "$fuzz/fp_fuzz" -max_total_time="$seconds" -max_len=6000 -seed=1 -print_final_stats=1 -artifact_prefix="$fuzz/fp-" \
  "$fuzz/fp-corpus" "$fuzz/fp-seeds" 2>&1 | tail -n 15
