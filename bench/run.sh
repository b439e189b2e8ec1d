#!/usr/bin/env bash
# Copies trees with TREVO /S and with cp -r, run after run in turn, and prints
# one table: the median time of each, their ratio, peak memory and system
# calls per file. VELMAR listing and changing one large directory is timed
# too. Every copy is compared with its source (diff -r) before it counts.
#
#   bench/run.sh [--tree LIST] [--scale F] [--runs N] [--bin DIR] [--work DIR] [--keep]
#
#   --tree LIST  comma-separated, out of: small (10,000 files of 1-8 KB in
#                100 directories), large (8 files of 64 MB), many (100,000
#                files of 1-8 KB in 1,000 directories), wide (20,000 files in
#                one directory, also the VELMAR rows and wide-half, 10,000
#                files in one directory); default all four
#   --scale F    multiplies every file count and the large files' size
#                (0.01: a hundredth); default 1
#   --runs N     timed runs of each command; the median counts; default 5
#   --bin DIR    where trevo and velmar are; default build/ of this tree
#   --work DIR   folder for the trees (it must be empty or missing); default
#                a new one under TMPDIR, removed at the end
#   --keep       leave the work folder in place
#
# The page cache is warm: each command runs once before its timed runs.
# Peak memory is the maximum resident set (wait4), system calls are counted
# in one more run under strace -c -f; neither run is timed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
trees=small,large,many,wide
scale=1
runs=5
bin="$here/../build"
work=""
keep=0

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed -e '/^set -euo/d' -e 's/^# \{0,1\}//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case "$1" in
    --tree) trees=${2:?}; shift 2 ;;
    --scale) scale=${2:?}; shift 2 ;;
    --runs) runs=${2:?}; shift 2 ;;
    --bin) bin=${2:?}; shift 2 ;;
    --work) work=${2:?}; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) usage ;;
    *) echo "bench: unknown argument '$1'" >&2; usage ;;
  esac
done

case "$runs" in ''|*[!0-9]*|0) echo "bench: --runs takes a number from 1" >&2; exit 2 ;; esac
awk -v s="$scale" 'BEGIN { exit !(s + 0 > 0) }' ||
  { echo "bench: --scale takes a number above 0" >&2; exit 2; }
for t in ${trees//,/ }; do
  case "$t" in small|large|many|wide) ;; *) echo "bench: unknown tree '$t'" >&2; exit 2 ;; esac
done
trevo=$(cd "$bin" && pwd)/trevo
velmar=$(cd "$bin" && pwd)/velmar
for p in "$trevo" "$velmar"; do
  [ -x "$p" ] || { echo "bench: $p is missing (build first)" >&2; exit 2; }
done
for tool in strace /usr/bin/time diff perl; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (tools/install-deps.sh)" >&2; exit 2; }
done

if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/bench.XXXXXX")
else
  mkdir -p "$work"
  [ -z "$(ls -A "$work")" ] || { echo "bench: $work is not empty" >&2; exit 2; }
fi
work=$(cd "$work" && pwd)
cleanup() { [ "$keep" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT

# ---- the trees ----------------------------------------------------------

scaled() {   # count scale -> max(1, round(count * scale))
  awk -v n="$1" -v s="$scale" 'BEGIN { v = int(n * s + 0.5); print (v < 1 ? 1 : v) }'
}

# files dirs folder: files of 1-8 KB spread over dirs directories (0: the
# folder itself), names valid in DOS as they stand so that diff -r compares
# the copy under the same names.
make_small_files() {
  perl -e '
    use strict;
    my ($files, $dirs, $top) = @ARGV;
    open(my $r, "<", "/dev/urandom") or die "urandom: $!";
    my $pool = "";
    read($r, $pool, 1 << 17) == 1 << 17 or die "urandom: short read";
    srand(10);
    my $per = $dirs ? int(($files + $dirs - 1) / $dirs) : $files;
    for (my $i = 0; $i < $files; $i++) {
      my $dir = $top;
      if ($dirs) {
        $dir = sprintf("%s/D%04d", $top, int($i / $per));
        mkdir($dir) if $i % $per == 0;
      }
      my $size = 1024 + int(rand(8192 - 1024 + 1));
      my $at = int(rand(length($pool) - $size));
      my $name = sprintf("%s/F%06d.DAT", $dir, $dirs ? $i % $per : $i);
      open(my $f, ">", $name) or die "$name: $!";
      print $f pack("N", $i), substr($pool, $at, $size - 4);
      close($f) or die "$name: $!";
    }' "$@"
}

make_tree() {   # name -> $work/name/SRC, prints the number of files
  local root="$work/$1" n
  mkdir -p "$root/SRC"
  case "$1" in
    small) n=$(scaled 10000); make_small_files "$n" "$(scaled 100)" "$root/SRC" ;;
    many) n=$(scaled 100000); make_small_files "$n" "$(scaled 1000)" "$root/SRC" ;;
    wide) n=$(scaled 20000); make_small_files "$n" 0 "$root/SRC" ;;
    wide-half) n=$(scaled 10000); make_small_files "$n" 0 "$root/SRC" ;;
    large)
      n=8
      local bytes
      bytes=$(awk -v s="$scale" 'BEGIN { v = int(67108864 * s); print (v < 1024 ? 1024 : v) }')
      for i in $(seq 0 $((n - 1))); do
        head -c "$bytes" /dev/urandom >"$root/SRC/BIG$i.DAT"
      done ;;
  esac
  echo "$n"
}

# ---- measuring ------------------------------------------------------------

# One timed run: seconds (microsecond clock) and peak memory in KB of the
# command, which must succeed; its output is thrown away.
timed() {   # out-var cmd...
  local -n result=$1
  shift
  local start end rss
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>"$work/stderr" ||
    { echo "bench: failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
  end=$EPOCHREALTIME
  rss=$(tail -n 1 "$work/rss")
  result="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }') $rss"
}

# System calls of one run (strace -c -f), or "-" where strace cannot trace.
syscalls() {   # cmd...
  if strace -c -f -o "$work/strace" "$@" >/dev/null 2>&1; then
    awk '$NF == "total" { print $4 }' "$work/strace" | tail -n 1
  else
    echo "-"
  fi
}

median() {   # numbers... -> median
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

same_tree() {   # source copy
  diff -r "$1" "$2" >"$work/diff" ||
    { echo "bench: the copy $2 differs from $1:" >&2; head -n 20 "$work/diff" >&2; exit 1; }
}

rows=()
declare -A seconds cp_seconds counts

row() {   # label files t_med rss calls [cp_med cp_rss cp_calls]
  rows+=("$*")
}

copy_bench() {   # tree files
  local tree=$1 files=$2 root="$work/$1" i t c
  local -a t_times=() t_rss=() c_times=() c_rss=()
  local trevo_cmd=(env -i PATH="$PATH" DOS_DRIVE_C="$root" "$trevo" 'C:\SRC' 'C:\OUT\' /S)
  local cp_cmd=(cp -r "$root/SRC" "$root/CP")
  for i in $(seq 0 "$runs"); do   # run 0 warms the cache and is not counted
    rm -rf "$root/OUT"
    timed t "${trevo_cmd[@]}"
    same_tree "$root/SRC" "$root/OUT"
    rm -rf "$root/CP"
    timed c "${cp_cmd[@]}"
    same_tree "$root/SRC" "$root/CP"
    [ "$i" = 0 ] && continue
    t_times+=("${t% *}"); t_rss+=("${t#* }")
    c_times+=("${c% *}"); c_rss+=("${c#* }")
  done
  rm -rf "$root/OUT" "$root/CP"
  local t_calls c_calls
  t_calls=$(syscalls "${trevo_cmd[@]}")
  same_tree "$root/SRC" "$root/OUT"
  c_calls=$(syscalls "${cp_cmd[@]}")
  rm -rf "$root/OUT" "$root/CP"
  local tm cm
  tm=$(median "${t_times[@]}")
  cm=$(median "${c_times[@]}")
  seconds[$tree]=$tm
  cp_seconds[$tree]=$cm
  counts[$tree]=$files
  row "$tree" "$files" "$tm" "$(median "${t_rss[@]}")" "$t_calls" \
      "$cm" "$(median "${c_rss[@]}")" "$c_calls"
}

velmar_bench() {   # files
  local files=$1 root="$work/wide" i v
  local base=(env -i PATH="$PATH" DOS_DRIVE_C="$root" "$velmar")
  local -a l_times=() l_rss=() s_times=() s_rss=()
  for i in $(seq 0 "$runs"); do
    timed v "${base[@]}" 'C:\SRC\*.*'
    [ "$i" = 0 ] || { l_times+=("${v% *}"); l_rss+=("${v#* }"); }
    # Alternately clear and set, so that every run changes every file.
    if [ $((i % 2)) = 0 ]; then timed v "${base[@]}" -A 'C:\SRC\*.*'
    else timed v "${base[@]}" +A 'C:\SRC\*.*'; fi
    [ "$i" = 0 ] || { s_times+=("${v% *}"); s_rss+=("${v#* }"); }
  done
  row "velmar-list" "$files" "$(median "${l_times[@]}")" "$(median "${l_rss[@]}")" \
      "$(syscalls "${base[@]}" 'C:\SRC\*.*')"
  row "velmar-change" "$files" "$(median "${s_times[@]}")" "$(median "${s_rss[@]}")" \
      "$(syscalls "${base[@]}" -A 'C:\SRC\*.*')"
}

# ---- the run ----------------------------------------------------------------

for t in ${trees//,/ }; do
  echo "bench: making the $t tree" >&2
  n=$(make_tree "$t")
  echo "bench: timing the $t tree ($n files, $runs runs)" >&2
  copy_bench "$t" "$n"
  if [ "$t" = wide ]; then
    velmar_bench "$n"
    # Half as many files in one directory, for how the time grows with them.
    echo "bench: making the wide-half tree" >&2
    n=$(make_tree wide-half)
    echo "bench: timing the wide-half tree ($n files, $runs runs)" >&2
    copy_bench wide-half "$n"
    rm -rf "$work/wide-half"
  fi
done

per_file() {   # calls files
  [ "$1" = "-" ] && { echo "-"; return; }
  awk -v c="$1" -v n="$2" 'BEGIN { printf "%.1f", c / n }'
}

printf '\n%-14s %8s %10s %10s %7s %9s %9s %10s %10s\n' \
  "tree" "files" "TREVO s" "cp -r s" "ratio" "TREVO MB" "cp MB" "calls/file" "cp calls/f"
for r in "${rows[@]}"; do
  read -r -a f <<<"$r"
  label=${f[0]} files=${f[1]} tm=${f[2]} trss=${f[3]} tcalls=${f[4]}
  if [ ${#f[@]} -gt 5 ]; then
    cm=${f[5]} crss=${f[6]} ccalls=${f[7]}
    printf '%-14s %8d %10.3f %10.3f %6.2fx %9.1f %9.1f %10s %10s\n' "$label" "$files" \
      "$tm" "$cm" "$(awk -v a="$tm" -v b="$cm" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
      "$(awk -v k="$trss" 'BEGIN { print k / 1024 }')" "$(awk -v k="$crss" 'BEGIN { print k / 1024 }')" \
      "$(per_file "$tcalls" "$files")" "$(per_file "$ccalls" "$files")"
  else
    printf '%-14s %8d %10.3f %10s %7s %9.1f %9s %10s %10s\n' "$label" "$files" "$tm" "-" "-" \
      "$(awk -v k="$trss" 'BEGIN { print k / 1024 }')" "-" "$(per_file "$tcalls" "$files")" "-"
  fi
done
# Linear means the time grows no faster than the number of files; cp -r's
# own growth on the same trees shows what the file system adds.
growth() {   # tree base
  [ -n "${seconds[$2]:-}" ] && [ -n "${seconds[$1]:-}" ] || return 0
  awk -v a="${seconds[$1]}" -v b="${seconds[$2]}" -v ca="${cp_seconds[$1]}" -v cb="${cp_seconds[$2]}" \
      -v n="${counts[$1]}" -v m="${counts[$2]}" -v t="$1" -v u="$2" \
    'BEGIN { printf "%s / %s: %.2fx the time for %.1fx the files (cp -r: %.2fx)\n", t, u, a / b, n / m, ca / cb }'
}
echo
growth many small
growth wide wide-half
