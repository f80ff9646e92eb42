#!/bin/sh
# Runs every test of both builds: installs what is missing, builds the
# native and the Windows configuration, runs CTest for each (the Windows
# programs under Wine). Exits nonzero when anything fails.
set -e
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
status=0
echo "== native tests"
ctest --test-dir build/native -j"$jobs" --output-on-failure || status=1
echo "== Windows tests (Wine)"
ctest --test-dir build/windows -j"$jobs" --output-on-failure || status=1
if [ "$status" -eq 0 ]; then echo "all tests passed"; else echo "some tests failed" >&2; fi
exit $status
