#!/usr/bin/env bash
# Fails when an #include of the host DOS runs back up its ladder, or when
# its headers include each other in a circle. The rooms stand in the order
# below, from the top: a file may include the headers of its own room and
# of the rooms below it, never of one above. The start-up, at the top,
# builds the host DOS from all of them; the services answer INT 21h; the
# attribute store serves them; the file system (paths, listings, the root
# and the DOS names, with what the run tells at its end) serves both; the
# process's own memory and breaks stand at the foot. host_common.h and
# host_bounded.h, beside the start-up, are every room's.
#
#   tests/host/ladder.sh [SOURCE_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
dir="${1:-$here}/platform/host"
rooms=(. svc attr fs proc)

rank_of() {   # the rank of a room folder, or nothing for one not in the list
  local i
  for i in "${!rooms[@]}"; do
    [ "${rooms[$i]}" = "$1" ] && { echo "$i"; return; }
  done
}

declare -A room_of   # header name -> its room
while IFS= read -r f; do
  rel=${f#"$dir"/}
  room=$(dirname "$rel")
  if [ -z "$(rank_of "$room")" ]; then
    echo "ladder: $rel lies in a folder the ladder does not name" >&2
    exit 1
  fi
  case $f in *.h) room_of[$(basename "$f")]=$room ;; esac
done < <(find "$dir" -name '*.cpp' -o -name '*.h' | sort)

failed=0
declare -A edges   # header -> the headers it includes, blank-separated
while IFS= read -r f; do
  rel=${f#"$dir"/}
  from=$(dirname "$rel")
  name=$(basename "$f")
  # A header reached by a path of folders would slip past the rooms' order.
  if grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/' "$f" >&2; then
    echo "ladder: $rel names a header by a path; every room's folder is on the include path" >&2
    failed=1
  fi
  for inc in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(host_[a-z_0-9]*\.h\)".*/\1/p' "$f"); do
    to=${room_of[$inc]:-}
    [ -z "$to" ] && continue   # not one of the host DOS's own
    case $inc in host_common.h | host_bounded.h) continue ;; esac
    if [ "$(rank_of "$to")" -lt "$(rank_of "$from")" ]; then
      echo "ladder: $rel includes $inc, which stands above it ($to)" >&2
      failed=1
    fi
    case $name in *.h) edges[$name]+="$inc " ;; esac
  done
done < <(find "$dir" -name '*.cpp' -o -name '*.h' | sort)

# A circle among the headers: a walk from each header that comes back to it.
declare -A state   # 1 on the walk, 2 done
visit() {
  local h=$1 next
  state[$h]=1
  for next in ${edges[$h]:-}; do
    if [ "${state[$next]:-0}" = 1 ]; then
      echo "ladder: $h and $next include each other, through a circle" >&2
      failed=1
    elif [ "${state[$next]:-0}" = 0 ]; then
      visit "$next"
    fi
  done
  state[$h]=2
}
for h in "${!room_of[@]}"; do
  [ "${state[$h]:-0}" = 0 ] && visit "$h"
done
exit "$failed"
