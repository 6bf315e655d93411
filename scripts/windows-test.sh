#!/usr/bin/env bash
# Builds Velvane for Windows (scripts/windows-build.sh --zip) and checks it
# under Wine: the Qt-free test programs pass; velvane-cli.exe makes tiles
# byte-identical to the Linux build's velvane-cli for the project's test
# pictures; so does the window, whose test program passes on a virtual
# display; it finds the games of a made-up Steam folder that the registry
# names; the folder dialog drives the system's own; the zip's velvane-cli.exe
# runs a generation; and the installer installs over an older version (whose
# files it removes) and uninstalls silently, and neither goes on while a
# Velvane program runs.
#
#   bash scripts/windows-test.sh [LINUX_VELVANE_CLI]   (default build/src/cli/velvane-cli)
set -euo pipefail
shopt -s inherit_errexit
# One virtual display for the whole run: Wine's desktop process, started with
# the first program of the server, gives every later window its display.
if [[ -z ${VELVANE_WINE_DISPLAY:-} ]]; then
  VELVANE_WINE_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
cd "$(dirname "$0")/.."
tree=$PWD
linux_cli=$(realpath -m "${1:-build/src/cli/velvane-cli}")
if [[ ! -x $linux_cli ]]; then
  echo "windows-test: no Linux velvane-cli at $linux_cli; build it first" >&2
  exit 1
fi

bash scripts/windows-build.sh --zip
build=$tree/build-windows
version=$(sed -n 's/^project(Velvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip_file=$build/velvane-$version-windows-x64.zip

scratch=$(mktemp -d)
# No menu entries on the Linux desktop for the Start-menu shortcuts Wine sees.
export WINEPREFIX=$scratch/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
wineserver -p 60 2>/dev/null || true  # one server for all the runs below (or the one running)

# Wine's drive Z: is the Linux root; a Windows program gets Windows paths.
winpath() {
  local path=${1//\//\\}
  echo "Z:$path"
}

failures=0
fail() {
  echo "windows-test: FAILED: $*" >&2
  failures=$((failures + 1))
}

echo "windows-test: the test programs under Wine"
for program in "$build"/tests/*/*_tests.exe; do
  if ! wine "$program" --gtest_brief=1 >"$scratch/test.log" 2>&1; then
    cat "$scratch/test.log" >&2
    fail "$(basename "$program")"
  else
    grep -E '^\[  (PASSED|SKIPPED) ' "$scratch/test.log" | sed "s|^|  $(basename "$program"): |"
  fi
done

echo "windows-test: the folder dialog on the system's shell"
# The test closes each dialog itself; the time limit is for a dialog left open.
if ! timeout 300 wine "$build/tests/win32shell/browse-dialog-test.exe" --gtest_brief=1 \
  >"$scratch/test.log" 2>&1; then
  cat "$scratch/test.log" >&2
  fail "browse-dialog-test.exe"
else
  grep -E '^\[  (PASSED|SKIPPED) ' "$scratch/test.log" | sed "s|^|  browse-dialog-test.exe: |"
fi

# The project's pictures in every format the readers take, made from the sample.
pictures=$scratch/pictures
mkdir -p "$pictures"
cp examples/sample.jpg "$pictures/sample.jpg"
djpeg -pnm examples/sample.jpg >"$pictures/sample.ppm"
pnmtopng "$pictures/sample.ppm" >"$pictures/sample.png" 2>/dev/null
ppmtobmp "$pictures/sample.ppm" >"$pictures/sample.bmp" 2>/dev/null
pnmquant 256 "$pictures/sample.ppm" 2>/dev/null | ppmtogif >"$pictures/sample.gif" 2>/dev/null
cp examples/sample.jpg "$pictures/Bild ä€.jpg"  # a name beyond the ANSI code page
rm "$pictures/sample.ppm"

# Runs both programs on one picture with the options given; compares the
# status and every file written; the number of files in tiles.
tiles=0
compare() {
  local windows_cli=$1 picture=$2
  shift 2
  local case=$scratch/case
  rm -rf "$case"
  mkdir -p "$case/linux" "$case/windows"
  local linux_status=0 windows_status=0
  "$linux_cli" "$@" "$picture" "$case/linux" >/dev/null 2>&1 || linux_status=$?
  wine "$windows_cli" "$@" "$(winpath "$picture")" "$(winpath "$case/windows")" \
    >/dev/null 2>&1 || windows_status=$?
  local label="$(basename "$picture") $*"
  if [[ $linux_status != "$windows_status" ]]; then
    fail "$label: status $windows_status on Windows, $linux_status on Linux"
  elif ! diff -r "$case/linux" "$case/windows" >/dev/null; then
    fail "$label: the tiles differ"
  fi
  tiles=$(find "$case/linux" -type f | wc -l)
}

echo "windows-test: tiles of velvane-cli.exe against the Linux build's"
compared=0
# Every reader once; every resampling, framing and thread choice on the JPEG.
for picture in "$pictures"/*; do
  compare "$build/src/cli/velvane-cli.exe" "$picture"
  compared=$((compared + tiles))
done
for options in "--resample=nearest" "--resample=bicubic" "--resample=area" \
  "--aspect=crop --focus=0.2,0.7" "--aspect=pad --pad-color=#336699" "--threads=1"; do
  # shellcheck disable=SC2086
  compare "$build/src/cli/velvane-cli.exe" "$pictures/sample.jpg" $options
  compared=$((compared + tiles))
done
for picture in tests/data/readers/crashers/*/*; do
  [[ -f $picture ]] || continue
  compare "$build/src/cli/velvane-cli.exe" "$tree/$picture"
  compared=$((compared + tiles))
done
echo "  $compared tiles compared"

# The window on a virtual display: its controls, Generate's rule and keys, and
# its tiles for the sample against the Linux velvane-cli's; then its places and
# keys again at 144 pixels per inch. The server so far runs a desktop without a
# display: the window's runs get one of their own, then the server goes again.
window_test=$build/tests/win32/velvane-window-test.exe
if [[ -f $window_test ]]; then
  echo "windows-test: the window (velvane-window-test.exe on a virtual display)"
  window=$scratch/window
  mkdir -p "$window/linux" "$window/windows"
  wineserver -k 2>/dev/null || true
  wineserver -w
  # shellcheck disable=SC2016  # the inner script expands its own arguments
  if ! VELVANE_WINDOW_PICTURE=$(winpath "$pictures/sample.jpg") \
    VELVANE_WINDOW_TILES=$(winpath "$window/windows") xvfb-run -a bash -c '
      wineserver -p 60
      VELVANE_WINDOW_DPI=96 wine "$1" --gtest_brief=1 >"$2/96.log" 2>&1 || exit 1
      desktop="HKCU\Control Panel\Desktop"
      wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
      VELVANE_WINDOW_DPI=144 wine "$1" --gtest_brief=1 --gtest_filter="*Places*:*Keys*" \
        >"$2/144.log" 2>&1 || exit 1
      wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
      wineserver -k' window "$window_test" "$window"; then
    cat "$window"/*.log >&2
    fail "velvane-window-test.exe"
  else
    grep -hE '^\[  (PASSED|SKIPPED) ' "$window/96.log" "$window/144.log" |
      sed "s|^|  velvane-window-test.exe: |"
  fi
  wineserver -w
  wineserver -p 60 2>/dev/null || true
  rm -f "$window"/*.log
  "$linux_cli" "$pictures/sample.jpg" "$window/linux" >/dev/null 2>&1 || fail "Linux velvane-cli"
  if ! diff -r "$window/linux" "$window/windows" >/dev/null; then
    fail "the window's tiles differ from the Linux velvane-cli's"
  fi
  echo "  $(find "$window/windows" -type f | wc -l) tiles of the window compared"
fi

echo "windows-test: Steam's folder from the registry"
steam="$scratch/Steam Files"
library="$scratch/Library Two"
mkdir -p "$steam/steamapps/common/Half-Life/cstrike" "$steam/steamapps/common/Half-Life/valve" \
  "$library/steamapps/common/Half-Life/dod"
for game in "$steam/steamapps/common/Half-Life/cstrike" "$steam/steamapps/common/Half-Life/valve" \
  "$library/steamapps/common/Half-Life/dod"; do
  echo 'game "Made Up"' >"$game/liblist.gam"
done
# Steam writes its own folder with "/" and the libraries' with doubled "\".
steam_windows=$(winpath "$steam")
library_windows=$(winpath "$library")
cat >"$steam/steamapps/libraryfolders.vdf" <<EOF
"libraryfolders"
{
	"0"
	{
		"path"		"${steam_windows//\\/\\\\}"
	}
	"1"
	{
		"path"		"${library_windows//\\/\\\\}"
	}
}
EOF
# The registry spells Steam's folder in lower case with "/", as Steam may:
# Windows ignores the case, so each game is listed once, with "\" alone.
steam_lower=${steam_windows,,}
wine reg add 'HKCU\Software\Valve\Steam' /v SteamPath /t REG_SZ /d "${steam_lower//\\//}" /f \
  >/dev/null 2>&1
listed=$(wine "$build/src/cli/velvane-cli.exe" --list-games 2>&1 | tr -d '\r')
if [[ $(echo "$listed" | cut -f1 | tr '\n' ' ') != "cstrike valve dod " ]]; then
  fail "--list-games found: '$listed'"
fi
if [[ $(echo "$listed" | cut -f2 | head -n1) != "$steam_lower\steamapps\common\Half-Life\cstrike" ]]; then
  fail "--list-games gave the path '$(echo "$listed" | cut -f2 | head -n1)'"
fi
wine "$build/src/cli/velvane-cli.exe" --game=cstrike "$(winpath "$pictures/sample.jpg")" \
  >/dev/null 2>&1 || fail "--game=cstrike"
wine "$build/src/cli/velvane-cli.exe" --check --game=cstrike >/dev/null 2>&1 ||
  fail "--check --game=cstrike"
wine "$build/src/cli/velvane-cli.exe" --assemble --game=cstrike \
  "$(winpath "$scratch/assembled.png")" >/dev/null 2>&1 || fail "--assemble --game=cstrike"
[[ -s $scratch/assembled.png ]] || fail "--assemble wrote nothing"

echo "windows-test: the zip's velvane-cli.exe"
unzip -q "$zip_file" -d "$scratch/unzipped"
zipped=$(echo "$scratch"/unzipped/*/velvane-cli.exe)
objdump_dlls=$(x86_64-w64-mingw32-objdump -p "$zipped" | sed -n 's/^\tDLL Name: //p' | tr '\n' ' ')
for dll in $objdump_dlls; do
  case ${dll,,} in
    kernel32.dll | msvcrt.dll | shell32.dll | advapi32.dll | user32.dll | \
      api-ms-win-core-synch-l1-2-0.dll) ;;
    *) fail "the zip's program needs $dll" ;;
  esac
done
compare "$zipped" "$pictures/sample.jpg"
[[ $tiles == 12 ]] || fail "the zip's program made $tiles tiles"

echo "windows-test: the installer, silently in and out, over an older version"
setup=$build/velvane-$version-windows-x64-setup.exe
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velvane'
stage=$build/velvane-$version-windows-x64
# An older version: the same files, one more and a folder of its own.
old_stage=$scratch/old-stage
cp -r "$stage" "$old_stage"
echo "only in the older version" >"$old_stage/old-notes.txt"
mkdir "$old_stage/old-folder"
echo "only in the older version" >"$old_stage/old-folder/old.txt"
bash packaging/windows/installer-files.sh "$old_stage" >"$scratch/old-files.nsh"
window_define=()
if [[ -f $stage/velvane.exe ]]; then window_define=(-DWINDOW); fi
makensis -V1 -DVERSION=0.0.1 -DSTAGE="$old_stage" -DFILES="$scratch/old-files.nsh" \
  -DPICTURES="$build/installer-pictures" -DOUTFILE="$scratch/old-setup.exe" "${window_define[@]}" \
  "$tree/packaging/windows/velvane.nsi"
wine "$scratch/old-setup.exe" /S >/dev/null 2>&1 || fail "the older installer's status"
installed=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Local/Programs/Velvane)
[[ -f $installed/old-folder/old.txt ]] || fail "the older version was not installed"
wine "$setup" /S >/dev/null 2>&1 || fail "the installer's status"
[[ ! -e $installed/old-notes.txt && ! -e $installed/old-folder ]] ||
  fail "the older version's files stayed: $(cd "$installed" && find . -name 'old*' | tr '\n' ' ')"
shortcut=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/"Start Menu"/Programs/Velvane.lnk)
if ! diff -r -x uninstall.exe "$stage" "$installed" >/dev/null 2>&1; then
  fail "the installed files differ from the zip's"
fi
[[ -f $installed/uninstall.exe ]] || fail "no uninstaller installed"
[[ -f $shortcut ]] || fail "no Start-menu shortcut"
wine reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q "REG_SZ[[:space:]]*$version$" ||
  fail "no uninstall entry of version $version"
# A game folder with a tile set of the installed program and a file of the user's.
game=$scratch/game/cstrike/resource/background
mkdir -p "$game"
echo "mine" >"$game/notes.txt"
wine "$installed/velvane-cli.exe" "$(winpath "$pictures/sample.jpg")" "$(winpath "$game")" \
  >/dev/null 2>&1 || fail "the installed velvane-cli.exe"
before=$(cd "$game" && find . -type f -exec sha256sum {} + | sort)
# While velvane.exe runs (on the virtual display), neither the installer nor
# the uninstaller goes on: silently they end with status 3 and change
# nothing. The program runs once Wine has mapped its file.
program=$installed/velvane.exe
wine "$program" >/dev/null 2>&1 &
running=$!
mapped=$(realpath -m "$program")
for _ in $(seq 600); do
  if grep -qF "$mapped" "/proc/$running/maps" 2>/dev/null || ! kill -0 "$running" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
if grep -qF "$mapped" "/proc/$running/maps" 2>/dev/null; then
  status=0
  wine "$setup" /S >/dev/null 2>&1 || status=$?
  [[ $status == 3 ]] || fail "the installer's status with $(basename "$program") running: $status"
  status=0
  cp "$installed/uninstall.exe" "$scratch/uninstall.exe"
  wine "$scratch/uninstall.exe" /S "_?=$(winpath "$installed")" >/dev/null 2>&1 || status=$?
  [[ $status == 3 ]] || fail "the uninstaller's status with $(basename "$program") running: $status"
  diff -r -x uninstall.exe "$stage" "$installed" >/dev/null 2>&1 ||
    fail "a refused installer or uninstaller changed the installed files"
  kill "$running" 2>/dev/null || true
else
  fail "$(basename "$program") did not stay running"
fi
wait "$running" 2>/dev/null || true

# The original tiles Velvane kept are the user's: the uninstaller leaves them.
kept=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Local/velvane)
mkdir -p "$kept/kept/made-up-0000000000000000"
echo "an original tile" >"$kept/kept/made-up-0000000000000000/800_1_a_loading.tga"
kept_before=$(cd "$kept" && find . -type f -exec sha256sum {} + | sort)
# The uninstaller runs from a copy, as it does itself, so that it can delete
# its own file; _?= names the folder and keeps it in the foreground.
cp "$installed/uninstall.exe" "$scratch/uninstall.exe"
wine "$scratch/uninstall.exe" /S "_?=$(winpath "$installed")" >/dev/null 2>&1 ||
  fail "the uninstaller's status"
[[ ! -e $installed ]] || fail "left behind: $(cd "$installed" && find . | tr '\n' ' ')"
[[ ! -e $shortcut ]] || fail "the Start-menu shortcut stayed"
if wine reg query "$key" >/dev/null 2>&1; then fail "the uninstall entry stayed"; fi
after=$(cd "$game" && find . -type f -exec sha256sum {} + | sort)
[[ $before == "$after" && $(echo "$after" | wc -l) == 13 ]] ||
  fail "the uninstaller touched the game folder"
[[ $(cd "$kept" && find . -type f -exec sha256sum {} + | sort) == "$kept_before" ]] ||
  fail "the uninstaller touched the kept original tiles"

if ((failures > 0)); then
  echo "windows-test: $failures check(s) failed" >&2
  exit 1
fi
echo "windows-test: all passed"
