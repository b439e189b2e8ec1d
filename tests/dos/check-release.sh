#!/usr/bin/env bash
# Checks the DOS release zip: it holds exactly the two programs of the build
# and README.TXT, under 8.3 names at its top; README.TXT is DOS text (plain
# ASCII, every line ended by CR LF, at most 80 columns) and says what each
# program is and how to call it.
#
#     check-release.sh ZIP BUILD-DIR
set -uo pipefail
zip_file=$1
build=$2
status=0
fail() { echo "release: $*"; status=1; }

[ -f "$zip_file" ] || { echo "release: no $zip_file (is zip installed?)"; exit 1; }
names=$(unzip -Z1 "$zip_file" | sort | tr '\n' ' ')
[ "$names" = "README.TXT TREVO.EXE VELMAR.EXE " ] || fail "holds $names"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip_file" -d "$work" || fail "does not unpack"
for exe in TREVO.EXE VELMAR.EXE; do
  cmp -s "$work/$exe" "$build/dos/$exe" || fail "$exe is not the build's"
  [ "$(head -c 2 "$work/$exe")" = MZ ] || fail "$exe is no DOS executable"
done

text=$work/README.TXT
[ -s "$text" ] || fail "README.TXT is empty"
LC_ALL=C grep -q '[^[:print:][:space:]]' "$text" && fail "README.TXT holds bytes that are not plain text"
LC_ALL=C grep -q $'\t' "$text" && fail "README.TXT holds tabs"
# Every LF comes after a CR, every CR before an LF, and the last line ends.
[ "$(tr -cd '\n' <"$text" | wc -c)" = "$(grep -c $'\r$' "$text")" ] || fail "README.TXT has a line without CR LF"
[ "$(tr -cd '\r' <"$text" | wc -c)" = "$(tr -cd '\n' <"$text" | wc -c)" ] || fail "README.TXT has a CR without LF"
[ "$(tail -c 2 "$text" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "README.TXT does not end with CR LF"
long=$(tr -d '\r' <"$text" | awk 'length($0) > 80 { print NR }' | tr '\n' ' ')
[ -z "$long" ] || fail "README.TXT lines longer than 80 columns: $long"
for program in TREVO VELMAR; do
  grep -q "^$program " "$text" || fail "README.TXT shows no call of $program"
  grep -q "^$program.EXE " "$text" || fail "README.TXT does not say what $program does"
done
[ $status = 0 ] && echo "release: $(wc -c <"$zip_file") bytes, $names- all as they should be"
exit $status
