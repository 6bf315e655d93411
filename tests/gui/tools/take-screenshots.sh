#!/usr/bin/env bash
# Takes the documentation's screenshots from the real program on a virtual X
# display: docs/main-window.png and docs/about.png.
#   tests/gui/tools/take-screenshots.sh <build dir>
# Needs xvfb-run and xdotool.
set -euo pipefail

build=$(cd "${1:?usage: take-screenshots.sh <build dir>}" && pwd)
docs=$(cd "$(dirname "$0")/../../.." && pwd)/docs
mkdir -p "$docs"

if [[ -z "${VELVANE_IN_XVFB:-}" ]]; then
  VELVANE_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build"
fi

grab() { "$build/tests/gui/velvane-grab-window" "$1" "$2"; }

"$build/src/app/velvane" &
program=$!
trap 'kill $program 2>/dev/null || true' EXIT

main=$(xdotool search --sync --onlyvisible --name '^Velvane$' | head -n 1)
sleep 1  # let the window paint
grab "$main" "$docs/main-window.png"

xdotool windowfocus --sync "$main"
xdotool key alt+a
about=$(xdotool search --sync --onlyvisible --name '^About Velvane$' | head -n 1)
sleep 1
grab "$about" "$docs/about.png"
xdotool key Return
wait_for_exit=0
xdotool windowfocus --sync "$main"
xdotool key alt+x
wait "$program" || wait_for_exit=$?
trap - EXIT
echo "screenshots: $docs/main-window.png $docs/about.png (program ended with $wait_for_exit)"
