#!/bin/sh
# Runs the README as a new user meets it: on a fresh clone of this
# repository, the demo command (twice: the second run finds nothing to do),
# then the session block of "Using the stand-in HotSync" exactly as written,
# line by line, with a scratch HOME. Fails at the first line that fails.
set -e
repo=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git clone -q "$repo" "$scratch/clone"
cd "$scratch/clone"

echo "== the demo, as the README gives it"
demo/run_demo.sh >"$scratch/demo1.log" 2>&1 || { cat "$scratch/demo1.log"; exit 1; }
demo/run_demo.sh >"$scratch/demo2.log" 2>&1 || { cat "$scratch/demo2.log"; exit 1; }
grep -q "Nothing to do\|nothing to do" "$scratch/demo2.log" ||
  { cat "$scratch/demo2.log"; echo "the second demo run still had work to do" >&2; exit 1; }

echo "== the README's session"
# The first indented block under the heading, without its indentation.
awk '
  /^## / { in_section = ($0 == "## Using the stand-in HotSync"); next }
  in_section && /^    / { print substr($0, 5); started = 1; next }
  in_section && started && !/^$/ { exit }
' README.md >"$scratch/session.sh"
[ -s "$scratch/session.sh" ] || { echo "README has no session block" >&2; exit 1; }
cat "$scratch/session.sh"
mkdir -p "$scratch/home"
HOME="$scratch/home" sh -ex "$scratch/session.sh"
echo "the README's session ran as written"
