#!/bin/sh
# The HotSync benchmark: builds hotsync, setupkit and the conduit in Release
# (build/bench) and times whole HotSyncs over generated data.
#
#   bench/run_bench.sh [--sizes 6000,60000] [--runs 5] [--only SCENARIOS]
#
# Prints figures only; it checks nothing.
set -eu
REPO=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$REPO/build/bench
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD" -j"${JOBS:-4}" --target hotsync setupkit VavavadEdadure >/dev/null
exec python3 "$REPO/bench/hotsync_bench.py" "$BUILD/bin" "$@"
