#!/usr/bin/env bash
# The whole test run, as CI runs it: the normal build with every test, the unit tests again under
# AddressSanitizer with UndefinedBehaviorSanitizer, the tests labelled "tsan" under
# ThreadSanitizer, and every libFuzzer target for a bounded number of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
fuzz_runs=${KINOLYT_FUZZ_RUNS:-20000}
stage() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

stage "normal build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
stage "tests"
ctest --test-dir build -j "$jobs" --output-on-failure

stage "AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
      -DKINOLYT_SANITIZE=address >/dev/null
cmake --build build-asan -j "$jobs"
stage "unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$jobs" -L unit --output-on-failure

stage "ThreadSanitizer build"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
      -DKINOLYT_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$jobs"
stage "tests labelled tsan under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -j "$jobs" -L tsan --output-on-failure --no-tests=ignore

stage "fuzz targets (clang)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DKINOLYT_BUILD_FUZZERS=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_all
fuzz/run_all.sh build-fuzz/bin "$fuzz_runs"

stage "done"
