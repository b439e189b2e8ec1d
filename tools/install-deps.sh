#!/usr/bin/env bash
# Installs what building and testing need, when it is missing (Debian).
set -euo pipefail
missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
command -v make >/dev/null || missing+=(make)
[ -e /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
# A real Samba server on the test folders, its client, and its encoder of
# user.DOSATTRIB values for the fixtures' check.
[ -x /usr/sbin/smbd ] || missing+=(samba)
[ -x /usr/bin/smbclient ] || missing+=(smbclient)
/usr/bin/python3 -c 'import samba.dcerpc.xattr' 2>/dev/null || missing+=(python3-samba)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update
  $SUDO apt-get install -y "${missing[@]}"
fi
