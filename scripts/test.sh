#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# GUI tests (and their discovery at build time) use Qt's offscreen platform.
export QT_QPA_PLATFORM=offscreen
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "${VELVANE_JOBS:-2}"
ctest --test-dir build --output-on-failure --parallel "${VELVANE_JOBS:-2}"

# A short run of each fuzz target, so a regression shows.
bash scripts/fuzz.sh "${VELVANE_FUZZ_SECONDS:-20}"
