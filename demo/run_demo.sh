#!/bin/sh
# The demo: one HotSync between a handheld and Dudozod on this desktop.
#
#   demo/run_demo.sh [FOLDER]
#
# Installs what the build needs (Debian packages, when missing), builds the
# conduit, setupkit and the stand-in HotSync environment in build-demo/, and
# in FOLDER (default: build-demo/demo) sets up a HotSync home
# with a user, installs the conduit with setupkit and the product's
# configuration file, makes a handheld with the "Vocab" flash-card database,
# a Dudozod card file with some cards changed, and a record file marked for
# installation; then runs a HotSync and shows the log and what changed on
# each side.
#
# Run it again and it synchronizes the same folder again: nothing is left to
# do. Remove the folder (or pass a new one) to start afresh.
set -eu

REPO=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$REPO/build-demo
RUN=${1:-$BUILD/demo}
# An absolute folder: setupkit and the HotSync libraries run from other
# working folders and must find the same home.
mkdir -p "$RUN"
RUN=$(cd "$RUN" && pwd)
USER_NAME="Ada Lovelace"

say() { printf '\n== %s\n' "$*"; }

# ---- what the build needs ---------------------------------------------------
need=""
for tool in cmake g++ make python3; do
  command -v "$tool" >/dev/null 2>&1 || need="$need $tool"
done
[ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
[ -f /usr/include/gmock/gmock.h ] || need="$need libgmock-dev"
if [ -n "$need" ]; then
  say "Installing build tools"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq \
    cmake g++ make python3 libgtest-dev libgmock-dev >/dev/null
fi

# ---- build ----------------------------------------------------------------------
say "Building"
mkdir -p "$BUILD"
LOG=$BUILD/demo-build.log
cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >"$LOG" 2>&1 ||
  { cat "$LOG"; exit 1; }
cmake --build "$BUILD" -j4 --target hotsync setupkit VavavadEdadure >>"$LOG" 2>&1 ||
  { tail -40 "$LOG"; exit 1; }
BIN=$BUILD/bin
HOTSYNC="$BIN/hotsync"
export HOTSYNC_HOME="$RUN/home"

HANDHELD=$RUN/handheld
DUDOZOD=$RUN/Dudozod
SHOW="python3 $REPO/demo/show_changes.py"

if [ ! -d "$RUN/home" ]; then
  say "Setting up $RUN"
  mkdir -p "$RUN"
  "$HOTSYNC" users add "$USER_NAME"

  # setupkit runs where the conduit was unpacked: the library and the
  # product's configuration file side by side.
  mkdir -p "$RUN/download"
  cp "$BIN/Zozeziv.so" "$RUN/download/"
  CFG=$(grep -l '^DLL_INSTALL=Zozeziv\.so' "$REPO"/installer/*.cfg | head -1)
  cp "$CFG" "$RUN/download/"
  (cd "$RUN/download" && "$BIN/setupkit" install "$(basename "$CFG")")

  python3 "$REPO/demo/make_demo_data.py" "$RUN/data"
  "$HOTSYNC" handheld init "$HANDHELD" --user "$USER_NAME"
  cp -p "$RUN/data/Vocab.pdb" "$HANDHELD/"
  mkdir -p "$DUDOZOD"
  cp -p "$RUN/data/Vocab.kkt" "$DUDOZOD/"
  "$HOTSYNC" registry --card-file "$DUDOZOD/Vocab.kkt"
  USER_DIR=$("$HOTSYNC" users list | awk -F '\t' -v u="$USER_NAME" '$1 == u { print $2 }')
  cp -p "$RUN/data/Phrases.dat" "$USER_DIR/"
else
  say "Synchronizing $RUN again"
  USER_DIR=$("$HOTSYNC" users list | awk -F '\t' -v u="$USER_NAME" '$1 == u { print $2 }')
fi

$SHOW snapshot "$HANDHELD" "$USER_DIR" "$DUDOZOD" >"$RUN/before.json"
say "HotSync"
status=0
"$HOTSYNC" sync --handheld "$HANDHELD" || status=$?
$SHOW snapshot "$HANDHELD" "$USER_DIR" "$DUDOZOD" >"$RUN/after.json"
say "What changed (handheld: handheld/, desktop: the user's folder and Dudozod/)"
$SHOW diff "$RUN/before.json" "$RUN/after.json"

# The mark asks for an installation at every HotSync; Dudozod takes it off
# once the file is on the handheld, and from then on the two synchronize.
PHRASES="$USER_DIR/Phrases.dat"
if [ -f "$PHRASES" ] && [ "$(od -An -tu1 -N1 "$PHRASES" | tr -d ' ')" -ge 128 ] &&
   ls "$HANDHELD" | grep -q '^Phrases'; then
  python3 -c 'import sys; p = sys.argv[1]; d = bytearray(open(p, "rb").read()); d[0] &= 0x7F; open(p, "wb").write(bytes(d))' "$PHRASES"
  echo "(Dudozod takes the installation mark off Phrases.dat: it is on the handheld now)"
fi
echo
echo "Run $0 $RUN again: the next HotSync finds nothing to do."
exit $status
