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

# A 4000 x 3000 picture with as much fine detail as a sharp photo (about
# 8 MB as JPEG), so that decoding dominates as it does for real pictures.
python3 - "$work/big.ppm" <<'PY'
import sys
w, h = 4000, 3000
row = bytearray(w * 3)
with open(sys.argv[1], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h))
    for y in range(h):
        for x in range(w):
            row[3 * x] = (x * 255 // w) & 255
            row[3 * x + 1] = (x * y) & 255
            row[3 * x + 2] = ((x ^ y) & 63) + (y * 190 // h)
        f.write(row)
PY
cjpeg -quality 90 "$work/big.ppm" > "$work/big.jpg"
cp examples/sample.jpg "$work/sample.jpg"
mkdir -p "$work/tiles"

# best wall time (s) over the runs, then peak RSS (KiB) of one more run
measure() {
  python3 - "$runs" "$@" <<'PY'
import subprocess, sys, time
runs, cmd = int(sys.argv[1]), sys.argv[2:]
best = min(
    (lambda s: (subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True),
                time.perf_counter() - s)[1])(time.perf_counter())
    for _ in range(runs))
print(best)
PY
  /usr/bin/time -o "$work/time" -f "%M" "$@" >/dev/null 2>&1
  cat "$work/time"
}

printf "%-16s %12s %12s %8s %14s %14s\n" picture "cli (s)" "djpeg (s)" ratio "cli peak MB" "djpeg peak MB"
for name in sample big; do
  { read -r ct; read -r cm; } < <(measure "$cli" "$work/$name.jpg" "$work/tiles")
  { read -r dt; read -r dm; } < <(measure djpeg -dct float -outfile /dev/null "$work/$name.jpg")
  python3 -c "print('%-16s %12.3f %12.3f %8.2f %14.1f %14.1f' % ('$name.jpg', $ct, $dt, $ct / max($dt, 0.001), $cm / 1024, $dm / 1024))"
done
