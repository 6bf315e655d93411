#!/usr/bin/env bash
# Installs every Debian package Velvane needs to build, test, fuzz, benchmark and
# package (the .deb's library dependencies, the metadata validators, bash completion).
# Idempotent and non-interactive; needs root (or sudo) when something is missing.
set -euo pipefail

packages=(
  g++ clang cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs
  libpng-dev zlib1g-dev libgif-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libclang-rt-14-dev
  xvfb xauth xdotool openbox
  fonts-dejavu-core fonts-dejavu-extra
  time python3
  dpkg-dev file appstream desktop-file-utils bash-completion man-db
  netpbm
  # Windows: the MinGW-w64 cross compiler, zlib for it, NASM for libjpeg-turbo's
  # SIMD, GoogleTest's sources, Wine to run the tests, zip and NSIS for the downloads.
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nasm googletest wine wine64 zip unzip
  nsis
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  as_root=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
