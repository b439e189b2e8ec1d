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
found=0
hits=$(mktemp)
trap 'rm -f "$hits"' EXIT
while IFS= read -r f; do
  name=$(basename "$f")
  [[ $name =~ $room ]] && continue
  if sed 's://.*$::' "$f" | grep -nE "(^|[^A-Za-z0-9_])(($calls)[[:space:]]*\(|SYS_($calls)\b|/proc/self/fd)" >"$hits"; then
    sed "s|^|$name:|" "$hits" >&2
    found=1
  fi
done < <(find "$dir" -name '*.cpp' -o -name '*.h' | sort)
if [ "$found" = 1 ]; then
  echo "only the root room (root.cpp) may hand a path or an entry name to the kernel" >&2
  exit 1
fi
