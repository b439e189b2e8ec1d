#!/usr/bin/env bash
# The system user that the Samba tests serve their share as, made once for a
# whole test run before any of them starts (they run side by side, and each
# making it when missing raced), and removed again at the end when this run
# made it. Without root or useradd there is nothing to do: the tests then
# skip with a line of their own.
#   samba-user.sh make|remove <marker file>
set -euo pipefail
user=smbtester
what=$1
marker=$2
case $what in
make)
  rm -f "$marker"
  if [ "$(id -u)" -ne 0 ] || ! command -v useradd >/dev/null; then
    exit 0
  fi
  if ! getent passwd "$user" >/dev/null; then
    useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
    touch "$marker"
  fi
  ;;
remove)
  if [ -e "$marker" ]; then
    userdel "$user"
    rm -f "$marker"
  fi
  ;;
*)
  echo "usage: samba-user.sh make|remove <marker file>" >&2
  exit 2
  ;;
esac
