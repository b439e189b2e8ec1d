#!/usr/bin/env bash
# Compiles every portable source file for real mode, seeing only the
# compiler's freestanding headers and the project's own: a portable file that
# needs anything else fails here. Then links each program with the real-mode
# backend and nothing else, so that a call to anything that neither the
# portable code nor the backend defines fails here too (the sizes of the real
# executables are the build's business, platform/dos/dos.cmake).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && px=$(pwd) && echo "$px")
cd "$top"
include=$(g++ -print-file-name=include)
objects=$(mktemp -d)
trap 'rm -rf "$objects"' EXIT
status=0
count=0
compile() { # source object
  g++ -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie \
    -fno-stack-protector -fno-stack-clash-protection -fcf-protection=none \
    -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections \
    -nostdinc -isystem "$include" -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wcast-qual \
    -Wformat=2 -Werror -std=c++20 \
    -Iplatform -Iplatform/dos -Ilib -Itrevo -Ivelmar -c "$1" -o "$2"
}
for file in lib/*.cpp trevo/*.cpp velmar/*.cpp platform/dos/*.cpp; do
  [ -e "$file" ] || continue
  case $file in platform/*) ;; *) count=$((count + 1)) ;; esac
  mkdir -p "$objects/$(dirname "$file")"
  if ! compile "$file" "$objects/${file%.cpp}.o"; then
    echo "not portable: $file"
    status=1
  fi
done
if [ $status = 0 ]; then
  for program in trevo velmar; do
    if ! ld -m elf_i386 --gc-sections --no-check-sections --orphan-handling=error \
        -T platform/dos/program.ld --defsym REAL_HEAP_SIZE=0 --defsym REAL_STACK_SIZE=1024 \
        -o "$objects/$program.elf" "$objects/$program"/*.o "$objects"/lib/*.o \
        "$objects"/platform/dos/*.o; then
      echo "does not link for real mode: $program"
      status=1
    fi
  done
fi
echo "portability check: $count files, $([ $status = 0 ] && echo all portable, both programs link || echo FAILED)"
exit $status
