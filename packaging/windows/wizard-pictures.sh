#!/usr/bin/env bash
# Makes the installer's wizard pictures from Velvane's own start picture and
# icon, as 24-bit BMPs in OUTDIR: wizard.bmp (164x314, the welcome and
# finish pages) and header.bmp (150x57, the other pages' header).
#
#   bash packaging/windows/wizard-pictures.sh OUTDIR
set -euo pipefail
resources=$(cd "$(dirname "$0")/../../resources" && pwd)
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The start picture covering 164x314 (scaled to the height, the middle cut),
# the 128-pixel icon over it below the name.
giftopnm "$resources/pictures/StartPicture.gif" 2>/dev/null | pamscale -ysize 314 >"$work/scaled.ppm"
width=$(pamfile "$work/scaled.ppm" | sed -n 's/.*, \([0-9]*\) by .*/\1/p')
if ((width >= 164)); then
  pamcut -left $(((width - 164) / 2)) -width 164 "$work/scaled.ppm" >"$work/back.ppm"
else
  pnmpad -black -width 164 -halign 0.5 "$work/scaled.ppm" >"$work/back.ppm"
fi
pngtopam -alphapam "$resources/icons/velvane-128.png" >"$work/icon.pam"
pamcomp -xoff 18 -yoff 120 "$work/icon.pam" "$work/back.ppm" | ppmtobmp -bpp 24 >"$out/wizard.bmp" 2>/dev/null

# The 48-pixel icon on white, at the right of the header.
ppmmake white 150 57 >"$work/white.ppm"
pngtopam -alphapam "$resources/icons/velvane-48.png" >"$work/small.pam"
pamcomp -xoff 96 -yoff 4 "$work/small.pam" "$work/white.ppm" | ppmtobmp -bpp 24 >"$out/header.bmp" 2>/dev/null
