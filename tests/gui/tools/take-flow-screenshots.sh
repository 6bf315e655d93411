#!/usr/bin/env bash
# Does the whole job in the real program on a virtual X display, as a person
# would with mouse and keyboard, and takes the documentation's pictures of it:
#   docs/flow-browse.png  the folder dialog opened from the main window
#   docs/flow-ready.png   the main window with a picture and a folder, ready to generate
# It then presses "Generate Background" and checks that the twelve tiles are
# there and equal to what velvane-cli writes for the same picture.
#   tests/gui/tools/take-flow-screenshots.sh <build dir>
# Needs xvfb-run, xdotool, xwininfo, xprop and openbox (for the window frames).
set -euo pipefail

source "$(dirname "$0")/x-display.sh"

# A home of its own, so that the pictures show no machine's folders.
# Its name shows in the pictures: a fixed, readable one.
work=${TMPDIR:-/tmp}/velvane-flow
rm -rf "$work"
export HOME=$work/home/player
unset XDG_CONFIG_HOME XDG_DATA_HOME
mkdir -p "$HOME"/{Desktop,Documents,Downloads,Music,Pictures,Videos}
background=$HOME/Games/Half-Life/cstrike/resource/background
mkdir -p "$background"
picture=$HOME/Pictures/de_dust.jpg
cp "$source_dir/examples/sample.jpg" "$picture"

source "$source_dir/tests/gui/tools/x-session.sh"
start_velvane

# 1. The picture.
choose_picture "$picture"

# 2. The folder: the "..." beside "Dest Directory", the tree walked by keyboard
#    (home, Games by its name, then down to background).
open_folder_dialog
xdotool key --delay 150 Down Right Right
xdotool type --delay 100 Games
xdotool key --delay 150 Right Right Right Right Right Right Right Right
sleep 1
shot "$docs/flow-browse.png" "$browse" "$main"
xdotool key Return
gone "Select dest Directory"

# 3. The idle-time rule has enabled "Generate Background".
sleep 1
shot "$docs/flow-ready.png" "$main"

# 4. Generate, and compare with velvane-cli.
click "$main" 346 109
for _ in $(seq 100); do
  [[ $(find "$background" -name '800_*_loading.tga' | wc -l) -eq 12 ]] && break
  sleep 0.1
done
sleep 1
mkdir "$work/cli"
"$build/src/cli/velvane-cli" "$picture" "$work/cli" >/dev/null
tiles=0
for tile in "$work"/cli/*.tga; do
  cmp -s "$tile" "$background/$(basename "$tile")" || fail "$(basename "$tile") differs"
  tiles=$((tiles + 1))
done
[[ $tiles -eq 12 ]] || fail "velvane-cli wrote $tiles tiles"

xdotool windowfocus --sync "$main"
xdotool key alt+x
wait "$program"
echo "screenshots: $docs/flow-browse.png $docs/flow-ready.png; the twelve tiles equal velvane-cli's"
