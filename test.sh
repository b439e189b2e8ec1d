#!/usr/bin/env bash
# Checks the sources' layout, then builds from a clean tree and runs every
# test: once in a plain build, once with AddressSanitizer and
# UndefinedBehaviorSanitizer, then every fuzzing harness for a short fixed
# number of runs, then the programs built the other ways users and
# packagers build them, then the real-mode portability check.
# The plain build's tests include the DOS build's, in DOSBox, and the fault
# injection test. Warnings are errors in every build here (TREVO_WERROR),
# and the tests are required (GoogleTest must be found).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --tests
# The layout first: it takes a second, and a file laid out otherwise fails
# the run before the builds.
tools/check-format.sh
jobs=$(nproc)
developer=(-DTREVO_WERROR=ON -DCMAKE_REQUIRE_FIND_PACKAGE_GTest=ON)

rm -rf build build-sanitize build-fuzz build-clang "build-debian flags"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFAULT_INJECTION=ON "${developer[@]}" >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")
# What the end-to-end table did in DOSBox: rows ran, agreed, left out by reason.
tests/dos/e2e-summary.sh build/dosbox-e2e.summary

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON "${developer[@]}" >/dev/null
cmake --build build-sanitize -j "$jobs"
# A pointer into a frame that has returned is caught too, not only one past
# a live object.
(cd build-sanitize && ASAN_OPTIONS=detect_stack_use_after_return=1 ctest --output-on-failure -j "$jobs")

cmake -S . -B build-fuzz -DFUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVO_WERROR=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
(cd build-fuzz && ctest --output-on-failure -j "$jobs")

# The programs as others build them, without the tests: clang with Ninja in
# a Release build, and a Debian package's None build with dpkg-buildflags'
# flags (CPPFLAGS added to CXXFLAGS, as debhelper does) in a folder whose
# name holds a blank. The plain build's end-to-end table runs each one's
# programs, and each one's real-mode programs, which take none of the
# host's flags, are the plain build's to the byte.
cmake -S . -B build-clang -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DTREVO_WERROR=ON >/dev/null
cmake --build build-clang -j "$jobs"
(
  eval "$(dpkg-buildflags --export=sh)"
  export CXXFLAGS="$CXXFLAGS $CPPFLAGS"
  cmake -S . -B "build-debian flags" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF -DTREVO_WERROR=ON >/dev/null
  cmake --build "build-debian flags" -j "$jobs"
)
for other in build-clang "build-debian flags"; do
  echo "> the end-to-end table on the programs of $other"
  TREVO_BIN="$PWD/$other/trevo" VELMAR_BIN="$PWD/$other/velmar" build/test_e2e --gtest_brief=1
  for program in TREVO.EXE VELMAR.EXE; do
    cmp "build/dos/$program" "$other/dos/$program"
  done
done

tools/check-portable.sh
