#!/usr/bin/env bash
# Checks that every C++ source of the project is laid out as .clang-format
# says, and shows how each file that is not differs; exit 1 then.
#
#   tools/check-format.sh          check
#   tools/check-format.sh --fix    lay every file out so, in place
#
# The layout is clang-format's; Debian 12's clang-format 14 is the one the
# tree is kept in (tools/install-deps.sh --tests installs it), and another
# version may lay a few lines out otherwise. Generated files stay as their
# generator writes them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
fix=0
case ${1:-} in
  "") ;;
  --fix) fix=1 ;;
  *) echo "usage: tools/check-format.sh [--fix]" >&2; exit 2 ;;
esac
command -v clang-format >/dev/null ||
  { echo "check-format: clang-format is not installed (tools/install-deps.sh --tests installs it)" >&2; exit 1; }

generated=(tests/host/samba_dosattrib_values.h)
mapfile -t files < <(find lib trevo velmar platform tests tools fuzz bench -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
checked=0
unformatted=0
for file in "${files[@]}"; do
  for skip in "${generated[@]}"; do
    [ "$file" != "$skip" ] || continue 2
  done
  checked=$((checked + 1))
  if [ "$fix" = 1 ]; then
    clang-format -i --style=file "$file"
  elif ! clang-format --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" -; then
    unformatted=$((unformatted + 1))
  fi
done
if [ "$fix" = 1 ]; then
  echo "check-format: $checked files laid out by $(clang-format --version | sed 's/.*version //')"
elif [ "$unformatted" -gt 0 ]; then
  echo "check-format: $unformatted of $checked files are not laid out as .clang-format says (tools/check-format.sh --fix)"
  exit 1
else
  echo "check-format: $checked files, all laid out as .clang-format says"
fi
