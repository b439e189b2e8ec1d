#!/usr/bin/env bash
# Fails, one at a time, every system call that a TREVO /S copy and a VELMAR
# change make, with each error that call can give, and checks what each run
# leaves behind.
#   run-faults.sh TREVO VELMAR [SAMPLE]
# SAMPLE: fail only every SAMPLE-th call number of each system call (default
# 1: every one). FAULT_JOBS: runs at a time (default 2). FAULT_KEEP=1 keeps
# the scratch folder. FAULT_ONLY="trevo write 3 EIO" makes that one run
# alone and keeps its tree.
#
# The copy: C:\SRC holds a file larger than the staging memory (so it is
# staged as several records), a read-only and a hidden file, nested
# subdirectories and an empty one; C:\OUT holds an older A.TXT, which the
# copy replaces; C:\OTHER stands beside them. After each run:
#   - the source tree is as it was (names, types, sizes, modes, times,
#     contents, attributes);
#   - every entry of C:\OUT is a directory of the source, a complete copy of
#     its source file, or the older A.TXT as it was;
#   - everything else on the drive, and the folder above it, is as it was;
#   - exit code 0 only when every file was copied.
# The change: VELMAR +R +H -A C:\V\*.* on a plain, a read-only and a system
# file. After each run every file has either its old attributes or all the
# new ones, and its contents; everything else is as it was.
#
# Prints one line per failure (the call, its number, the error, what was
# wrong, and a command that repeats it), then the summary line.
set -uo pipefail
trevo=$(realpath "$1") velmar=$(realpath "$2") sample=${3:-1}
jobs=${FAULT_JOBS:-2}
command -v strace >/dev/null || { echo "strace is not installed" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/faults-XXXXXX")
[ "${FAULT_KEEP:-0}" = 1 ] || trap 'rm -rf "$scratch"' EXIT

# The errors each system call can give where these programs meet it. The
# loader's and the C library's own calls get theirs too: a failure there
# must end the run before anything is touched. A read of an extended
# attribute gets only real failures: "no such value" (ENODATA), "no values
# here" (EOPNOTSUPP) and "too large" (ERANGE, which counts as no value)
# describe another file rather than a failed call. So do "no such name"
# (ENOENT) and "too many links" (ELOOP) for a lookup or a directory read:
# the host DOS takes them for a name that has gone, or a link that leads
# round, which is a different tree, not a failed read of this one. A lookup
# beneath a root that the kernel refuses (EXDEV) or asks to repeat (EAGAIN)
# goes the checked way, or again.
declare -A ERRORS=(
  [openat]="EACCES EIO EMFILE ENFILE ENOSPC EDQUOT EROFS ENOMEM EINTR"
  [openat2]="EACCES EIO EMFILE ENFILE ENOSPC EDQUOT EROFS ENOMEM EINTR EXDEV EAGAIN"
  [read]="EIO EINTR"
  [pread64]="EIO"
  [write]="EIO ENOSPC EDQUOT EFBIG EINTR"
  [close]="EIO EINTR"
  [newfstatat]="EACCES EIO ENOMEM EOVERFLOW"
  [fstat]="EIO ENOMEM EOVERFLOW"
  [statx]="EACCES EIO ENOMEM"
  [getdents64]="EIO"
  [getxattr]="EIO EACCES ENOMEM"
  [fgetxattr]="EIO ENOMEM"
  [lgetxattr]="EIO EACCES ENOMEM"
  [setxattr]="ENOSPC EDQUOT EOPNOTSUPP EIO EACCES EPERM"
  [fsetxattr]="ENOSPC EDQUOT EOPNOTSUPP EIO EPERM"
  [mkdir]="EACCES ENOSPC EDQUOT EIO EROFS EEXIST"
  [mkdirat]="EACCES ENOSPC EDQUOT EIO EROFS EEXIST"
  [rmdir]="EACCES EBUSY ENOTEMPTY EIO EROFS"
  [unlink]="EACCES EBUSY EIO EPERM EROFS"
  [unlinkat]="EACCES EBUSY ENOTEMPTY EIO EPERM EROFS"
  [rename]="EACCES ENOSPC EDQUOT EIO EXDEV"
  [renameat]="EACCES ENOSPC EDQUOT EIO"
  [renameat2]="EACCES ENOSPC EDQUOT EIO EINVAL"
  [linkat]="ENOSPC EDQUOT EIO EMLINK ENOENT EPERM"
  [fchown]="EPERM EIO"
  [utimensat]="EACCES EPERM EIO EROFS"
  [chmod]="EPERM EIO EROFS"
  [fchmod]="EPERM EIO EROFS"
  [ftruncate]="EIO EFBIG EPERM"
  [lseek]="EINVAL EOVERFLOW"
  [fcntl]="EBADF EINVAL"
  [ioctl]="ENOTTY EIO"
  [readlink]="EINVAL ENOENT EACCES"
  [getcwd]="ENOENT ERANGE EACCES"
  [access]="ENOENT EACCES"
  [fstatfs]="EIO ENOSYS"
  [mmap]="ENOMEM"
  [munmap]="EINVAL"
  [mprotect]="ENOMEM EACCES"
  [brk]="ENOMEM"
  [getrandom]="EAGAIN ENOSYS"
  [rseq]="ENOSYS"
  [prlimit64]="EPERM"
  [set_robust_list]="ENOSYS"
  [set_tid_address]="ENOSYS"
  [arch_prctl]="EINVAL"
  [rt_sigaction]="EINVAL"
  [rt_sigprocmask]="EINVAL"
)
# Calls that cannot fail or whose failure is not the program's to meet.
SKIP=" execve exit_group exit umask "

# ---- the trees ------------------------------------------------------------

# The drive before every run: made once, copied for each run.
make_template() {
  local c=$scratch/template/C
  mkdir -p "$c/SRC/SUB/DEEP" "$c/SRC/EMPTY" "$c/OUT" "$c/OTHER" "$c/V"
  printf 'alpha\n' >"$c/SRC/A.TXT"
  head -c 100000 /dev/urandom >"$c/SRC/BIG.DAT"
  printf 'read only\n' >"$c/SRC/RO.TXT"
  printf 'hidden\n' >"$c/SRC/HID.TXT"
  printf 'b\n' >"$c/SRC/SUB/B.TXT"
  printf 'c\n' >"$c/SRC/SUB/DEEP/C.TXT"
  printf 'old target\n' >"$c/OUT/A.TXT"
  printf 'keep\n' >"$c/OTHER/KEEP.TXT"
  printf 'plain\n' >"$c/V/PLAIN.TXT"
  printf 'ro\n' >"$c/V/RO.TXT"
  printf 'sys\n' >"$c/V/SYS.TXT"
  (
    export DOS_DRIVE_C=$c
    "$velmar" +R 'C:\SRC\RO.TXT' && "$velmar" +H 'C:\SRC\HID.TXT' &&
      "$velmar" +R 'C:\V\RO.TXT' && "$velmar" +S -A 'C:\V\SYS.TXT'
  ) >/dev/null || { echo "cannot set up the attributes" >&2; exit 2; }
  touch -d '2020-01-02 03:04:06' "$c"/SRC/*.* "$c"/SRC/SUB/*.* "$c"/SRC/SUB/DEEP/*.* \
    "$c"/OUT/*.* "$c"/OTHER/*.* "$c"/V/*.*
}

# Everything about the entries of a folder that a run could change, one
# line each, sorted: path, type, mode, size, time, contents.
tree_state() {
  (cd "$1" && find . -mindepth 1 -printf '%p %y %m %s %T@\n' | sort &&
     find . -type f -exec sha256sum {} + | sort -k2)
}

# The attributes as the programs see them: a listing of each folder.
attributes() {
  local c=$1
  shift
  (export DOS_DRIVE_C=$c DOS_VERSION=6.22
   for dir in "$@"; do "$velmar" /[ "C:\\$dir\\*.*" 2>&1; done)
}

source_dirs=(SRC SRC\\SUB SRC\\SUB\\DEEP SRC\\EMPTY)

# ---- the runs -------------------------------------------------------------

# The programs' command lines: TREVO's copy with the staging memory smaller
# than BIG.DAT, and VELMAR's change.
run_program() {   # which drive [strace options...]
  local which=$1 c=$2
  shift 2
  if [ "$which" = trevo ]; then
    DOS_DRIVE_C=$c DOS_MEMORY=40K timeout 20 "$@" "$trevo" 'C:\SRC' 'C:\OUT' /S /Y \
      </dev/null >/dev/null 2>&1
  else
    DOS_DRIVE_C=$c timeout 20 "$@" "$velmar" +R +H -A 'C:\V\*.*' </dev/null >/dev/null 2>&1
  fi
}

# The state after an undisturbed run of each program, to compare with.
record_expectations() {
  local t=$scratch/template
  tree_state "$t/C/SRC" >"$scratch/src.state"
  (cd "$t/C" && find . -mindepth 1 -not -path './SRC*' -not -path './OUT*' -printf '%p %y %m %s %T@\n' | sort &&
     find . -type f -not -path './SRC/*' -not -path './OUT/*' -exec sha256sum {} + | sort -k2) \
    >"$scratch/outside-trevo.state"
  attributes "$t/C" "${source_dirs[@]}" OTHER >"$scratch/src.attributes"
  (cd "$t/C" && find . -mindepth 1 -not -path './V/*' -printf '%p %y %m %s %T@\n' | sort &&
     find . -type f -not -path './V/*' -exec sha256sum {} + | sort -k2) >"$scratch/outside-velmar.state"
  (cd "$t/C/V" && sha256sum ./*) >"$scratch/v.contents"
  attributes "$t/C" V >"$scratch/v.before"
  local r=$scratch/expect
  cp -a "$t" "$r"
  run_program velmar "$r/C" || { echo "VELMAR's change fails without a fault" >&2; exit 2; }
  attributes "$r/C" V >"$scratch/v.after"
  run_program trevo "$r/C" || { echo "TREVO's copy fails without a fault" >&2; exit 2; }
  # The files the copy selects (the hidden one is not among them).
  (cd "$r/C/OUT" && find . -type f | sort) >"$scratch/selected"
  rm -rf "$r"
}

# What is wrong after a TREVO run, one problem a line; nothing when all is
# well.
check_trevo() {   # drive exit-code
  local c=$1 status=$2
  tree_state "$c/SRC" | cmp -s - "$scratch/src.state" || echo "the source tree changed"
  attributes "$c" "${source_dirs[@]}" OTHER | cmp -s - "$scratch/src.attributes" ||
    echo "attributes of the source or beside it changed"
  (cd "$c" && find . -mindepth 1 -not -path './SRC*' -not -path './OUT*' -printf '%p %y %m %s %T@\n' | sort &&
     find . -type f -not -path './SRC/*' -not -path './OUT/*' -exec sha256sum {} + | sort -k2) |
    cmp -s - "$scratch/outside-trevo.state" || echo "something outside C:\\SRC and C:\\OUT changed"
  [ "$(ls -A "$(dirname "$c")")" = C ] || echo "something appeared beside the drive"
  local entry
  while IFS= read -r -d '' entry; do
    local rel=${entry#"$c/OUT/"} source=$c/SRC/${entry#"$c/OUT/"}
    if [ -d "$entry" ] && [ ! -L "$entry" ]; then
      [ -d "$source" ] || echo "OUT/$rel is a directory the source does not have"
    elif [ -f "$entry" ] && [ ! -L "$entry" ]; then
      if [ -f "$source" ] && cmp -s "$entry" "$source"; then
        :
      elif [ "$rel" = A.TXT ] && cmp -s "$entry" "$scratch/template/C/OUT/A.TXT"; then
        :
      elif [ -f "$source" ]; then
        echo "OUT/$rel is neither its source nor what was there ($(stat -c %s "$entry") of $(stat -c %s "$source") bytes)"
      else
        echo "OUT/$rel has no source"
      fi
    else
      echo "OUT/$rel is neither a file nor a directory"
    fi
  done < <(find "$c/OUT" -mindepth 1 -print0)
  if [ "$status" = 0 ]; then
    local file missing=0
    while read -r file; do
      cmp -s "$c/OUT/$file" "$c/SRC/$file" || missing=$((missing + 1))
    done <"$scratch/selected"
    [ "$missing" = 0 ] ||
      echo "exit code 0 with $missing of $(wc -l <"$scratch/selected") selected files not copied"
  fi
}

check_velmar() {   # drive exit-code
  local c=$1
  (cd "$c" && find . -mindepth 1 -not -path './V/*' -printf '%p %y %m %s %T@\n' | sort &&
     find . -type f -not -path './V/*' -exec sha256sum {} + | sort -k2) |
    cmp -s - "$scratch/outside-velmar.state" || echo "something outside C:\\V\\*.* changed"
  (cd "$c/V" && sha256sum ./*) | cmp -s - "$scratch/v.contents" || echo "the contents of C:\\V changed"
  local line before after
  while IFS= read -r line; do
    local path=${line:13}
    before=$(grep -F -- "$path" "$scratch/v.before")
    after=$(grep -F -- "$path" "$scratch/v.after")
    [ "$line" = "$before" ] || [ "$line" = "$after" ] ||
      echo "$path is half changed: \"$line\" (before \"$before\", after \"$after\")"
  done < <(attributes "$c" V)
  [ "$(attributes "$c" V | wc -l)" = "$(wc -l <"$scratch/v.before")" ] || echo "files of C:\\V vanished"
}

# The calls of an undisturbed run, as "name count" lines.
count_calls() {   # program
  local r=$scratch/count-$1
  cp -a "$scratch/template" "$r"
  run_program "$1" "$r/C" strace -f -qq -c -U name,calls -o "$r.calls"
  rm -rf "$r"
  awk 'NR > 2 && $2 ~ /^[0-9]+$/ && $1 != "total" { print $1, $2 }' "$r.calls"
}

# One run with one call failed; prints "injected" or "missed", then the
# problems.
one_run() {   # program call number error
  local program=$1 call=$2 n=$3 err=$4
  local r=$scratch/run-$BASHPID
  rm -rf "$r"
  cp -a "$scratch/template" "$r"
  local status=0
  run_program "$program" "$r/C" strace -f -qq -o "$r.trace" -e trace="$call" \
    -e inject="$call:error=$err:when=$n" || status=$?
  if [ ! -f "$r.trace" ]; then
    echo missed
    echo "strace did not start the program"
  elif grep -q INJECTED "$r.trace"; then
    echo injected
  else
    echo missed
  fi
  [ "$status" = 124 ] && echo "the run did not end within 20 seconds"
  "check_$program" "$r/C" "$status"
  rm -rf "$r" "$r.trace"
}

# One job: "program call number error" lines in, one result line each out:
# "injected|missed <tab> program call number error <tab> problems".
run_jobs() {
  local program call n err result
  while read -r program call n err; do
    result=$(one_run "$program" "$call" "$n" "$err")
    printf '%s\t%s %s %s %s\t%s\n' "${result%%$'\n'*}" "$program" "$call" "$n" "$err" \
      "$(printf '%s' "$result" | tail -n +2 | paste -sd ';' -)"
  done
}

# Every error name must be one strace knows: a refused one would start no
# run at all and pass every check.
for call in "${!ERRORS[@]}"; do
  for err in ${ERRORS[$call]}; do
    strace -qq -o /dev/null -e trace=read -e inject="read:error=$err:when=1000" true 2>/dev/null ||
      { echo "strace does not know the error $err" >&2; exit 2; }
  done
done

make_template
record_expectations
: >"$scratch/work"
for program in trevo velmar; do
  while read -r call count; do
    case "$SKIP" in *" $call "*) continue ;; esac
    errors=${ERRORS[$call]:-EIO}
    for ((n = 1; n <= count; n += sample)); do
      for err in $errors; do
        echo "$program $call $n $err" >>"$scratch/work"
      done
    done
  done < <(count_calls "$program")
done

if [ -n "${FAULT_ONLY:-}" ]; then
  # One run; the tree and the trace of the failed call stay.
  trap - EXIT
  read -r program call n err <<<"$FAULT_ONLY"
  r=$scratch/run status=0
  cp -a "$scratch/template" "$r"
  run_program "$program" "$r/C" strace -f -qq -o "$r.trace" -e trace="$call" \
    -e inject="$call:error=$err:when=$n" || status=$?
  echo "exit code $status; the drive after the run: $r/C; the failed call: $r.trace"
  problems=$("check_$program" "$r/C" "$status")
  [ -z "$problems" ] || { echo "$problems"; exit 1; }
  exit 0
fi

start=$SECONDS
split -n "r/$jobs" "$scratch/work" "$scratch/part-"
for part in "$scratch"/part-*; do
  run_jobs <"$part" >"$part.out" &
done
wait
cat "$scratch"/part-*.out >"$scratch/results"

runs=$(wc -l <"$scratch/results")
failed_calls=$(grep -c '^injected' "$scratch/results")
failures=$(awk -F'\t' '$3 != ""' "$scratch/results" | wc -l)
awk -F'\t' -v cmd="$0 $trevo $velmar" '$3 != "" {
  split($2, w, " ")
  printf "FAIL %s: %s call %s fails with %s: %s\n", w[1], w[2], w[3], w[4], $3
  printf "  repeat: FAULT_ONLY=\"%s %s %s %s\" %s\n", w[1], w[2], w[3], w[4], cmd
}' "$scratch/results"
echo "fault injection: $runs runs, $failed_calls calls failed, $failures failures ($((SECONDS - start)) s$([ "$sample" = 1 ] || echo ", every ${sample}th call"))"
[ "$failures" = 0 ]
