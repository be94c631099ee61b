# Sourced by the run_*.sh scripts: sets `limit` (the fuzzer's stop option) and `corpus` (the folder
# new inputs go to) from `runs`, `seconds`, `fuzz` and the name of the growing corpus `long_corpus`
# (default BUILD_DIR/fuzz/corpus). With runs set: a fixed count from the seeds alone, new inputs
# going to a scratch folder that is removed at exit. Otherwise: SECONDS of fuzzing into the
# growing corpus.
if [ -n "${runs:-}" ]; then
  limit=(-runs="$runs")
  corpus="$(mktemp -d "$fuzz/scratch.XXXXXX")"
  trap 'rm -rf "$corpus"' EXIT
else
  limit=(-max_total_time="$seconds")
  corpus="${long_corpus:-$fuzz/corpus}"
  mkdir -p "$corpus"
fi
