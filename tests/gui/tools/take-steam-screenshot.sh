#!/usr/bin/env bash
# Takes the documentation's picture of the folder dialog with the games that
# Steam installed in a made-up home (docs/browse-steam.png): the dialog opened
# from the main window, "Counter-Strike (cstrike)" selected by typing its
# name. It then chooses it, generates, and checks that the tiles went into
# that game's background folder and that velvane-cli --list-games finds the
# same games.
#   tests/gui/tools/take-steam-screenshot.sh <build dir>
# Needs xvfb-run, xdotool, xwininfo, xprop and openbox (for the window frames).
set -euo pipefail

source "$(dirname "$0")/x-display.sh"

# A home of its own with a native Steam install and a second library.
work=${TMPDIR:-/tmp}/velvane-steam-shot
rm -rf "$work"
export HOME=$work/home/player
unset XDG_CONFIG_HOME XDG_DATA_HOME
mkdir -p "$HOME"/{Desktop,Documents,Downloads,Music,Pictures,Videos}
steam=$HOME/.local/share/Steam
library=$HOME/Games/SteamLibrary
mkdir -p "$steam/steamapps"
cat >"$steam/steamapps/libraryfolders.vdf" <<VDF
"libraryfolders"
{
	"0"
	{
		"path"		"$steam"
		"label"		""
	}
	"1"
	{
		"path"		"$library"
		"label"		"Games"
	}
}
VDF
# Counter-Strike has no background folder yet: choosing it makes one.
for game in "$steam"/steamapps/common/Half-Life/{valve,cstrike} "$library"/steamapps/common/Half-Life/dod; do
  mkdir -p "$game"
  : >"$game/liblist.gam"
done
mkdir -p "$steam"/steamapps/common/Half-Life/valve/resource/background
mkdir -p "$HOME/.steam"
ln -s "$steam" "$HOME/.steam/steam"
picture=$HOME/Pictures/de_dust.jpg
cp "$source_dir/examples/sample.jpg" "$picture"

source "$source_dir/tests/gui/tools/x-session.sh"
start_velvane
choose_picture "$picture"

# The folder dialog: the game's item found by typing the start of its name.
open_folder_dialog
xdotool type --delay 100 Counter
sleep 1
shot "$docs/browse-steam.png" "$browse"
xdotool key Return
gone "Select dest Directory"

# "Generate Background" writes into the game's background folder.
expected="$steam/steamapps/common/Half-Life/cstrike/resource/background"
sleep 1
click "$main" 346 109
for _ in $(seq 100); do
  [[ $(find "$expected" -name '800_*_loading.tga' | wc -l) -eq 12 ]] && break
  sleep 0.1
done
[[ $(find "$expected" -name '800_*_loading.tga' | wc -l) -eq 12 ]] || fail "no tiles in $expected"
sleep 1
xdotool windowfocus --sync "$main"
xdotool key alt+x
wait "$program"
listed=$("$build/src/cli/velvane-cli" --list-games)
[[ "$listed" == "$(printf 'cstrike\t%s\nvalve\t%s\ndod\t%s' \
  "$steam/steamapps/common/Half-Life/cstrike" "$steam/steamapps/common/Half-Life/valve" \
  "$library/steamapps/common/Half-Life/dod")" ]] || fail "velvane-cli --list-games gave: $listed"
echo "screenshot: $docs/browse-steam.png; the tiles went to $expected; velvane-cli finds the same games"
