#!/usr/bin/env bash
# Checks the DOS release zip: it holds exactly the two programs of the build,
# README.TXT and LICENSE.TXT, under 8.3 names at its top; both texts are DOS
# text (plain ASCII, every line ended by CR LF, at most 80 columns), the
# licence is LICENSE's, and README.TXT says what each program is, how to
# call it and what it needs.
#
#     check-release.sh ZIP BUILD-DIR SOURCE-DIR
set -uo pipefail
zip_file=$1
build=$2
source_dir=$3
status=0
fail() { echo "release: $*"; status=1; }

[ -f "$zip_file" ] || { echo "release: no $zip_file (is zip installed?)"; exit 1; }
names=$(unzip -Z1 "$zip_file" | sort | tr '\n' ' ')
[ "$names" = "LICENSE.TXT README.TXT TREVO.EXE VELMAR.EXE " ] || fail "holds $names"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip_file" -d "$work" || fail "does not unpack"
for exe in TREVO.EXE VELMAR.EXE; do
  cmp -s "$work/$exe" "$build/dos/$exe" || fail "$exe is not the build's"
  [ "$(head -c 2 "$work/$exe")" = MZ ] || fail "$exe is no DOS executable"
done

for name in README.TXT LICENSE.TXT; do
  text=$work/$name
  [ -s "$text" ] || fail "$name is empty"
  LC_ALL=C grep -q '[^[:print:][:space:]]' "$text" && fail "$name holds bytes that are not plain text"
  LC_ALL=C grep -q $'\t' "$text" && fail "$name holds tabs"
  # Every LF comes after a CR, every CR before an LF, and the last line ends.
  [ "$(tr -cd '\n' <"$text" | wc -c)" = "$(grep -c $'\r$' "$text")" ] || fail "$name has a line without CR LF"
  [ "$(tr -cd '\r' <"$text" | wc -c)" = "$(tr -cd '\n' <"$text" | wc -c)" ] || fail "$name has a CR without LF"
  [ "$(tail -c 2 "$text" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$name does not end with CR LF"
  long=$(tr -d '\r' <"$text" | awk 'length($0) > 80 { print NR }' | tr '\n' ' ')
  [ -z "$long" ] || fail "$name lines longer than 80 columns: $long"
done
tr -d '\r' <"$work/LICENSE.TXT" | cmp -s - "$source_dir/LICENSE" || fail "LICENSE.TXT is not LICENSE"
text=$work/README.TXT
grep -q '80386' "$text" || fail "README.TXT does not say which processor the programs need"
for program in TREVO VELMAR; do
  grep -q "^$program " "$text" || fail "README.TXT shows no call of $program"
  grep -q "^$program.EXE " "$text" || fail "README.TXT does not say what $program does"
done
[ $status = 0 ] && echo "release: $(wc -c <"$zip_file") bytes, $names- all as they should be"
exit $status
