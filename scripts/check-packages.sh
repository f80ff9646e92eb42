#!/bin/sh
# Builds the packages (scripts/package.sh) and checks them as a user would
# meet them: the .deb's dependencies resolve on this machine (apt's
# simulation, where apt has package lists), the .deb unpacked into a scratch
# root runs a whole HotSync from there with its own setupkit, conduit and
# demo data, and the Windows .zip holds what its README names.
set -e
cd "$(dirname "$0")/.."
scripts/package.sh
deb=$(ls build/native/packages/vavavadedadure_*.deb | head -1)
zip=$(ls build/windows/packages/VavavadEdadure-*-win32.zip | head -1)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== $deb"
dpkg-deb -f "$deb" Package Version Depends
if [ "$(id -u)" -eq 0 ] && [ -n "$(ls /var/lib/apt/lists 2>/dev/null | grep -v lock)" ]; then
  apt-get install -s -q "./$deb" >"$scratch/apt.log" ||
    { cat "$scratch/apt.log"; echo "the .deb's dependencies do not resolve" >&2; exit 1; }
fi
root=$scratch/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin
"$bin/hotsync" --help >/dev/null
"$bin/setupkit" >/dev/null 2>&1 || [ $? -ne 127 ]

export HOTSYNC_HOME="$scratch/home"
"$bin/hotsync" users add "Ada Lovelace"
(cd "$root/usr/lib" && "$bin/setupkit" install "$root/usr/share/vavavadedadure/conduit-linux.cfg")
python3 "$root/usr/share/vavavadedadure/demo/make_demo_data.py" "$scratch/data"
"$bin/hotsync" handheld init "$scratch/handheld" --user "Ada Lovelace"
cp -p "$scratch/data/Vocab.pdb" "$scratch/handheld/"
mkdir -p "$scratch/Dudozod"
cp -p "$scratch/data/Vocab.kkt" "$scratch/Dudozod/"
"$bin/hotsync" registry --card-file "$scratch/Dudozod/Vocab.kkt"
"$bin/hotsync" sync --handheld "$scratch/handheld"
echo "the unpacked .deb ran a HotSync"

echo "== $zip"
unzip -l "$zip" >"$scratch/zip.txt"
for f in Zozeziv.dll setupkit.exe conduit-windows.cfg README.txt \
         stand-in/SYNC20.dll stand-in/HSLOG20.dll stand-in/CONDMGR.dll \
         stand-in/INSTAIDE.dll stand-in/UserData.dll stand-in/HSAPI.dll \
         stand-in/hotsync.exe; do
  grep -q "/$f\$" "$scratch/zip.txt" || { echo "the .zip lacks $f" >&2; exit 1; }
done
if grep -v "/stand-in/" "$scratch/zip.txt" | grep -qiE "(SYNC20|HSLOG20|CONDMGR|INSTAIDE|UserData|HSAPI)\.dll"; then
  echo "a stand-in library lies outside stand-in/ in the .zip" >&2; exit 1
fi
echo "packages checked"
