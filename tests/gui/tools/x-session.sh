# The session of the screenshot scripts, sourced by them once they run on the
# virtual X display with $build (the build dir) and $work (their scratch
# folder) set: it starts openbox, and at exit ends what it started and
# removes $work. Its helpers wait for windows by title, find their frames,
# save the screen's part that holds them, click, start the program, pick the
# source picture and open the folder dialog.

pids=()
end_session() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap end_session EXIT

openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

fail() {
  echo "$(basename "$0" .sh): $*" >&2
  exit 1
}
# The id of the visible window with this exact title, waiting up to 10 seconds.
window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    if [[ -n "$id" ]]; then
      echo "$id"
      return
    fi
    sleep 0.1
  done
  fail "no window '$1'"
}
gone() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "window '$1' stayed open"
}
# left top right bottom of a window with the frame the window manager gave it.
frame() {
  local x y w h extents fl fr ft fb
  read -r x y w h < <(xwininfo -id "$1" | awk '
    /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {h = $NF}
    END {print x, y, w, h}')
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  IFS=, read -r fl fr ft fb <<<"${extents:-0,0,0,0}"
  echo $((x - fl)) $((y - ft)) $((x + w + fr)) $((y + h + fb))
}
# Saves the screen's part that holds the given windows, frames included.
shot() {
  local file=$1 left=100000 top=100000 right=0 bottom=0 l t r b
  shift
  for id in "$@"; do
    read -r l t r b < <(frame "$id")
    ((l < left)) && left=$l
    ((t < top)) && top=$t
    ((r > right)) && right=$r
    ((b > bottom)) && bottom=$b
  done
  local root
  root=$(xwininfo -root | awk '/Window id/ {print $4}')
  "$build/tests/gui/velvane-grab-window" "$root" "$file" \
    "$left" "$top" $((right - left)) $((bottom - top))
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# Starts the program; $program is its process, $main its window.
start_velvane() {
  "$build/src/app/velvane" &
  program=$!
  pids+=($program)
  main=$(window Velvane)
  sleep 1
}
# The picture: the "..." beside "Source Image", its path typed into the dialog.
choose_picture() {
  local open
  click "$main" 499 34
  open=$(window Open)
  xdotool windowfocus --sync "$open"
  xdotool type --delay 20 "$1"
  xdotool key Return
  gone Open
}
# The folder dialog: the "..." beside "Dest Directory"; $browse is its window.
open_folder_dialog() {
  click "$main" 499 76
  browse=$(window "Select dest Directory")
  xdotool windowfocus --sync "$browse"
}
