#!/usr/bin/env bash
# Prints what the end-to-end table did in DOSBox, from the lines its rows
# appended (tests/e2e/harness.h): how many rows ran, how many agreed with
# the host build, and how many were marked, by reason. Fails when a row that
# ran differed.
#
#     e2e-summary.sh SUMMARY-FILE
set -uo pipefail
file=$1
[ -f "$file" ] || { echo "DOSBox end-to-end: no rows ran"; exit 0; }
agreed=$(grep -c '^agreed ' "$file")
differed=$(grep -c '^differed ' "$file")
marked=$(grep -c '^marked ' "$file")
echo "DOSBox end-to-end: ran $((agreed + differed)), agreed $agreed, marked $marked"
if [ "$marked" -gt 0 ]; then
  echo "marked:"
  grep '^marked ' "$file" | sed 's/^marked //; s/\t.*//' | sort | uniq -c | sort -rn |
    while read -r count reason; do printf '  %s → %s\n' "$reason" "$count"; done
fi
if [ "$differed" -gt 0 ]; then
  echo "differed:"
  grep '^differed ' "$file" | sed 's/^differed /  /' | sort
  exit 1
fi
exit 0
