# Shared by the install checks: the file list every installation must hold,
# a sample run of both programs, and the failure report. Sourced, not run.

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The files an installation holds, relative to its prefix, sorted: the two
# programs, their man pages, the README with the documents it links to (not
# the developers' HACKING.md), the copyright file and the changelog, and the
# real-mode programs with their guide where the build makes them ($2, ON or
# OFF).
expected_files() {
  local build=$1 dos=$2 program document
  local source_dir
  source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  {
    echo bin/trevo
    echo bin/velmar
    echo share/doc/trevo-velmar/README.md
    echo share/doc/trevo-velmar/copyright
    echo share/doc/trevo-velmar/changelog.gz
    for document in "$source_dir"/docs/*.md; do
      [ "${document##*/}" = HACKING.md ] || echo "share/doc/trevo-velmar/docs/${document##*/}"
    done
    echo share/man/man1/trevo.1.gz
    echo share/man/man1/velmar.1.gz
    if [ "$dos" = ON ]; then
      for program in TREVO.EXE VELMAR.EXE README.TXT; do echo "share/trevo-velmar/$program"; done
    fi
  } | LC_ALL=C sort
}

# The files that the FILES section of a compressed man page names, one a
# line, as a reader sees them (roff's \- and \e are - and \).
files_section() {
  zcat "$1" | awk '/^\.SH / { inside = ($0 == ".SH FILES") } inside && /^\.I / { sub(/^\.I /, ""); print }' |
    sed 's/\\-/-/g; s/\\e/\\/g'
}

# A man page without its FILES section.
page_apart_from_files() {
  awk '/^\.SH / { inside = ($0 == ".SH FILES") } !inside'
}
# A compressed man page against its source, but for the FILES section,
# which the installation writes: says what differs, or nothing.
differs_from_source() {   # installed.1.gz source.1
  diff <(zcat "$1" | page_apart_from_files) <(page_apart_from_files <"$2")
}

# Checks the FILES sections of an installation's man pages against what it
# holds: every file named is there (under ROOT, "" for the real root), and
# every file installed among the real-mode programs is named.
#   check_files_sections ROOT PREFIX
check_files_sections() {
  local root=$1 prefix=$2 page path
  for page in trevo velmar; do
    files_section "$root$prefix/share/man/man1/$page.1.gz" >"$work/$page.files"
    [ -s "$work/$page.files" ] || fail "$page.1 names no files"
    while IFS= read -r path; do
      [ -f "$root$path" ] || fail "$page.1 names $path, which is not installed"
    done <"$work/$page.files"
    if [ -d "$root$prefix/share/trevo-velmar" ]; then
      for path in "$root$prefix"/share/trevo-velmar/*; do
        grep -qxF "${path#"$root"}" "$work/$page.files" || fail "$page.1 does not name ${path#"$root"}"
      done
    fi
  done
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
