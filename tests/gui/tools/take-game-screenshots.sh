#!/usr/bin/env bash
# Takes the documentation's pictures of the window writing for a game Steam
# installed, with the real program on a virtual X display, by keyboard only:
#   docs/game-hd.png         Half-Life with HD backgrounds chosen: the preview
#                            framed 3840 x 1600, the best size named
#   docs/game-crop.png       the same with Crop chosen
#   docs/game-generated.png  the line after Generate
# It checks that the 105 tiles of the HD layouts were written, equal to what
# velvane-cli --aspect crop writes for a copy of the game.
#   tests/gui/tools/take-game-screenshots.sh <build dir>
# Needs xvfb-run, xdotool, xwininfo, xprop and openbox (for the window frames).
set -euo pipefail

source "$(dirname "$0")/x-display.sh"

work=${TMPDIR:-/tmp}/velvane-game-shot
rm -rf "$work"
export HOME=$work/home/player
unset XDG_CONFIG_HOME XDG_DATA_HOME
mkdir -p "$HOME"/{Desktop,Documents,Pictures}
steam=$HOME/.local/share/Steam
mkdir -p "$steam/steamapps"
cat >"$steam/steamapps/libraryfolders.vdf" <<VDF
"libraryfolders"
{
	"0"
	{
		"path"		"$steam"
	}
}
VDF
# Half-Life with HD backgrounds on, and HD layouts of 3840 x 1600 in 105
# tiles of 256 (the last row 64 high), as the game's own have.
valve=$steam/steamapps/common/Half-Life/valve
mkdir -p "$valve/resource/background"
printf 'game "Half-Life"\nhd_background "1"\n' >"$valve/liblist.gam"
{
  printf 'resolution\t3840\t1600\n'
  for row in 0 1 2 3 4 5 6; do
    for column in $(seq 0 14); do
      printf 'resource/background/HD_%d_%d.tga\tscaled\t%d\t%d\n' \
        "$row" "$column" $((column * 256)) $((row * 256))
    done
  done
} >"$valve/resource/HD_BackgroundLayout.txt"
cp "$valve/resource/HD_BackgroundLayout.txt" "$valve/resource/HD_BackgroundLoadingLayout.txt"
cp -r "$valve" "$work/cli-valve"
picture=$HOME/Pictures/crossfire.jpg
cp "$source_dir/examples/sample.jpg" "$picture"
background=$valve/resource/background

source "$source_dir/tests/gui/tools/x-session.sh"
start_velvane
xdotool windowfocus --sync "$main"

# The picture by Ctrl+O, its path typed; the folder by Ctrl+D: the game's
# item, which the dialog lists beside the desktop, found by typing its name.
xdotool key ctrl+o
open=$(window Open)
xdotool windowfocus --sync "$open"
xdotool type --delay 20 "$picture"
xdotool key Return
gone Open
xdotool windowfocus --sync "$main"
xdotool key ctrl+d
browse=$(window "Select dest Directory")
xdotool windowfocus --sync "$browse"
sleep 1
xdotool type --delay 100 Half-Life
sleep 1
xdotool key Return
gone "Select dest Directory"
sleep 1
shot "$docs/game-hd.png" "$main"

# Alt+F to the fit, Down to Crop.
xdotool windowfocus --sync "$main"
xdotool key alt+f Down
sleep 1
shot "$docs/game-crop.png" "$main"

# Alt+B: Generate; the line says what was written.
xdotool key alt+b
for _ in $(seq 300); do
  [[ $(find "$background" -name 'HD_*.tga' | wc -l) -eq 105 ]] && break
  sleep 0.1
done
[[ $(find "$background" -name 'HD_*.tga' | wc -l) -eq 105 ]] || fail "no 105 tiles in $background"
sleep 1
shot "$docs/game-generated.png" "$main"

"$build/src/cli/velvane-cli" --aspect crop --mod-dir "$work/cli-valve" "$picture" >/dev/null
for tile in "$work"/cli-valve/resource/background/*.tga; do
  cmp -s "$tile" "$background/$(basename "$tile")" || fail "$(basename "$tile") differs"
done
xdotool windowfocus --sync "$main"
xdotool key alt+x
wait "$program"
echo "screenshots: $docs/game-hd.png $docs/game-crop.png $docs/game-generated.png;" \
  "the 105 tiles equal velvane-cli's"
