#!/usr/bin/env bash
# Builds from a clean tree and runs every test: once in a plain build, once
# with AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzzing
# harness for a short fixed number of runs, then the real-mode portability
# check. The plain build's tests include the DOS build's, in DOSBox, and the
# fault injection test.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --tests
jobs=$(nproc)

rm -rf build build-sanitize build-fuzz
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFAULT_INJECTION=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")
# What the end-to-end table did in DOSBox: rows ran, agreed, left out by reason.
tests/dos/e2e-summary.sh build/dosbox-e2e.summary

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
# A pointer into a frame that has returned is caught too, not only one past
# a live object.
(cd build-sanitize && ASAN_OPTIONS=detect_stack_use_after_return=1 ctest --output-on-failure -j "$jobs")

cmake -S . -B build-fuzz -DFUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$jobs"
(cd build-fuzz && ctest --output-on-failure -j "$jobs")

tools/check-portable.sh
