#!/usr/bin/env bash
# Times velvane-cli end to end against djpeg -dct float decoding the same
# JPEG to /dev/null (and, when they are installed, ImageMagick and Pillow doing
# the same job), with the peak memory of each, on classes of pictures made
# here with cjpeg: photo-like (fine grain) at quality 90 4:2:0, 75 and 90
# 4:4:4, progressive and greyscale, a smooth render (a fractal) at 92 4:2:0
# and 95 4:4:4, an 8000 x 6000 photo and the 1024 x 768 example. Tiles go to
# the disk that holds the build (flushed there, as the program does), the
# photo's also to tmpfs. Both roads of the second thread: the area average
# (light: the JPEG's own decoding split, "--threads 2") and bicubic sampling
# (heavy: whole rows decoded ahead), each by default and with --threads 1
# ("-t1"). Given a second build (BEFORE_BUILD), its velvane-cli runs in the
# same alternation ("before", "before-t1"). Then the window's peak after
# loading the largest picture and generating its tiles.
# Usage: bench/cli_bench.sh [BUILD_DIR] [RUNS] [BEFORE_BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-9}
before=${3:-}
cli=$build/src/cli/velvane-cli
window=$build/tests/gui/velvane-window-peak
[[ -x $cli ]] || { echo "cli_bench: build first ($cli missing)" >&2; exit 1; }
before_cli=""
if [[ -n $before ]]; then
  before_cli=$(realpath "$before/src/cli/velvane-cli")
  [[ -x $before_cli ]] || { echo "cli_bench: $before_cli missing" >&2; exit 1; }
fi
command -v djpeg >/dev/null || { echo "cli_bench: djpeg missing (libjpeg-turbo-progs)" >&2; exit 1; }

work=$(mktemp -d)
# Tiles in memory where there is a tmpfs: the work alone, without the disk.
memory=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
# Tiles on the disk that holds the build: the flushes of a real job.
disk=$(mktemp -d -p "$build")
trap 'rm -rf "$work" "$memory" "$disk"' EXIT
[[ $(stat -f -c %T "$memory") == tmpfs ]] || echo "cli_bench: no tmpfs, 'tmpfs' rows write to $memory" >&2
[[ $(stat -f -c %T "$disk") != tmpfs ]] || echo "cli_bench: $build is on a tmpfs, 'disk' rows are not on a disk" >&2

# Photo-like pictures: smooth colour fields with fine grain, about 3 MB as
# JPEG at quality 90 for 4000 x 3000; a smooth render: the Mandelbrot set's
# outside in slow colour waves.
cc -O2 -o "$work/make_photo" bench/make_photo.c -lm
cc -O2 -o "$work/make_fractal" bench/make_fractal.c -lm
"$work/make_photo" 4000 3000 13 > "$work/photo.ppm"
"$work/make_fractal" 4000 3000 > "$work/fractal.ppm"
cjpeg -quality 90 "$work/photo.ppm" > "$work/photo-q90.jpg"
cjpeg -quality 75 "$work/photo.ppm" > "$work/photo-q75.jpg"
cjpeg -quality 90 -sample 1x1 "$work/photo.ppm" > "$work/photo-q90-444.jpg"
cjpeg -quality 90 -progressive "$work/photo.ppm" > "$work/photo-q90-prog.jpg"
cjpeg -quality 90 -grayscale "$work/photo.ppm" > "$work/photo-q90-grey.jpg"
cjpeg -quality 92 "$work/fractal.ppm" > "$work/fractal-q92.jpg"
cjpeg -quality 95 -sample 1x1 "$work/fractal.ppm" > "$work/fractal-q95-444.jpg"
"$work/make_photo" 8000 6000 13 | cjpeg -quality 90 > "$work/photo-8000x6000.jpg"
rm "$work/photo.ppm" "$work/fractal.ppm"
cp examples/sample.jpg "$work/sample.jpg"

jobs=(velvane-cli velvane-cli-t1 velvane-cli-t2)
[[ -n $before_cli ]] && jobs+=(before before-t1)
jobs+=(djpeg)
have_magick=false have_pillow=false
if command -v convert >/dev/null && convert -version 2>/dev/null | grep -q ImageMagick; then
  have_magick=true
  jobs+=(imagemagick)
fi
if python3 -c "import PIL" 2>/dev/null; then
  have_pillow=true
  jobs+=(pillow)
fi

# The same job for each tool: the picture to 800 x 604, its top 800 x 600 as
# twelve TGA tiles (djpeg only decodes: the reference). Alternating runs of
# every job; medians of wall and CPU time, and the peak resident memory.
cat > "$work/pillow_tiles.py" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB").resize((800, 604), Image.BILINEAR)
for r, (y, h) in enumerate([(0, 256), (256, 256), (512, 88)]):
    for c, (x, w) in enumerate([(0, 256), (256, 256), (512, 256), (768, 32)]):
        im.crop((x, y, x + w, y + h)).save("%s/pil_%d%d.tga" % (sys.argv[2], r, c))
PY
python3 - "$runs" "$work" "$cli" "$memory" "$disk" "$before_cli" "${jobs[@]}" <<'PY' > "$work/results"
import os, statistics, subprocess, sys, time
runs, work, cli = int(sys.argv[1]), sys.argv[2], sys.argv[3]
folders = {"tmpfs": sys.argv[4], "disk": sys.argv[5]}
before = sys.argv[6]
jobs = sys.argv[7:]
# The rows: a picture, where its tiles go, and the sampler where it is not
# the default area average. Bicubic is work enough to decode on a second
# thread; the area average is light, so only the JPEG's own split helps it.
bicubic = ["--resample", "bicubic"]
rows = [("sample.jpg", "disk", []), ("photo-q90.jpg", "disk", []),
        ("photo-q90.jpg", "tmpfs", []), ("photo-q75.jpg", "disk", []),
        ("photo-q90-444.jpg", "disk", []), ("fractal-q92.jpg", "disk", []),
        ("fractal-q95-444.jpg", "disk", []), ("photo-8000x6000.jpg", "disk", []),
        ("photo-q90-prog.jpg", "disk", []), ("photo-q90-grey.jpg", "disk", []),
        ("photo-q90.jpg", "disk", bicubic), ("fractal-q92.jpg", "disk", bicubic)]
def command(job, picture, tiles, options=()):
    return {
        "velvane-cli": [cli, *options, picture, tiles],
        "velvane-cli-t1": [cli, "--threads", "1", *options, picture, tiles],
        "velvane-cli-t2": [cli, "--threads", "2", *options, picture, tiles],
        "before": [before, *options, picture, tiles],
        "before-t1": [before, "--threads", "1", *options, picture, tiles],
        "djpeg": ["djpeg", "-dct", "float", "-outfile", "/dev/null", picture],
        "imagemagick": ["convert", picture, "-filter", "Triangle", "-resize", "800x604!",
                        "-crop", "800x600+0+0", "+repage", "-crop", "256x256", "+repage",
                        tiles + "/magick_%d.tga"],
        "pillow": ["python3", work + "/pillow_tiles.py", picture, tiles],
    }[job]
def run(cmd):
    start = time.perf_counter()
    pid = os.posix_spawnp(cmd[0], cmd, os.environ,
                          file_actions=[(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0)])
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        sys.exit("cli_bench: %s failed" % " ".join(cmd))
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime
# Peak resident memory from GNU time: a child's own figure would count the
# memory of this script that it started from.
def peak(cmd):
    out = work + "/peak"
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out] + cmd, stdout=subprocess.DEVNULL,
                   check=True)
    return int(open(out).read().split()[-1])
for picture, place, options in rows:
    path, tiles = work + "/" + picture, folders[place]
    samples = {job: [] for job in jobs}
    for n in range(runs):
        # Alternating, each round in turned order: no job always follows the same one.
        turn = n % len(jobs)
        for job in jobs[turn:] + jobs[:turn]:
            samples[job].append(run(command(job, path, tiles, options)))
    # A row's name: the picture, and the sampler where it is not the default.
    name = picture + ("," + options[-1] if options else "")
    for job in jobs:
        wall = statistics.median(s[0] for s in samples[job])
        cpu = statistics.median(s[1] for s in samples[job])
        print(name, place, job, wall, cpu, peak(command(job, path, tiles, options)))
PY

printf "%-30s %-6s %-15s %9s %9s %11s %10s %8s\n" picture tiles job "wall (s)" "cpu (s)" "wall/djpeg" "cpu/djpeg" "peak MB"
python3 - "$work/results" <<'PY'
import sys
rows = [line.split() for line in open(sys.argv[1])]
reference = {(r[0], r[1]): (float(r[3]), float(r[4])) for r in rows if r[2] == "djpeg"}
for picture, place, job, wall, cpu, peak in rows:
    dw, dc = reference[picture, place]
    print("%-30s %-6s %-15s %9.3f %9.3f %11.2f %10.2f %8.1f" % (
        picture, place if job != "djpeg" else "-", job, float(wall), float(cpu),
        float(wall) / dw, float(cpu) / max(dc, 1e-3), int(peak) / 1024))
PY
# Each road against its own one thread: wall and CPU of the default and of
# --threads 2 divided by --threads 1's (before: the second build's default
# by its own --threads 1).
echo
printf "%-30s %-6s %17s %17s %17s\n" picture tiles "default / -t1" "-t2 / -t1" "before / its -t1"
python3 - "$work/results" <<'PY'
import sys
rows = [line.split() for line in open(sys.argv[1])]
seen, times = [], {}
for picture, place, job, wall, cpu, peak in rows:
    if (picture, place) not in seen: seen.append((picture, place))
    times[picture, place, job] = (float(wall), float(cpu))
def ratio(key, job, base):
    if (*key, job) not in times: return "-"
    (w, c), (bw, bc) = times[(*key, job)], times[(*key, base)]
    return "%.2f / %.2f" % (w / bw, c / max(bc, 1e-3))
for key in seen:
    print("%-30s %-6s %17s %17s %17s" % (*key, ratio(key, "velvane-cli", "velvane-cli-t1"),
          ratio(key, "velvane-cli-t2", "velvane-cli-t1"), ratio(key, "before", "before-t1")))
PY
$have_magick || echo "(ImageMagick not installed: not compared)"
$have_pillow || echo "(Pillow not installed: not compared)"

if [[ -x $window ]]; then
  peak=$(QT_QPA_PLATFORM=offscreen "$window" "$work/photo-8000x6000.jpg" "$memory" 2>/dev/null) ||
    { echo "cli_bench: the window run failed" >&2; exit 1; }
  python3 -c "print('window, photo-8000x6000.jpg loaded and generated: peak %.1f MB' % ($peak / 1024))"
fi
