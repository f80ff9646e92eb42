#!/bin/sh
# The HotSync action chosen in the conduit's dialog steers the next
# HotSyncs: a HotSync home with a user, the conduit installed by setupkit, a
# handheld with the card database; `hotsync configure` shows the terminal
# dialog, keys "h" (Handheld overwrites Desktop), "a" (Set as default),
# Enter (OK). The next two HotSyncs then copy the handheld to the desktop.
#
#   configure_sync_test.sh BIN_DIR SOURCE_DIR
set -eu
bin=$1
src=$2
run=$(mktemp -d "${TMPDIR:-/tmp}/vv-configure-XXXXXX")
trap 'rm -rf "$run"' EXIT
export HOTSYNC_HOME="$run/home"
hotsync="$bin/hotsync"

"$hotsync" users add Ada >/dev/null
mkdir -p "$run/download"
cp "$bin/Zozeziv.so" "$src/installer/conduit-linux.cfg" "$run/download/"
(cd "$run/download" && "$bin/setupkit" install conduit-linux.cfg >/dev/null)
python3 "$src/demo/make_demo_data.py" "$run/data" >/dev/null
"$hotsync" handheld init "$run/handheld" --user Ada >/dev/null
cp -p "$run/data/Vocab.pdb" "$run/handheld/"
mkdir -p "$run/Dudozod"
cp -p "$run/data/Vocab.kkt" "$run/Dudozod/"
"$hotsync" registry --card-file "$run/Dudozod/Vocab.kkt" >/dev/null

screen=$(printf 'ha\n' | "$hotsync" configure --user Ada --conduit MInd)
for text in "- VavavadEdadure -" "Ada's Current Settings:" \
            "(*) Synchronize the files" "( ) Desktop overwrites handheld" \
            "(*) Handheld overwrites Desktop" "( ) Do nothing" \
            "[x] Set as default" \
            "Default HotSync action of MInd for Ada: Handheld overwrites Desktop (2)"; do
  case "$screen" in
    *"$text"*) ;;
    *) echo "configure: \"$text\" not shown"; echo "$screen"; exit 1 ;;
  esac
done

for turn in 1 2; do
  out=$("$hotsync" -v sync --handheld "$run/handheld" 2>&1)
  case "$out" in
    *"SyncMode: 2"*) ;;
    *) echo "HotSync $turn: not a handheld-overwrites-desktop copy"; echo "$out"; exit 1 ;;
  esac
  # The card file is the handheld's now: changes of the desktop are gone.
  if [ "$turn" = 1 ] && cmp -s "$run/data/Vocab.kkt" "$run/Dudozod/Vocab.kkt"; then
    echo "HotSync 1 left the desktop card file as it was"; exit 1
  fi
done
echo "1 passed, 0 failed"
