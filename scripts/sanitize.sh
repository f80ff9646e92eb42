#!/bin/sh
# Builds the native configuration with AddressSanitizer and
# UndefinedBehaviorSanitizer in build/sanitize and runs the whole native test
# suite there: any leak, out-of-bounds access or undefined behaviour fails
# the test that caused it. Incremental after the first run.
set -e
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
if [ ! -f build/sanitize/CMakeCache.txt ]; then
  cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
fi
cmake --build build/sanitize -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/sanitize -j"$jobs" --output-on-failure
