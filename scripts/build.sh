#!/bin/sh
# Configures and builds both configurations: build/native (Linux) and
# build/windows (32-bit MinGW, run under Wine). Incremental after the first
# run.
set -e
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
if [ ! -f build/native/CMakeCache.txt ]; then
  cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build/native -j"$jobs"
if [ ! -f build/windows/CMakeCache.txt ]; then
  cmake -S . -B build/windows -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
fi
cmake --build build/windows -j"$jobs"
