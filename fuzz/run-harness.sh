#!/usr/bin/env bash
# Runs one harness a fixed number of times from its seed corpus, with a
# fixed seed so that a run is repeatable. What it finds new goes to a
# scratch folder, never into the seeds; a crash input is kept beside the
# harness as <harness>-crash-<hash>.
#   run-harness.sh HARNESS SEED_FOLDER RUNS [libFuzzer options...]
set -euo pipefail
harness=$(realpath "$1") seeds=$(realpath "$2") runs=$3
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/corpus"
name=$(basename "$harness")
status=0
"$harness" -runs="$runs" -seed=1 -print_final_stats=1 \
  -artifact_prefix="$(dirname "$harness")/$name-" "$@" \
  "$scratch/corpus" "$seeds" >"$scratch/log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$scratch/log"
  exit "$status"
fi
grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$scratch/log" || true
