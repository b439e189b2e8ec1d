#!/usr/bin/env bash
# The processor check at the entry of a real-mode program, read from its
# code, since DOSBox emulates no processor older than a 386: from the entry
# to the refusal's line every instruction is one an 8086 runs as a 386 does
# (no operand- or address-size prefix, no two-byte opcode, none of the
# instructions the 186 and later added), and the line is the refusal's.
#
#     check-cpu-check.sh PROGRAM.elf...
set -uo pipefail
status=0
fail() { echo "cpu check: $*"; status=1; }
line='This program requires an 80386 or later processor'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\r\n' "$line" >"$work/line"

for elf in "$@"; do
  name=${elf##*/}
  address() { nm "$elf" | awk -v s="$1" '$3 == s { print "0x" $1 }'; }
  entry=$(address real_entry)
  text=$(address real_cpu_line)
  text_end=$(address real_cpu_line_end)
  after=$(address real_cpu_386)
  if [ -z "$entry" ] || [ -z "$text" ] || [ -z "$text_end" ] || [ -z "$after" ]; then
    fail "$name: no processor check at its entry"
    continue
  fi
  [ $((text_end)) = $((after)) ] || fail "$name: something stands between the line and the 386's way on"
  # Each instruction as "bytes<TAB>mnemonic operands".
  objdump -d -m i8086 --start-address="$entry" --stop-address="$text" "$elf" |
    awk -F'\t' 'NF >= 3 && $1 ~ /^ *[0-9a-f]+:$/ { gsub(/ +$/, "", $2); print $2 "\t" $3 }' >"$work/code"
  [ -s "$work/code" ] || fail "$name: the check has no code"
  while IFS=$'\t' read -r bytes instruction; do
    case $bytes in
      66* | 67* | 0f*) fail "$name: \"$instruction\" ($bytes) is no 8086 instruction" ;;
    esac
    case $instruction in
      pusha* | popa* | bound* | enter* | leave* | ins* | outs* | "push   \$"* | imul* | shl* | shr* | sar* | \
        rol* | ror* | rcl* | rcr* | sal*)
        fail "$name: \"$instruction\" ($bytes) is no 8086 instruction" ;;
    esac
  done <"$work/code"
  objcopy -O binary --only-section=.text "$elf" "$work/text"
  tail -c +$((text + 1)) "$work/text" | head -c $((text_end - text)) >"$work/shown"
  cmp -s "$work/line" "$work/shown" || fail "$name: the refusal reads \"$(tr -d '\r\n' <"$work/shown")\""
done
[ $status = 0 ] && echo "cpu check: $# programs check for an 80386 first, in 8086 code"
exit $status
