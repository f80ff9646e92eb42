#!/bin/sh
# The demo HotSync (see README): demo/run_demo.sh does the work.
exec "$(dirname "$0")/demo/run_demo.sh" "$@"
