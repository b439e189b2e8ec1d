#!/usr/bin/env bash
# The man pages: mandoc's lint reports nothing, man formats them without a
# warning, and the page a reader sees is plain ASCII within 80 columns, so
# that every DOS name, message and example stands there byte for byte as
# the programs print it. Each page shows its program's banner as the built
# program prints it, and has an entry for every switch of its usage text.
#
#   check-man-pages.sh MAN_DIR BUILD_DIR
set -euo pipefail
man_dir=$1
build=$2
. "$(dirname "$0")/lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() {
  MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$1"
}

for page in trevo velmar; do
  source=$man_dir/$page.1
  program=$build/$page

  if ! mandoc -Tlint "$source" >"$work/lint" 2>&1 || [ -s "$work/lint" ]; then
    fail "$page.1: mandoc -Tlint reports:"
    cat "$work/lint" >&2
  fi

  if ! render "$source" >"$work/$page.txt" 2>"$work/warnings" || [ -s "$work/warnings" ]; then
    fail "$page.1: man -l warns:"
    cat "$work/warnings" >&2
  fi
  # The list bullet is the only character beyond ASCII a page may show.
  sed 's/\xe2\x80\xa2/*/g' "$work/$page.txt" >"$work/$page.ascii"
  if LC_ALL=C grep -n '[^ -~]' "$work/$page.ascii" >"$work/odd"; then
    fail "$page.1: characters beyond ASCII (an unescaped - ' \` ~ ^ or a hyphenation):"
    cat "$work/odd" >&2
  fi
  if awk 'length > 80 { print FILENAME ":" FNR ": " $0; bad = 1 } END { exit !bad }' \
       "$work/$page.ascii" >"$work/wide"; then
    fail "$page.1: lines wider than 80 columns:"
    cat "$work/wide" >&2
  fi

  # The banner, without its line ends, as the program prints it.
  "$program" </dev/null >"$work/$page.plain" 2>/dev/null || true   # usage: exit 130 or 1
  head -n 2 "$work/$page.plain" | tr -d '\r' >"$work/banner"
  while IFS= read -r line; do
    grep -qF -- "$line" "$work/$page.txt" || fail "$page.1 lacks the banner line \"$line\""
  done <"$work/banner"

  "$program" '/?' </dev/null 2>/dev/null | tr -d '\r' >"$work/$page.usage" || true
  [ -s "$work/$page.usage" ] || fail "$page printed no usage text"
done

# The entries of a page: its lines that begin at the tag column.
entries() {
  grep -E '^ {7}[-+/]' "$work/$1.txt" | sed 's/^ *//' || true
}
has_entry() {   # page, switch: an entry begins with the switch
  entries "$1" | awk -v s="$2" 'index($0, s) == 1 { found = 1 } END { exit !found }'
}

# TREVO: every switch of the usage text, and /Y, /-Y and /? that it leaves
# out.
for switch in $(sed -n 's|^\t\(/[A-Z]\).*|\1|p' "$work/trevo.usage") /Y /-Y /?; do
  has_entry trevo "$switch" || fail "trevo.1 has no entry for $switch"
done
[ "$(sed -n 's|^\t\(/[A-Z]\).*|\1|p' "$work/trevo.usage" | wc -l)" -ge 8 ] ||
  fail "trevo's usage text lists fewer switches than expected"

# VELMAR: + and - of every attribute letter of the usage text, and its
# slash switches.
letters=$(sed -n 's|^\t\([A-Z]\)\t.*|\1|p' "$work/velmar.usage")
[ "$(printf '%s\n' $letters | wc -l)" -ge 5 ] ||
  fail "velmar's usage text lists fewer attribute letters than expected"
for letter in $letters; do
  for sign in + -; do
    entries velmar | grep -qF -- "$sign$letter" || fail "velmar.1 has no entry for $sign$letter"
  done
done
for switch in '/[' /S '/?' /H; do
  entries velmar | grep -qF -- "$switch" || fail "velmar.1 has no entry for $switch"
done

[ "$failures" -eq 0 ] || exit 1
echo "man pages: clean"
