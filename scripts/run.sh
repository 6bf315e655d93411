#!/usr/bin/env bash
# Installs what is missing, builds everything and starts Velvane. Where there
# is no display it runs the same job with velvane-cli on the sample picture.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "${VELVANE_JOBS:-2}"

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x build/src/app/velvane ]]; then
  exec build/src/app/velvane
fi

out=out/tiles
mkdir -p "$out"
echo "run: no display here; running velvane-cli on examples/sample.jpg into $out/"
build/src/cli/velvane-cli examples/sample.jpg "$out"
