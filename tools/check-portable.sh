#!/usr/bin/env bash
# Compiles every portable source file for real mode, seeing only the
# compiler's freestanding headers and the project's own: a portable file that
# needs anything else fails here.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && px=$(pwd) && echo "$px")
cd "$top"
include=$(g++ -print-file-name=include)
status=0
count=0
for file in lib/*.cpp trevo/*.cpp velmar/*.cpp; do
  [ -e "$file" ] || continue
  count=$((count + 1))
  if ! g++ -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti \
      -fno-asynchronous-unwind-tables -nostdinc -isystem "$include" \
      -Wall -Wextra -Werror -std=c++17 \
      -Iplatform -Ilib -Itrevo -Ivelmar -c "$file" -o /dev/null; then
    echo "not portable: $file"
    status=1
  fi
done
echo "portability check: $count files, $([ $status = 0 ] && echo all portable || echo FAILED)"
exit $status
