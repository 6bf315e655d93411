#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# GUI tests (and their discovery at build time) use Qt's offscreen platform.
export QT_QPA_PLATFORM=offscreen
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "${VELVANE_JOBS:-2}"
# The .deb, so that its test checks the package of this very build.
cmake --build build --target package
ctest --test-dir build --output-on-failure --parallel "${VELVANE_JOBS:-2}"

# The Qt-free tests again under AddressSanitizer and UBSan, in a build of their
# own: memory errors and undefined behaviour stop the run.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELVANE_GUI=OFF -DVELVANE_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  >/dev/null
cmake --build build-asan --parallel "${VELVANE_JOBS:-2}"
ctest --test-dir build-asan --output-on-failure --parallel "${VELVANE_JOBS:-2}"

# Velvane for Windows: cross-built with MinGW-w64 and checked under Wine
# (install-deps.sh installs both), its tiles against this build's.
if command -v wine >/dev/null; then
  bash scripts/windows-test.sh build/src/cli/velvane-cli
fi

# A short run of each fuzz target, so a regression shows.
bash scripts/fuzz.sh "${VELVANE_FUZZ_SECONDS:-20}"
