#!/bin/sh
# Builds the packages: the Debian package of the native build
# (build/native/packages/vavavadedadure_*.deb) and the Windows .zip
# (build/windows/packages/VavavadEdadure-*-win32.zip). Builds both
# configurations first (scripts/build.sh).
set -e
cd "$(dirname "$0")/.."
scripts/build.sh
(cd build/native && cpack -G DEB)
(cd build/windows && cpack -G ZIP)
ls -l build/native/packages/*.deb build/windows/packages/*.zip
