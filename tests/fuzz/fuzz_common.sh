# Sourced by the run_*.sh scripts with their arguments, [--no-build] [--runs N] [--seed S]
# [--chain I:K] BUILD_DIR [SECONDS]: sets `build`, `seconds` (default 5), `runs` (empty without
# --runs), `seed` (the fuzzer's random seed, default 1), `chain_part` and `chain_parts` (empty
# without --chain), `build_it` (0 with --no-build, which only run_fuzz.sh offers) and `fuzz`
# (BUILD_DIR/fuzz). A run with --seed S keeps its output in BUILD_DIR/fuzz/NAME-seedS.log, so that
# the parts of a short run split over several seeds can run side by side; part I of a chain keeps
# it in NAME-partI.log.
#
# --chain I:K (with --runs) makes the run part I of K of one short run cut in consecutive parts:
# part 1 starts from the seeds alone, every later part from the seeds and the corpus the parts
# before it found (kept in BUILD_DIR/fuzz/SCRIPT-chain, emptied by part 1, removed by part K), so
# that the parts together do the work of one run of all their inputs and reach its coverage, each
# in a fraction of its time. A later part re-runs what it starts from and is given that many more
# runs, so that the parts together try as many new inputs as the one run does.
build_it=1
runs=""
seed=1
log_suffix=""
chain_part=""
chain_parts=""
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build_it=0; shift ;;
    --runs) runs="$2"; shift 2 ;;
    --seed) seed="$2"; log_suffix="-seed$2"; shift 2 ;;
    --chain) chain_part="${2%%:*}"; chain_parts="${2##*:}"; log_suffix="-part$chain_part"; shift 2 ;;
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

# Sets `scratch`: with runs set a folder of this run's own that is removed at exit (the short runs
# of a split test run side by side and must not write each other's seeds or images), otherwise
# empty. Called before fuzz_limits by scripts that make files for the run.
fuzz_scratch() {
  if [ -n "$runs" ] && [ -z "${scratch:-}" ]; then
    scratch="$(mktemp -d "$fuzz/scratch.XXXXXX")"
    trap 'rm -rf "$scratch"' EXIT
  fi
}

# Sets `folder` to the folder for the run's files named $1 (seeds, an image): in the scratch folder
# with runs set, BUILD_DIR/fuzz/$1 otherwise (long runs by hand keep them). Made if missing.
fuzz_folder() {
  folder="$fuzz/$1"
  if [ -n "$runs" ]; then
    fuzz_scratch
    folder="$scratch/$1"
  fi
  mkdir -p "$folder"
}

# Sets `limit` (the fuzzer's stop options) and `corpus` (the folder new inputs go to) from `runs`,
# `seconds`, `seed` and the name of the growing corpus `long_corpus` (default BUILD_DIR/fuzz/corpus).
# With runs set: a fixed count from the seeds alone, new inputs going to the scratch folder, and no
# re-reading of that folder (libFuzzer reads its output folder again every second to take in what
# other processes put there: here only this run writes it, so that read only cost time). Otherwise:
# SECONDS of fuzzing into the growing corpus. With --chain, see fuzz_chain ($1: the seeds' folder).
fuzz_limits() {
  if [ -n "$runs" ] && [ -n "$chain_part" ]; then
    fuzz_chain "$@"
  elif [ -n "$runs" ]; then
    fuzz_scratch
    limit=(-runs="$runs" -reload=0 -seed="$seed")
    corpus="$scratch/corpus"
    mkdir -p "$corpus"
  else
    limit=(-max_total_time="$seconds" -seed="$seed")
    corpus="${long_corpus:-$fuzz/corpus}"
    mkdir -p "$corpus"
  fi
}

# fuzz_limits for part chain_part of chain_parts (see --chain), the run's seeds in the folder $1:
# the corpus is the chain's folder (made afresh by part 1; a later part without it stops, as the
# part before it did not run), the random seed the part's number, and a later part's count of runs
# grows by the count of inputs it re-runs first (its seeds, the corpus it is handed and the empty
# input). Part K removes the folder when the script exits.
fuzz_chain() {
  local seeds="$1"
  corpus="$fuzz/$(basename "$0" .sh)-chain"
  local count="$runs"
  if [ "$chain_part" = 1 ]; then
    rm -rf "$corpus"
    mkdir -p "$corpus"
  elif [ ! -d "$corpus" ]; then
    echo "$(basename "$0"): part $chain_part of $chain_parts: $corpus is missing (run the parts in order)" >&2
    exit 1
  else
    # libFuzzer counts what it runs before fuzzing among the runs: every file it is given and the
    # empty input it tries first.
    count=$((runs + $(find "$corpus" "$seeds" -type f | wc -l) + 1))
  fi
  if [ "$chain_part" = "$chain_parts" ]; then
    trap 'rm -rf "${scratch:-}" "$corpus"' EXIT
  fi
  limit=(-runs="$count" -reload=0 -seed="$chain_part")
}

# Runs a fuzzer, the command and its arguments after the name $1, with its whole output in
# BUILD_DIR/fuzz/$1.log ($1-seedS.log with --seed S): the last 15 lines are shown when the run ends
# well, all of it when it does not (the sanitizer's report and stack are never cut). Returns the
# fuzzer's exit status.
fuzz_run() {
  local name="$1"
  shift
  local log="$fuzz/${name}${log_suffix}.log"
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

# Runs the fuzz target $1 whose seeds the target writes itself into BUILD_DIR/fuzz/$1-seeds (a
# short run: into its scratch folder) (it is told the folder through the environment variable $2),
# with inputs up to $3 bytes; the growing corpus is BUILD_DIR/fuzz/$1-corpus, crashes go to
# BUILD_DIR/fuzz/$1-crash-*, the output to BUILD_DIR/fuzz/$1.log.
fuzz_seeded() {
  local name="$1" seeds_variable="$2" max_len="$3"
  fuzz_target_built "${name}_fuzz"
  fuzz_folder "${name}-seeds"
  local seeds="$folder"
  long_corpus="$fuzz/${name}-corpus"
  fuzz_limits "$seeds"
  fuzz_run "$name" env "$seeds_variable=$seeds" UBSAN_OPTIONS=halt_on_error=1 \
    "$fuzz/${name}_fuzz" "${limit[@]}" -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$fuzz/${name}-" "$corpus" "$seeds"
}
