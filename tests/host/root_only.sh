#!/usr/bin/env bash
# Fails when a source of the host DOS other than the root room hands a path
# or an entry name to the kernel: containment holds only while every such
# call goes beneath a drive's root in that one place.
#
#   tests/host/root_only.sh [SOURCE_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
dir="${1:-$here}/platform/host"
room='^(root\.cpp|host_root\.h)$'
# The calls that take a path or a name in a directory, and the way to a
# descriptor's path on /proc (what open and chmod would be handed).
calls='openat|openat2|fstatat|newfstatat|mkdirat|mknodat|unlinkat|renameat|renameat2|linkat|symlinkat'
calls+='|readlink|readlinkat|fchmodat|fchmodat2|chmod|faccessat|utimensat'
calls+='|getxattr|setxattr|removexattr|listxattr|lgetxattr|lsetxattr|lremovexattr|llistxattr'
calls+='|getxattrat|setxattrat|removexattrat|listxattrat|host_fd_path'
calls+='|open|open64|openat64|creat|statx|stat|lstat|access|faccessat|faccessat2|mkdir|rmdir|unlink|rename'
calls+='|truncate|opendir|fopen|name_to_handle_at|utimes|futimesat|utime|link|symlink|mknod|mkfifo|chown|lchown|fchownat'
# Host paths that are no DOS path and lie outside every drive, each named
# by its file and its call, and why it may be opened by its text.
allowed=(
  'cli\.cpp:.*(stat|access)\(folder'                      # a drive setting, checked before the start
  'paths\.cpp:.*fopen\("/proc/self/mountinfo"'            # the mount table, to tell nested drives apart
  'paths\.cpp:.*statx\(g_drives\[d\]\.root_fd, "", AT_EMPTY_PATH'   # by the root's descriptor
  'paths\.cpp:.*stat\("\."'                              # the working directory at the start
  'whole\.cpp:.*(open\(path, O_RDONLY|"/proc/%d/stat"|"/proc/sys/kernel/random/boot_id")'   # whose run left a temporary
  'start\.cpp:.*open\("/dev/null"'                        # what stands in for a closed standard descriptor
  'attributes\.cpp:.*open\(path, O_PATH'                  # a host path a tool hands the attribute reader
)
found=0
hits=$(mktemp)
trap 'rm -f "$hits"' EXIT
while IFS= read -r f; do
  name=$(basename "$f")
  [[ $name =~ $room ]] && continue
  if sed 's://.*$::' "$f" | grep -nE "(^|[^A-Za-z0-9_])(($calls)[[:space:]]*\(|(SYS|__NR)_($calls)\b|/proc/)" >"$hits"; then
    while IFS= read -r hit; do
      line="$name:${hit#*:}"
      ok=0
      for a in "${allowed[@]}"; do
        [[ $line =~ $a ]] && ok=1 && break
      done
      [ "$ok" = 0 ] && echo "$name:$hit" >&2 && found=1
    done <"$hits"
  fi
done < <(find "$dir" -name '*.cpp' -o -name '*.h' | sort)
if [ "$found" = 1 ]; then
  echo "only the root room (root.cpp) may hand a path or an entry name to the kernel" >&2
  exit 1
fi
