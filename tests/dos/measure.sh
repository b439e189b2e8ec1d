#!/usr/bin/env bash
# Measures the DOS build in DOSBox: the executables' sizes, the staging
# block DOSBox leaves the copier, the stack's high-water marks of the
# deepest copy and of a listing, and how long one run through
# tools/dosbox-run takes. Needs a build (cmake --build build).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd -P)
build=${1:-$top/build}
runner=$top/tools/dosbox-run
export DOSBOX_RUN_PROGRAMS=$build/dos
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work

echo "executables:"
for exe in TREVO VELMAR LAUNCH; do
  printf '  %-10s %6d bytes\n' "$exe.EXE" "$(stat -c %s "$build/dos/$exe.EXE")"
done

mkdir -p "$work/C/SRC" "$work/C/OUT"
levels=
for letter in A B C D E F G H I J K L M N O P Q R S T U V W X; do levels+=/$letter; done
mkdir -p "$work/C/SRC$levels" "$work/C/OUT$levels"
head -c 700000 /dev/zero | tr '\0' 'd' >"$work/C/SRC$levels/BIG.DAT"
echo old >"$work/C/OUT$levels/BIG.DAT"
echo "a" >"$work/C/SRC/A.TXT"

record() { # program args...: the launcher's record of one run
  (cd "$work/C" && DOS_DRIVE_C=$work/C COPYCMD=/-Y DOSBOX_RUN_RECORD=$work/record \
    "$runner" "$@" <<<"YYYY" >/dev/null 2>&1) || true
  tr -d '\r' <"$work/record"
}

deep=$(record TREVO 'C:\SRC\*.*' 'C:\OUT' /S /P)
read -r _ used size <<<"$(grep '^stack ' <<<"$deep")"
read -r _ staging <<<"$(grep '^farblock ' <<<"$deep")"
printf 'staging block of the copier: %d bytes (%d KB)\n' $((staging * 16)) $((staging * 16 / 1024))
printf 'stack, copier at the walk'"'"'s deepest level with a question inside: %d of %d bytes, %d to spare\n' \
  "$used" "$size" $((size - used))
listing=$(record VELMAR 'C:\SRC\*.*')
read -r _ used size <<<"$(grep '^stack ' <<<"$listing")"
printf 'stack, attribute tool listing: %d of %d bytes, %d to spare\n' "$used" "$size" $((size - used))

runs=10
start=$(date +%s.%N)
for _ in $(seq $runs); do
  (cd "$work/C" && DOS_DRIVE_C=$work/C "$runner" VELMAR 'A.TXT' >/dev/null 2>&1) || true
done
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v n=$runs \
  'BEGIN { printf "one run through dosbox-run, start to end: %.2f s (mean of %d)\n", (e - s) / n, n }'
