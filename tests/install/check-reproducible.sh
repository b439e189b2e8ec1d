#!/usr/bin/env bash
# Two builds of one source give the same Debian package, DOS release zip and
# real-mode programs, byte for byte, with SOURCE_DATE_EPOCH set: each a
# fresh Release build without the tests, with the compiler and generator of
# the build under test, the second from a copy of the source in another
# folder whose name holds a blank, built in a folder whose name holds one
# too. What a packager puts into the environment (CXXFLAGS, LDFLAGS) is left
# out: both builds take the same flags.
#
#   check-reproducible.sh SOURCE_DIR CXX GENERATOR TREVO_DOS TREVO_WERROR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
cxx=$2
generator=$3
dos=$4
werror=$5
. "$(dirname "$0")/lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1767225600   # 2026-01-01 00:00:00 UTC
unset CXXFLAGS LDFLAGS CPPFLAGS

# The source as it is, without build folders or the repository.
copy="$work/second source"
mkdir "$copy"
tar -C "$source_dir" --exclude='./build' --exclude='./build-*' --exclude='./.git' --exclude='./sample-out' \
  -cf - . | tar -C "$copy" -xf -

build() {   # source folder, build folder
  if ! { cmake -S "$1" -B "$2" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release \
           -DBUILD_TESTING=OFF -DTREVO_DOS="$dos" -DTREVO_WERROR="$werror" &&
         cmake --build "$2" -j "$(nproc)" &&
         (cd "$2" && cpack -G DEB -B "$2/cpack"); } >"$2.log" 2>&1; then
    cat "$2.log" >&2
    fail "the build in $2 failed"
    exit 1
  fi
}
build "$source_dir" "$work/first"
build "$copy" "$work/second build"

same() {   # what, path in the first build, path in the second
  if [ ! -f "$2" ]; then
    fail "the first build made no $1"
  elif ! cmp -s "$2" "$3"; then
    fail "the two builds made different ${1}s"
  fi
}
debs=("$work"/first/cpack/*.deb)
[ "${#debs[@]}" = 1 ] || fail "the first build's cpack made ${#debs[@]} packages"
same package "${debs[0]}" "$work/second build/cpack/${debs[0]##*/}"
compared=package
if [ -f "$work/first/dos/TREVO.EXE" ] || [ "$dos" = ON ]; then
  for program in TREVO.EXE VELMAR.EXE; do
    same "DOS program $program" "$work/first/dos/$program" "$work/second build/dos/$program"
  done
  same "DOS release zip" "$work/first/trevo-velmar-dos.zip" "$work/second build/trevo-velmar-dos.zip"
  compared="$compared, DOS programs and zip"
fi
[ "$failures" -eq 0 ] || exit 1
echo "reproducible: two builds, the second in folders with blanks, made the same $compared"
