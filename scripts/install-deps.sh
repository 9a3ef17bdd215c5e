#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and benchmark.
# Safe to run again: when everything is present it changes nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libzip-dev zlib1g-dev
  # spelling in the editor: Hunspell and the English dictionaries
  libhunspell-dev hunspell-en-us hunspell-en-gb
  libgtest-dev libgmock-dev libbenchmark-dev
  # the outside programs the tests check our files with: Info-ZIP zip and unzip, pandoc,
  # epubcheck (a jar that java runs), readelf
  zip unzip pandoc unrtf xdg-utils epubcheck default-jre-headless binutils poppler-utils
  xvfb xauth x11-apps imagemagick
  fonts-dejavu-core fonts-liberation2
  clang libclang-rt-14-dev
  clang-format python3
  # the Windows reader: the MinGW-w64 cross compiler and its zlib build it, Wine runs it in
  # the tests, wrestool reads its icon back
  g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64 icoutils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "install-deps: missing packages (${missing[*]}) and not root; run this script as root" >&2
    exit 1
  fi
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
