#!/usr/bin/env bash
# Builds both programs and runs TREVO's main job: a /S copy of the sample tree
# into a fresh folder, then shows what it printed and the tree it made.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
echo "> building everything (build/trevo, build/velmar and the tests)"
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build build -j "$(nproc)"; } >build.log 2>&1; then
  cat build.log
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a samples/tree "$work/SAMPLE"
mkdir "$work/OUT"
echo "> TREVO C:\\SAMPLE\\*.* C:\\OUT /S     (drive C: is $work)"
set +e
DOS_DRIVE_C="$work" ./build/trevo 'C:\SAMPLE\*.*' 'C:\OUT' /S
status=$?
set -e
echo "> exit code $status"
echo "> the tree it made:"
(cd "$work/OUT" && find . -printf '%TY-%Tm-%Td %TH:%TM  %8s  %p\n' | sort -k4)
exit $status
