#!/usr/bin/env bash
# Installs what is missing, builds everything and starts Velvane.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "${VELVANE_JOBS:-2}"
echo "run: Velvane is built in build/; the window and velvane-cli come next."
