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
