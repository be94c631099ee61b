# Sourced by the run_*.sh scripts with their arguments, [--no-build] [--runs N] BUILD_DIR [SECONDS]:
# sets `build`, `seconds` (default 5), `runs` (empty without --runs), `build_it` (0 with
# --no-build, which only run_fuzz.sh offers) and `fuzz` (BUILD_DIR/fuzz).
build_it=1
runs=""
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build_it=0; shift ;;
    --runs) runs="$2"; shift 2 ;;
    *) break ;;
  esac
done
build="$1"
seconds="${2:-5}"
fuzz="$build/fuzz"

# Exits with a message when the fuzz target $1 is not built in BUILD_DIR/fuzz.
fuzz_target_built() {
  if [ ! -x "$fuzz/$1" ]; then
    echo "$(basename "$0"): $fuzz/$1 is not built (build the project first)" >&2
    exit 1
  fi
}

# Sets `limit` (the fuzzer's stop option) and `corpus` (the folder new inputs go to) from `runs`,
# `seconds` and the name of the growing corpus `long_corpus` (default BUILD_DIR/fuzz/corpus). With
# runs set: a fixed count from the seeds alone, new inputs going to a scratch folder that is
# removed at exit. Otherwise: SECONDS of fuzzing into the growing corpus.
fuzz_limits() {
  if [ -n "$runs" ]; then
    limit=(-runs="$runs")
    corpus="$(mktemp -d "$fuzz/scratch.XXXXXX")"
    trap 'rm -rf "$corpus"' EXIT
  else
    limit=(-max_total_time="$seconds")
    corpus="${long_corpus:-$fuzz/corpus}"
    mkdir -p "$corpus"
  fi
}

# Runs a fuzzer, the command and its arguments after the name $1, with its whole output in
# BUILD_DIR/fuzz/$1.log: the last 15 lines are shown when the run ends well, all of it when it does
# not (the sanitizer's report and stack are never cut). Returns the fuzzer's exit status.
fuzz_run() {
  local name="$1"
  shift
  local log="$fuzz/${name}.log"
  local status=0
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    tail -n 15 "$log"
  else
    cat "$log"
    echo "$(basename "$0"): ${name} fuzzer failed with status ${status} (output in $log)" >&2
  fi
  return "$status"
}

# Runs the fuzz target $1 whose seeds the target writes itself into BUILD_DIR/fuzz/$1-seeds (it
# is told the folder through the environment variable $2), with inputs up to $3 bytes; the
# growing corpus is BUILD_DIR/fuzz/$1-corpus, crashes go to BUILD_DIR/fuzz/$1-crash-*, the output
# to BUILD_DIR/fuzz/$1.log.
fuzz_seeded() {
  local name="$1" seeds_variable="$2" max_len="$3"
  fuzz_target_built "${name}_fuzz"
  local seeds="$fuzz/${name}-seeds"
  mkdir -p "$seeds"
  long_corpus="$fuzz/${name}-corpus"
  fuzz_limits
  fuzz_run "$name" env "$seeds_variable=$seeds" UBSAN_OPTIONS=halt_on_error=1 \
    "$fuzz/${name}_fuzz" "${limit[@]}" -max_len="$max_len" -seed=1 -print_final_stats=1 \
    -artifact_prefix="$fuzz/${name}-" "$corpus" "$seeds"
}
