#!/bin/sh
# Shows the conduit's real HotSync action dialogs (layouts 101 and 399) from
# the Windows build under Wine on a virtual X display and saves a screenshot
# of each: OUTPUT_DIR/config_dialog_101.png and config_dialog_399.png.
#
#   dialog_screenshot.sh BINARY_DIR OUTPUT_DIR
#
# Fails when a dialog window with the conduit's name does not come up.
# Runs in a Wine prefix of its own, so that ending its Wine processes
# touches no other test. Needs xvfb-run, xwininfo and ImageMagick's import.
set -eu
build=$1
out=$2
mkdir -p "$out"
prefix=$(mktemp -d "${TMPDIR:-/tmp}/vv-dialog-XXXXXX")
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT

cat >"$prefix.run" <<SCRIPT
set -eu
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export VV_BINARY_DIR="$build"
wineboot -i >/dev/null 2>&1
# No window manager on the display: Wine draws the frame and the caption.
wine reg add 'HKCU\\Software\\Wine\\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -w
status=0
for layout in 101 399; do
  VV_SHOW_DIALOG=\$layout wine "$build/bin/config_dialog_test.exe" \
    --gtest_filter=ConfigDialogLibrary.ShowsTheRealDialog >/dev/null 2>&1 &
  found=no
  i=0
  while [ \$i -lt 60 ]; do
    i=\$((i + 1))
    sleep 1
    if xwininfo -root -tree | grep -q '"VavavadEdadure"'; then found=yes; break; fi
  done
  sleep 1
  import -window root "$out/config_dialog_\$layout.png"
  wineserver -k 2>/dev/null || true
  wait || true
  if [ \$found = yes ]; then
    echo "dialog \$layout shown: $out/config_dialog_\$layout.png"
  else
    echo "dialog \$layout did not come up" >&2
    status=1
  fi
done
exit \$status
SCRIPT
status=0
xvfb-run -a -s "-screen 0 640x480x24" sh "$prefix.run" || status=$?
rm -f "$prefix.run"
exit $status
