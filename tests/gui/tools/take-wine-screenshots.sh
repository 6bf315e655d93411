#!/usr/bin/env bash
# Takes the documentation's pictures of the Windows program, velvane.exe under
# Wine, on a virtual X display with openbox managing its windows:
#   docs/wine-main-window.png    the main window
#   docs/wine-browse-dialog.png  the system's folder dialog opened from "..."
#   tests/gui/tools/take-wine-screenshots.sh <Linux build dir>
# velvane.exe comes from build-windows/ (scripts/windows-build.sh), or from the
# build dir VELVANE_WINDOWS_BUILD names; the Linux build gives the grabber.
# Needs xvfb-run, xdotool, xwininfo, xprop, openbox and wine.
set -euo pipefail

source "$(dirname "$0")/x-display.sh"

windows_build=${VELVANE_WINDOWS_BUILD:-$source_dir/build-windows}
program_file=$windows_build/src/app/velvane.exe
if [[ ! -f $program_file ]]; then
  echo "take-wine-screenshots: no $program_file; build it with scripts/windows-build.sh" >&2
  exit 1
fi

# A Wine prefix and a home of their own: Wine links the user's folders into
# the home, and the pictures show no machine's folders.
work=${TMPDIR:-/tmp}/velvane-wine-shots
rm -rf "$work"
export HOME=$work/home/player
mkdir -p "$HOME"
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wineboot -i >/dev/null 2>&1

source "$source_dir/tests/gui/tools/x-session.sh"
trap 'wineserver -k 2>/dev/null || true; end_session' EXIT

wine "$program_file" >/dev/null 2>&1 &
program=$!
pids+=($program)
main=$(window Velvane)
sleep 2  # let the window paint
shot "$docs/wine-main-window.png" "$main"

open_folder_dialog
sleep 2
shot "$docs/wine-browse-dialog.png" "$browse" "$main"
xdotool key Escape
gone "Select dest Directory"

xdotool windowfocus --sync "$main"
xdotool key alt+x
wait "$program" || true
echo "screenshots: $docs/wine-main-window.png $docs/wine-browse-dialog.png"
