#!/bin/sh
# Installs what the two builds and their tests need on Debian 12, and the
# npm packages of the tests. Does nothing that is already done, so a second
# run takes a second.
set -e
cd "$(dirname "$0")/.."

packages="cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev pkg-config
  nodejs npm g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 xvfb
  xauth x11-utils imagemagick python3 unzip"

missing=""
for p in $packages; do
  # A node from elsewhere (NodeSource's bundles npm) counts as installed.
  case "$p" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    as_root=""
  elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
  else
    echo "missing packages:$missing; run this as root" >&2
    exit 1
  fi
  echo "installing:$missing"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $as_root dpkg --add-architecture i386
  fi
  $as_root apt-get update -q
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
fi

# npm packages of every test folder; again only when the lock file is newer
# than what is installed.
find tests -name package.json -not -path '*/node_modules/*' | while read -r manifest; do
  dir=$(dirname "$manifest")
  if [ ! -f "$dir/node_modules/.package-lock.json" ] ||
     [ "$dir/package.json" -nt "$dir/node_modules/.package-lock.json" ] ||
     { [ -f "$dir/package-lock.json" ] &&
       [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; }; then
    echo "npm packages of $dir"
    if [ -f "$dir/package-lock.json" ]; then
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    else
      (cd "$dir" && npm install --no-audit --no-fund --loglevel=error)
    fi
  fi
done
