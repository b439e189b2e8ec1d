#!/usr/bin/env bash
# Builds the two programs and their man pages, and the real-mode DOS programs
# with their release zip where a GCC for x86 is there, then runs TREVO's main
# job: a /S copy of the sample tree into ./sample-out, and shows what it
# printed and the tree it made. ./test.sh builds and runs the tests.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
echo "> building build/trevo, build/velmar, their man pages and build/trevo-velmar-dos.zip (build.log)"
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF &&
       cmake --build build -j "$(nproc)"; } >build.log 2>&1; then
  cat build.log
  exit 1
fi

# The sample tree is drive C: as it is (a /S copy only reads it); the copy
# goes to drive D:, a fresh ./sample-out.
rm -rf sample-out
mkdir sample-out
echo "> DOS_DRIVE_C=samples/tree DOS_DRIVE_D=sample-out build/trevo 'C:\\*.*' 'D:\\' /S"
set +e
DOS_DRIVE_C=samples/tree DOS_DRIVE_D=sample-out ./build/trevo 'C:\*.*' 'D:\' /S
status=$?
set -e
echo "> exit code $status; the copy in ./sample-out:"
(cd sample-out && find . -mindepth 1 -printf '%TY-%Tm-%Td %TH:%TM  %8s  %p\n' | sort -k4)
cat <<'NOTE'
> Not copied: EMPTY/.keep, hidden since its name begins with a dot, and so
> EMPTY itself, since /S removes a target folder that receives no file
> (/E keeps it). "Release notes.txt" is no DOS name: its copy is R135WN~F.TXT.
> Next: cmake --install build --strip --prefix ~/.local   (see README.md)
NOTE
exit $status
