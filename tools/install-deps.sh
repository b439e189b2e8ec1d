#!/usr/bin/env bash
# Installs what is missing, from Debian's packages:
#   tools/install-deps.sh          what building the programs, their man
#                                  pages and the DOS release zip needs
#                                  (./run.sh)
#   tools/install-deps.sh --tests  that, and all the tests need (./test.sh)
set -euo pipefail
tests=0
case ${1:-} in
  "") ;;
  --tests) tests=1 ;;
  *) echo "usage: tools/install-deps.sh [--tests]" >&2; exit 2 ;;
esac

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
command -v make >/dev/null || missing+=(make)
command -v zip >/dev/null || missing+=(zip)
if [ "$tests" = 1 ]; then
  [ -e /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
  # A real Samba server on the test folders, its client, and its encoder of
  # user.DOSATTRIB values for the fixtures' check.
  [ -x /usr/sbin/smbd ] || missing+=(samba)
  [ -x /usr/bin/smbclient ] || missing+=(smbclient)
  /usr/bin/python3 -c 'import samba.dcerpc.xattr' 2>/dev/null || missing+=(python3-samba)
  # The man pages' checks, and the Debian package (CPack finds the libraries
  # the programs link with file and dpkg-shlibdeps; lintian judges it).
  command -v mandoc >/dev/null || missing+=(mandoc)
  command -v man >/dev/null || missing+=(man-db)
  command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
  command -v file >/dev/null || missing+=(file)
  command -v lintian >/dev/null || missing+=(lintian)
  # The real DOS that the DOS build's tests run on.
  command -v dosbox >/dev/null || missing+=(dosbox)
  # FAT images of the test trees for DOSBox (tools/dosbox/fat-image.py).
  command -v mformat >/dev/null || missing+=(mtools)
  [ -x /usr/bin/python3 ] || missing+=(python3)
  # The test that opens the DOS release zip.
  command -v unzip >/dev/null || missing+=(unzip)
  # The benchmark (bench/run.sh): peak memory and system call counts, and
  # rsync, one of the peers it times.
  [ -x /usr/bin/time ] || missing+=(time)
  command -v rsync >/dev/null || missing+=(rsync)
  # The fuzzing harnesses and the build with clang (clang++ with libFuzzer's
  # runtime), the build with Ninja and the fault injection test (strace's
  # inject).
  command -v clang++ >/dev/null || missing+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    missing+=(libclang-rt-dev)
  command -v strace >/dev/null || missing+=(strace)
  command -v ninja >/dev/null || missing+=(ninja-build)
  # The layout check of the sources (tools/check-format.sh).
  command -v clang-format >/dev/null || missing+=(clang-format)
  # The tests of what other programs change: a FUSE file system (bindfs, with
  # fuse3's mount helper) and ext4 made on a loop device (mkfs.ext4).
  command -v bindfs >/dev/null || missing+=(bindfs)
  command -v fusermount3 >/dev/null || missing+=(fuse3)
  [ -x /sbin/mkfs.ext4 ] || [ -x /usr/sbin/mkfs.ext4 ] || missing+=(e2fsprogs)
fi
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update
  $SUDO apt-get install -y "${missing[@]}"
fi
