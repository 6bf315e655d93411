#!/usr/bin/env bash
# Makes docs/framing.png: one wide photo as the game shows it with
# --aspect stretch, crop (its focus on the sun) and pad, side by side. Each panel is the tile set
# that velvane-cli writes, put back together with velvane-cli --assemble.
# Needs a build of velvane-cli, djpeg and netpbm.
#
#   bash scripts/framing-picture.sh [BUILD_DIR]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cli=$build/src/cli/velvane-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sample's middle band, 1024 x 448: much wider than the game's 4:3.
djpeg "$root/examples/sample.jpg" | pamcut -top 100 -height 448 | pnmtopng >"$work/wide.png"

panels=()
for options in "stretch" "crop --focus 0.8,0.5" "pad"; do
  read -r aspect more <<<"$options"
  mkdir "$work/$aspect"
  # shellcheck disable=SC2086  # more holds further options, word-split on purpose
  "$cli" --aspect $options --resample area "$work/wide.png" "$work/$aspect" >/dev/null
  "$cli" --assemble "$work/$aspect" "$work/$aspect.png" >/dev/null
  pngtopam "$work/$aspect.png" | pamscale -width 400 >"$work/$aspect.ppm"
  pbmtext -builtin fixed -- "--aspect $aspect${more:+ $more}" | pamscale -quiet -xyfit 380 26 |
    pnmpad -white -width 400 -height 56 -halign 0.5 -valign 0.5 | ppmtoppm >"$work/$aspect-label.ppm"
  pamcat -topbottom "$work/$aspect.ppm" "$work/$aspect-label.ppm" >"$work/$aspect-panel.ppm"
  panels+=("$work/$aspect-panel.ppm")
done

ppmmake white 12 356 >"$work/gap.ppm"
pamcat -leftright "${panels[0]}" "$work/gap.ppm" "${panels[1]}" "$work/gap.ppm" "${panels[2]}" |
  pnmtopng -compression 9 >"$root/docs/framing.png"
echo "$root/docs/framing.png"
