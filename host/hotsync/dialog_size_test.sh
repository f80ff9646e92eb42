#!/bin/sh
# The terminal dialog of "hotsync configure" fits an 80 x 24 terminal: the
# frame and the line under it take at most 23 rows, so that the cursor's
# line after them is the 24th and the title row stays in sight. A smaller
# terminal is told what the dialog needs.
#
#   dialog_size_test.sh BIN_DIR SOURCE_DIR
set -eu
bin=$1
src=$2
run=$(mktemp -d "${TMPDIR:-/tmp}/vv-dialog-size-XXXXXX")
trap 'rm -rf "$run"' EXIT
export HOTSYNC_HOME="$run/home"
"$bin/hotsync" users add Ada >/dev/null
mkdir -p "$run/download"
cp "$bin/Zozeziv.so" "$src/installer/conduit-linux.cfg" "$run/download/"
(cd "$run/download" && "$bin/setupkit" install conduit-linux.cfg >/dev/null)

# No keys: the dialog is drawn once and cancelled.
screen=$(COLUMNS=80 LINES=24 "$bin/hotsync" configure --user Ada --conduit MInd </dev/null)
frame=$(printf '%s\n' "$screen" | sed '/^HotSync action of MInd/,$d')
rows=$(printf '%s\n' "$frame" | wc -l)
first=$(printf '%s\n' "$frame" | head -1)
case "$first" in
  "+- VavavadEdadure -"*) ;;
  *) echo "the title row is not the first: $first"; echo "$screen"; exit 1 ;;
esac
if [ "$rows" -gt 23 ]; then
  echo "the dialog takes $rows rows of an 80 x 24 terminal"; echo "$screen"; exit 1
fi
case "$screen" in
  *"make it larger"*) echo "80 x 24 called too small"; echo "$screen"; exit 1 ;;
esac
widest=$(printf '%s\n' "$frame" | awk '{ if (length($0) > w) w = length($0) } END { print w }')
if [ "$widest" -gt 80 ]; then
  echo "the dialog is $widest columns wide"; exit 1
fi

for size in "80 20" "60 24"; do
  set -- $size
  screen=$(COLUMNS=$1 LINES=$2 "$bin/hotsync" configure --user Ada --conduit MInd </dev/null)
  case "$screen" in
    *"The terminal is $1 x $2; this dialog needs 76 x 24: make it larger"*) ;;
    *) echo "a $1 x $2 terminal is not told"; echo "$screen"; exit 1 ;;
  esac
done
echo "1 passed, 0 failed"
