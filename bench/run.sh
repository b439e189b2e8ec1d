#!/usr/bin/env bash
# Copies trees with TREVO /S and with three peers, cp -r, cp -a and rsync -a
# (the last two keep times, as TREVO does), run after run in turn, and prints
# two tables: TREVO's median time, its ratio to each peer, peak memory and
# system calls per file; then the peers' own figures. VELMAR listing and
# changing one large directory is timed too, and VELMAR listing one of long
# names, each of which needs an alias. Every copy is compared with its
# source (diff -r) before it counts.
#
#   bench/run.sh [--tree LIST] [--scale F] [--runs N] [--bin DIR] [--base DIR]
#                [--work DIR] [--keep] [--max-calls-per-file N]
#
#   --tree LIST  comma-separated, out of: small (10,000 files of 1-8 KB in
#                100 directories), large (8 files of 64 MB), many (100,000
#                files of 1-8 KB in 1,000 directories), wide (20,000 files in
#                one directory, also the VELMAR rows and wide-half, 10,000
#                files in one directory), long (20,000 empty files of long
#                names in one directory, listed by VELMAR only); default all
#                five
#   --scale F    multiplies every file count and the large files' size
#                (0.01: a hundredth); default 1
#   --runs N     timed runs of each command; the median counts; default 5
#   --bin DIR    where trevo and velmar are; default build/ of this tree
#   --base DIR   another build's trevo and velmar (an earlier commit's, say),
#                timed in the same rotation on the same trees, so that what
#                the machine does meanwhile falls on both alike; one more
#                table sets the two side by side
#   --work DIR   folder for the trees (it must be empty or missing); default
#                a new one under TMPDIR, removed at the end
#   --keep       leave the work folder in place
#   --max-calls-per-file N
#                fail (exit 1) when TREVO's system calls per file copied on
#                the small tree, which --tree must include, are above N
#
# The page cache is warm: each command runs once before its timed runs.
# Peak memory is the maximum resident set (wait4; for rsync, its largest
# process), system calls are counted in one more run under strace -c -f
# (every process of the command); neither run is timed. Where strace may not
# trace (ptrace refused, as in some sandboxes), the calls show as "-", and a
# run given --max-calls-per-file says that the figure was not checked and
# exits 77 once every copy has compared equal: the test command counts that
# as skipped, neither passed nor failed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
trees=small,large,many,wide,long
scale=1
runs=5
bin="$here/../build"
base_bin=""
work=""
keep=0
max_calls=""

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
    --base) base_bin=${2:?}; shift 2 ;;
    --work) work=${2:?}; shift 2 ;;
    --keep) keep=1; shift ;;
    --max-calls-per-file) max_calls=${2:?}; shift 2 ;;
    -h|--help) usage ;;
    *) echo "bench: unknown argument '$1'" >&2; usage ;;
  esac
done

case "$runs" in ''|*[!0-9]*|0) echo "bench: --runs takes a number from 1" >&2; exit 2 ;; esac
awk -v s="$scale" 'BEGIN { exit !(s + 0 > 0) }' ||
  { echo "bench: --scale takes a number above 0" >&2; exit 2; }
for t in ${trees//,/ }; do
  case "$t" in small|large|many|wide|long) ;; *) echo "bench: unknown tree '$t'" >&2; exit 2 ;; esac
done
if [ -n "$max_calls" ]; then
  awk -v n="$max_calls" 'BEGIN { exit !(n ~ /^[0-9]+(\.[0-9]+)?$/ && n + 0 > 0) }' ||
    { echo "bench: --max-calls-per-file takes a number above 0" >&2; exit 2; }
  case ",$trees," in *,small,*) ;;
    *) echo "bench: --max-calls-per-file checks the small tree, which --tree leaves out" >&2; exit 2 ;;
  esac
fi
trevo=$(cd "$bin" && pwd)/trevo
velmar=$(cd "$bin" && pwd)/velmar
base_trevo="" base_velmar=""
if [ -n "$base_bin" ]; then
  base_trevo=$(cd "$base_bin" && pwd)/trevo
  base_velmar=$(cd "$base_bin" && pwd)/velmar
  [ -x "$base_trevo" ] && [ -x "$base_velmar" ] ||
    { echo "bench: --base $base_bin holds no trevo and velmar" >&2; exit 2; }
fi
for p in "$trevo" "$velmar"; do
  [ -x "$p" ] || { echo "bench: $p is missing (build first)" >&2; exit 2; }
done
for tool in strace /usr/bin/time diff perl cp rsync; do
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

# Whether strace may trace here at all; where it may not, calls are "-".
strace_ok=1
if ! strace -f -c -o /dev/null true >/dev/null 2>"$work/strace-probe"; then
  strace_ok=0
  echo "bench: strace cannot trace here ($(head -n 1 "$work/strace-probe")), so no system calls are counted" >&2
fi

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
    long)
      # Names that begin alike, as a folder of a project's notes does.
      n=$(scaled 20000)
      perl -e 'for my $i (0 .. $ARGV[0] - 1) {
          my $name = sprintf("%s/Release note %05d of the project.txt", $ARGV[1], $i);
          open(my $f, ">", $name) or die "$name: $!"; close($f) }' "$n" "$root/SRC" ;;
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
  local start end kb
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>"$work/stderr" ||
    { echo "bench: failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
  end=$EPOCHREALTIME
  kb=$(tail -n 1 "$work/rss")
  result="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }') $kb"
}

# System calls of one run of the command, which must succeed (strace -c -f,
# every process), or "-" where strace cannot trace.
syscalls() {   # cmd...
  [ "$strace_ok" = 1 ] || { echo "-"; return; }
  strace -c -f -o "$work/strace" "$@" >/dev/null 2>"$work/stderr" ||
    { echo "bench: failed under strace: $*" >&2; cat "$work/stderr" >&2; exit 1; }
  awk '$NF == "total" { print $4 }' "$work/strace" | tail -n 1
}

median() {   # numbers... -> median
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

same_tree() {   # source copy
  diff -r "$1" "$2" >"$work/diff" ||
    { echo "bench: the copy $2 differs from $1:" >&2; head -n 20 "$work/diff" >&2; exit 1; }
}

# The copiers: TREVO and its peers, each with the folder its copy goes to.
progs=(trevo cpr cpa rsync)
peers=(cpr cpa rsync)
declare -A name=([trevo]=TREVO [cpr]="cp -r" [cpa]="cp -a" [rsync]="rsync -a" [base]=base)
declare -A dest=([trevo]=OUT [cpr]=CPR [cpa]=CPA [rsync]=RSYNC [base]=BASE)
[ -z "$base_bin" ] || progs+=(base)

copy_command() {   # out-array prog root
  local -n into=$1
  local root=$3
  case "$2" in
    trevo) into=(env -i PATH="$PATH" DOS_DRIVE_C="$root" "$trevo" 'C:\SRC' 'C:\OUT\' /S) ;;
    base) into=(env -i PATH="$PATH" DOS_DRIVE_C="$root" "$base_trevo" 'C:\SRC' 'C:\BASE\' /S) ;;
    cpr) into=(cp -r "$root/SRC" "$root/CPR") ;;
    cpa) into=(cp -a "$root/SRC" "$root/CPA") ;;
    rsync) into=(rsync -a "$root/SRC/" "$root/RSYNC/") ;;
  esac
}

# Per row ("tree/prog"): median seconds, median peak KB, system calls; per
# tree: its files. rows keeps the order of the table.
rows=()
declare -A secs kbs calls counts

copy_bench() {   # tree files
  local tree=$1 files=$2 root="$work/$1" i p r
  local -a cmd
  local -A run_s=() run_kb=()
  for i in $(seq 0 "$runs"); do   # run 0 warms the cache and is not counted
    for p in "${progs[@]}"; do
      copy_command cmd "$p" "$root"
      rm -rf "${root:?}/${dest[$p]}"
      timed r "${cmd[@]}"
      same_tree "$root/SRC" "$root/${dest[$p]}"
      rm -rf "${root:?}/${dest[$p]}"
      [ "$i" = 0 ] && continue
      run_s[$p]+=" ${r% *}"; run_kb[$p]+=" ${r#* }"
    done
  done
  for p in "${progs[@]}"; do
    copy_command cmd "$p" "$root"
    calls[$tree/$p]=$(syscalls "${cmd[@]}")
    [ "${calls[$tree/$p]}" = - ] || same_tree "$root/SRC" "$root/${dest[$p]}"
    rm -rf "${root:?}/${dest[$p]}"
    # shellcheck disable=SC2086  # the runs' figures, one word each
    secs[$tree/$p]=$(median ${run_s[$p]})
    # shellcheck disable=SC2086
    kbs[$tree/$p]=$(median ${run_kb[$p]})
  done
  counts[$tree]=$files
  rows+=("$tree")
}

velmar_bench() {   # files
  local files=$1 root="$work/wide" i v p
  local -A program=([trevo]="$velmar" [base]="$base_velmar")
  local -A l_times=() l_rss=() s_times=() s_rss=()
  local -a which=(trevo)
  [ -z "$base_bin" ] || which+=(base)
  for i in $(seq 0 "$runs"); do
    # Alternately clear and set, so that every run changes every file; a
    # second build first puts the bits back as the first found them.
    local change=-A undo=+A
    [ $((i % 2)) = 0 ] || { change=+A; undo=-A; }
    for p in "${which[@]}"; do
      local cmd=(env -i PATH="$PATH" DOS_DRIVE_C="$root" "${program[$p]}")
      timed v "${cmd[@]}" 'C:\SRC\*.*'
      [ "$i" = 0 ] || { l_times[$p]+=" ${v% *}"; l_rss[$p]+=" ${v#* }"; }
      [ "$p" = trevo ] || timed v "${cmd[@]}" "$undo" 'C:\SRC\*.*'
      timed v "${cmd[@]}" "$change" 'C:\SRC\*.*'
      [ "$i" = 0 ] || { s_times[$p]+=" ${v% *}"; s_rss[$p]+=" ${v#* }"; }
    done
  done
  for p in "${which[@]}"; do
    local cmd=(env -i PATH="$PATH" DOS_DRIVE_C="$root" "${program[$p]}")
    # shellcheck disable=SC2086  # the runs' figures, one word each
    secs[velmar-list/$p]=$(median ${l_times[$p]})
    # shellcheck disable=SC2086
    kbs[velmar-list/$p]=$(median ${l_rss[$p]})
    calls[velmar-list/$p]=$(syscalls "${cmd[@]}" 'C:\SRC\*.*')
    # shellcheck disable=SC2086
    secs[velmar-change/$p]=$(median ${s_times[$p]})
    # shellcheck disable=SC2086
    kbs[velmar-change/$p]=$(median ${s_rss[$p]})
    calls[velmar-change/$p]=$(syscalls "${cmd[@]}" -A 'C:\SRC\*.*')
  done
  counts[velmar-list]=$files
  counts[velmar-change]=$files
  rows+=(velmar-list velmar-change)
}

velmar_long_bench() {   # files
  local files=$1 root="$work/long" i v
  local base=(env -i PATH="$PATH" DOS_DRIVE_C="$root" "$velmar")
  local -a times=() rss=()
  for i in $(seq 0 "$runs"); do
    timed v "${base[@]}" 'C:\SRC\*.*'
    [ "$i" = 0 ] || { times+=("${v% *}"); rss+=("${v#* }"); }
  done
  secs[velmar-long/trevo]=$(median "${times[@]}")
  kbs[velmar-long/trevo]=$(median "${rss[@]}")
  calls[velmar-long/trevo]=$(syscalls "${base[@]}" 'C:\SRC\*.*')
  counts[velmar-long]=$files
  rows+=(velmar-long)
}

# ---- the run ----------------------------------------------------------------

for t in ${trees//,/ }; do
  echo "bench: making the $t tree" >&2
  n=$(make_tree "$t")
  echo "bench: timing the $t tree ($n files, $runs runs)" >&2
  if [ "$t" = long ]; then
    velmar_long_bench "$n"
    continue
  fi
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

# ---- the tables -------------------------------------------------------------

per_file() {   # calls files
  [ "$1" = "-" ] && { echo "-"; return; }
  awk -v c="$1" -v n="$2" 'BEGIN { printf "%.1f", c / n }'
}
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
ratio() {   # row prog -> TREVO's seconds over prog's, or "-"
  [ -n "${secs[$1/$2]:-}" ] || { echo "-"; return; }
  awk -v a="${secs[$1/trevo]}" -v b="${secs[$1/$2]}" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }'
}

# TREVO (and VELMAR), with its time as a multiple of each peer's.
printf '\n%-14s %8s %9s %8s %8s %9s %9s %10s\n' \
  "tree" "files" "TREVO s" "/cp -r" "/cp -a" "/rsync -a" "TREVO MB" "calls/file"
for r in "${rows[@]}"; do
  printf '%-14s %8d %9.3f %8s %8s %9s %9s %10s\n' "$r" "${counts[$r]}" "${secs[$r/trevo]}" \
    "$(ratio "$r" cpr)" "$(ratio "$r" cpa)" "$(ratio "$r" rsync)" \
    "$(mb "${kbs[$r/trevo]}")" "$(per_file "${calls[$r/trevo]}" "${counts[$r]}")"
done

# The peers' own figures, on the same trees.
printf '\n%-14s' ""
for p in "${peers[@]}"; do
  printf '  %s' "$(awk -v t=" ${name[$p]} " 'BEGIN { w = 24 - length(t); l = int(w / 2)
    s = ""; for (i = 0; i < l; i++) s = s "-"; s = s t; for (i = 0; i < w - l; i++) s = s "-"; print s }')"
done
printf '\n%-14s' "tree"
for p in "${peers[@]}"; do printf '  %9s %6s %7s' "s" "MB" "calls/f"; done
printf '\n'
for r in "${rows[@]}"; do
  [ -n "${secs[$r/cpr]:-}" ] || continue
  printf '%-14s' "$r"
  for p in "${peers[@]}"; do
    printf '  %9.3f %6s %7s' "${secs[$r/$p]}" "$(mb "${kbs[$r/$p]}")" \
      "$(per_file "${calls[$r/$p]}" "${counts[$r]}")"
  done
  printf '\n'
done

# The base build beside this one: times, the ratio of the two, each one's
# ratio to cp -a, and each one's system calls per file.
if [ -n "$base_bin" ]; then
  printf '\n%-14s %9s %9s %8s %9s %9s %10s %10s\n' \
    "tree" "TREVO s" "base s" "/base" "/cp -a" "base/cp-a" "calls/file" "base calls"
  for r in "${rows[@]}"; do
    base_ratio=$(awk -v a="${secs[$r/base]}" -v b="${secs[$r/cpa]:-0}" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }')
    printf '%-14s %9.3f %9.3f %8s %9s %9s %10s %10s\n' "$r" "${secs[$r/trevo]}" "${secs[$r/base]}" \
      "$(ratio "$r" base)" "$(ratio "$r" cpa)" "$base_ratio" \
      "$(per_file "${calls[$r/trevo]}" "${counts[$r]}")" "$(per_file "${calls[$r/base]}" "${counts[$r]}")"
  done
fi

# Linear means the time grows no faster than the number of files; the peers'
# own growth on the same trees shows what the file system adds.
growth() {   # tree base
  [ -n "${secs[$2/trevo]:-}" ] && [ -n "${secs[$1/trevo]:-}" ] || return 0
  local p peer=""
  for p in "${peers[@]}"; do
    peer+="$(awk -v a="${secs[$1/$p]}" -v b="${secs[$2/$p]}" -v t="${name[$p]}" \
      'BEGIN { printf "%s%s %.2fx", (t == "cp -r" ? "" : ", "), t, a / b }')"
  done
  awk -v a="${secs[$1/trevo]}" -v b="${secs[$2/trevo]}" -v n="${counts[$1]}" -v m="${counts[$2]}" \
      -v t="$1" -v u="$2" -v peer="$peer" \
    'BEGIN { printf "%s / %s: %.2fx the time for %.1fx the files (%s)\n", t, u, a / b, n / m, peer }'
}
echo
growth many small
growth wide wide-half

# ---- the one figure that is checked -----------------------------------------

if [ -n "$max_calls" ]; then
  c=${calls[small/trevo]}
  if [ "$c" = - ]; then
    echo "bench: TREVO's system calls per file on the small tree not checked (--max-calls-per-file $max_calls): strace cannot trace here" >&2
    exit 77
  fi
  per=$(awk -v c="$c" -v n="${counts[small]}" 'BEGIN { printf "%.2f", c / n }')
  if awk -v c="$c" -v n="${counts[small]}" -v m="$max_calls" 'BEGIN { exit !(c / n > m) }'; then
    echo "bench: TREVO's system calls per file on the small tree are $per, above --max-calls-per-file $max_calls" >&2
    exit 1
  fi
  echo "bench: TREVO's system calls per file on the small tree are $per, at most $max_calls" >&2
fi
