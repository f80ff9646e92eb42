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
# The indented blocks under the heading, without their indentation: the
# first is the session, the second the network HotSync's pair of commands.
awk -v dir="$scratch" '
  /^## / { in_section = ($0 == "## Using the stand-in HotSync"); next }
  !in_section { next }
  /^    / { if (!inside) { n++; inside = 1 } print substr($0, 5) > (dir "/block" n ".sh"); next }
  { inside = 0 }
' README.md
[ -s "$scratch/block1.sh" ] || { echo "README has no session block" >&2; exit 1; }
cat "$scratch/block1.sh"
mkdir -p "$scratch/home"
HOME="$scratch/home" sh -ex "$scratch/block1.sh" </dev/null
echo "the README's session ran as written"

if [ -s "$scratch/block2.sh" ]; then
  echo "== the README's network HotSync"
  cat "$scratch/block2.sh"
  # The first command waits for the handheld that the second one plays.
  first=$(sed -n 1p "$scratch/block2.sh")
  second=$(sed -n 2p "$scratch/block2.sh")
  HOME="$scratch/home" sh -c "$first" >"$scratch/listen.log" 2>&1 &
  listener=$!
  for i in 1 2 3 4 5 6 7 8 9 10; do
    grep -q -i "listen" "$scratch/listen.log" 2>/dev/null && break
    sleep 1
  done
  HOME="$scratch/home" sh -ex -c "$second"
  wait "$listener" || { cat "$scratch/listen.log"; echo "the listening HotSync failed" >&2; exit 1; }
  cat "$scratch/listen.log"
  echo "the README's network HotSync ran as written"
fi
