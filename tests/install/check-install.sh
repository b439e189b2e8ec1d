#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: exactly the files of an
# installation, each the one the build made, man finds the pages there and
# their FILES sections name what is installed, and
# the installed programs, called by name through PATH, copy and list a
# sample tree byte for byte as the built ones do. Then `cmake --install
# --strip` into another: the same files, the programs without debugging
# information or the compilers' notes, and still at work.
#
#   check-install.sh BUILD_DIR DOS     (DOS: ON where the build makes the
#                                       real-mode programs, else OFF)
set -euo pipefail
build=$(cd "$1" && pwd)
dos=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
. "$(dirname "$0")/lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  fail "cmake --install failed"
  exit 1
fi

expected_files "$build" "$dos" >"$work/expected"
(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed"
if ! diff -u "$work/expected" "$work/installed" >"$work/diff"; then
  fail "the installed files differ from the expected list:"
  cat "$work/diff" >&2
fi

empty=$(cd "$prefix" && find . -type d -empty)
[ -z "$empty" ] || fail "empty folders installed: $empty"

for program in trevo velmar; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
  cmp -s "$build/$program" "$prefix/bin/$program" || fail "bin/$program is not the built program"
  differs_from_source "$prefix/share/man/man1/$program.1.gz" "$source_dir/man/$program.1" >"$work/diff" ||
    { fail "share/man/man1/$program.1.gz is not man/$program.1 outside its FILES section:"; cat "$work/diff" >&2; }
  found=$(man -M "$prefix/share/man" -w "$program" 2>/dev/null || true)
  [ "$found" = "$prefix/share/man/man1/$program.1.gz" ] ||
    fail "man -M PREFIX/share/man -w $program gives \"$found\""
  if ! MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$program.1.gz" \
         >/dev/null 2>"$work/warnings" || [ -s "$work/warnings" ]; then
    fail "man -l of the installed $program.1.gz warns:"
    cat "$work/warnings" >&2
  fi
done
cmp -s "$source_dir/README.md" "$prefix/share/doc/trevo-velmar/README.md" ||
  fail "share/doc/trevo-velmar/README.md is not the README"
for document in "$source_dir"/docs/*.md; do
  [ "${document##*/}" != HACKING.md ] || continue
  cmp -s "$document" "$prefix/share/doc/trevo-velmar/docs/${document##*/}" ||
    fail "share/doc/trevo-velmar/docs/${document##*/} is not docs/${document##*/}"
done
check_files_sections "" "$prefix"
cmp -s "$source_dir/packaging/copyright" "$prefix/share/doc/trevo-velmar/copyright" ||
  fail "share/doc/trevo-velmar/copyright is not packaging/copyright"
zcat "$prefix/share/doc/trevo-velmar/changelog.gz" | cmp -s - "$source_dir/packaging/changelog" ||
  fail "share/doc/trevo-velmar/changelog.gz is not packaging/changelog"
# The README's links to the documents beside it hold where it is installed.
grep -o '](docs/[^)]*)' "$source_dir/README.md" | sed 's/^](//; s/)$//' | sort -u |
  while read -r link; do
    [ -f "$prefix/share/doc/trevo-velmar/$link" ] || echo "$link"
  done >"$work/broken"
[ ! -s "$work/broken" ] || { fail "the installed README links to what is not there:"; cat "$work/broken" >&2; }
if [ "$dos" = ON ]; then
  for program in TREVO.EXE VELMAR.EXE README.TXT; do
    cmp -s "$build/dos/$program" "$prefix/share/trevo-velmar/$program" ||
      fail "share/trevo-velmar/$program is not the build's"
  done
fi

# The installed programs at work, against the built ones on the same tree.
sample_run "$prefix/bin" "$work/installed-run"
sample_run "$build" "$work/built-run"
if ! diff -u "$work/built-run.out" "$work/installed-run.out" >"$work/diff"; then
  fail "the installed programs behave otherwise than the built ones:"
  cat "$work/diff" >&2
fi
# And what that run must show in any case: the two visible files copied,
# the empty directory made, both exit codes 0.
for line in $'        2 file(s) copied\r' 'trevo exit 0' 'velmar exit 0' \
            'dir ./OUT/EMPTY' 'file ./OUT/SUB/B.TXT 8 2020-01-02 10:00:00.0000000000'; do
  grep -qxF -- "$line" "$work/installed-run.out" || fail "the installed run lacks \"$line\""
done

# Stripped: the same files; the programs lose their debugging information
# and the .comment section, and still run.
stripped=$work/stripped
if ! cmake --install "$build" --strip --prefix "$stripped" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  fail "cmake --install --strip failed"
  exit 1
fi
(cd "$stripped" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed-stripped"
diff -q "$work/expected" "$work/installed-stripped" >/dev/null ||
  fail "cmake --install --strip installs other files than cmake --install"
for program in trevo velmar; do
  sections=$(readelf -S -W "$stripped/bin/$program" | { grep -oE '\.(debug_[a-z]+|symtab|comment)' || true; } |
             sort -u | tr '\n' ' ')
  [ -z "$sections" ] || fail "the stripped bin/$program keeps $sections"
  [ "$(stat -c %s "$stripped/bin/$program")" -lt "$(stat -c %s "$build/$program")" ] ||
    fail "the stripped bin/$program is no smaller than the built one"
done
sample_run "$stripped/bin" "$work/stripped-run"
diff -q "$work/built-run.out" "$work/stripped-run.out" >/dev/null ||
  fail "the stripped programs behave otherwise than the built ones"

[ "$failures" -eq 0 ] || exit 1
echo "install: $(wc -l <"$work/expected") files, programs run, also stripped"
