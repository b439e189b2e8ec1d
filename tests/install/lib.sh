# Shared by the install checks: the file list every installation must hold,
# a sample run of both programs, and the failure report. Sourced, not run.

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The files an installation holds, relative to its prefix, sorted: the two
# programs, their man pages, the README with the documents it links to, the
# copyright file and the changelog, and whichever real-mode programs the
# build made.
expected_files() {
  local build=$1 program document
  local source_dir
  source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  {
    echo bin/trevo
    echo bin/velmar
    echo share/doc/trevo-velmar/README.md
    echo share/doc/trevo-velmar/copyright
    echo share/doc/trevo-velmar/changelog.gz
    for document in "$source_dir"/docs/*.md; do
      echo "share/doc/trevo-velmar/docs/${document##*/}"
    done
    echo share/man/man1/trevo.1.gz
    echo share/man/man1/velmar.1.gz
    for program in TREVO.EXE VELMAR.EXE TREVO.COM VELMAR.COM README.TXT; do
      if [ -f "$build/dos/$program" ]; then echo "share/trevo-velmar/$program"; fi
    done
  } | LC_ALL=C sort
}

# The release that a program's banner names: "TREVO v7.10 (Release 1.0)".
banner_release() {
  local out
  out=$("$1" </dev/null 2>/dev/null) || true   # the usage text ends with 130 or 1
  printf '%s\n' "$out" | sed -n '1s/.*(Release \([^)]*\)).*/\1/p'
}

# A small tree in $1: two files at the top (one hidden), a subdirectory with
# a file, and an empty one.
make_sample_tree() {
  mkdir -p "$1/SRC/SUB" "$1/SRC/EMPTY"
  printf 'first\r\n' >"$1/SRC/A.TXT"
  printf 'hidden\r\n' >"$1/SRC/.hidden"
  printf 'second\r\n' >"$1/SRC/SUB/B.TXT"
  touch -d '2020-01-02 10:00:00' "$1/SRC/A.TXT" "$1/SRC/.hidden" "$1/SRC/SUB/B.TXT"
}

# Runs one set of programs (folder $1) on a fresh sample tree in $2 and
# writes every byte they printed, their exit codes and the tree they left
# into $2.out: a /E copy, then a listing of the copy's files.
sample_run() {
  local bin=$1 dir=$2 status
  make_sample_tree "$dir/C"
  {
    set +e
    env -i PATH="$bin:/usr/bin:/bin" TZ=UTC DOS_DRIVE_C="$dir/C" \
      trevo 'C:\SRC\*.*' 'C:\OUT\' /E </dev/null 2>&1
    echo "trevo exit $?"
    env -i PATH="$bin:/usr/bin:/bin" TZ=UTC DOS_DRIVE_C="$dir/C" \
      velmar 'C:\OUT\*.*' 'C:\OUT\SUB\*.*' </dev/null 2>&1
    echo "velmar exit $?"
    set -e
    (cd "$dir/C" && find . \( -type d -printf 'dir %p\n' \) -o \
       \( -type f -printf 'file %p %s %TY-%Tm-%Td %TH:%TM:%TS\n' \) | LC_ALL=C sort)
  } >"$dir.out"
}
