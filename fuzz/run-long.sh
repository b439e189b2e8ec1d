#!/usr/bin/env bash
# Runs every fuzzing harness long, two at a time, and prints the executions
# of each and what it found.
#   fuzz/run-long.sh [RUNS] [HARNESS...]
# RUNS: executions per harness (default 10000000). FUZZ_JOBS: harnesses at
# a time (default 2). FUZZ_MAX_TIME: seconds per harness at most (default
# none). Builds into build-fuzz/ when it is not built yet. What a run finds
# new is kept in build-fuzz/long-corpus/<harness>/, so a second run goes on
# from there; a finding is kept as build-fuzz/fuzz_<harness>-crash-<hash>,
# and the log of each run as build-fuzz/long-<harness>.log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build=$top/build-fuzz
runs=${1:-10000000}
[ $# -gt 0 ] && shift
jobs=${FUZZ_JOBS:-2}
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  harnesses=(names qualify format options numbers path target_name attributes)
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -DFUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$jobs" >/dev/null

# One harness: its line of the summary on standard output.
run_one() {
  local name=$1 corpus=$build/long-corpus/$1 log=$build/long-$1.log
  local limit=()
  [ -n "${FUZZ_MAX_TIME:-}" ] && limit=(-max_total_time="$FUZZ_MAX_TIME")
  # Every bad switch of a line prints the rest of its argument, so a run's
  # cost grows with the square of its length; DOS lines are short.
  [ "$name" = options ] && limit+=(-max_len=512)
  mkdir -p "$corpus"
  local start=$SECONDS status=0
  "$build/fuzz_$name" -runs="$runs" "${limit[@]}" -print_final_stats=1 \
    -artifact_prefix="$build/fuzz_$name-" "$corpus" "$here/corpus/$name" \
    >"$log" 2>&1 || status=$?
  local executed
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  local finding=none
  if [ "$status" -ne 0 ]; then
    finding=$(sed -n "s/.*Test unit written to //p" "$log" | tail -n 1)
    [ -n "$finding" ] || finding="exit $status, see $log"
  fi
  printf '%-12s %12s executions %6ss  finding: %s\n' "$name" "${executed:-?}" \
    $((SECONDS - start)) "$finding"
  return "$status"
}

for name in "${harnesses[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  { status=0; run_one "$name" || status=$?; echo "$status" >"$build/long-$name.status"; } &
done
wait
for name in "${harnesses[@]}"; do
  [ "$(cat "$build/long-$name.status")" = 0 ] || exit 1
done
