#!/bin/sh
# Runs the demo HotSync: a virtual handheld and a HotSync user, the conduit
# installed by setupkit, one HotSync operation, its log.
set -e
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
echo "Both builds are ready (build/native, build/windows)."
echo "The demo HotSync is coming: it will run here once the hotsync program is complete."
