#!/usr/bin/env bash
# Times velvane-cli end to end against djpeg -dct float decoding the same
# JPEG to /dev/null, and reports the ratio and peak memory of each.
# Usage: bench/cli_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
cli=$build/src/cli/velvane-cli
[[ -x $cli ]] || { echo "cli_bench: build first ($cli missing)" >&2; exit 1; }
command -v djpeg >/dev/null || { echo "cli_bench: djpeg missing (libjpeg-turbo-progs)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 4000 x 3000 photo-like picture: smooth gradients with fine detail.
python3 - "$work/big.ppm" <<'PY'
import sys, math
w, h = 4000, 3000
row = bytearray(w * 3)
with open(sys.argv[1], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h))
    for y in range(h):
        for x in range(w):
            v = int(127 + 60 * math.sin(x / 53.0) * math.cos(y / 41.0))
            row[3 * x] = (x * 255 // w) & 255
            row[3 * x + 1] = v & 255
            row[3 * x + 2] = ((x ^ y) & 63) + (y * 190 // h)
        f.write(row)
PY
cjpeg -quality 90 "$work/big.ppm" > "$work/big.jpg"
cp examples/sample.jpg "$work/sample.jpg"
mkdir -p "$work/tiles"

# best wall time (s) and peak RSS (KiB) over the runs
measure() {
  local best=999999 peak=0 t m
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -o "$work/time" -f "%e %M" "$@" >/dev/null 2>&1
    read -r t m < "$work/time"
    best=$(python3 -c "print(min($best, $t))")
    ((m > peak)) && peak=$m
  done
  echo "$best $peak"
}

printf "%-16s %12s %12s %8s %14s %14s\n" picture "cli (s)" "djpeg (s)" ratio "cli peak MB" "djpeg peak MB"
for name in sample big; do
  read -r ct cm < <(measure "$cli" "$work/$name.jpg" "$work/tiles")
  read -r dt dm < <(measure djpeg -dct float -outfile /dev/null "$work/$name.jpg")
  python3 -c "print('%-16s %12.3f %12.3f %8.2f %14.1f %14.1f' % ('$name.jpg', $ct, $dt, $ct / max($dt, 0.001), $cm / 1024, $dm / 1024))"
done
