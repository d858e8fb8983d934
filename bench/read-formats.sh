#!/usr/bin/env bash
# Measures `werbpic encode` of one large photo (6000 x 4000 by default) saved
# in each format it reads, as a whole process: peak resident memory and
# elapsed time, each also as a ratio against the same photo as JPEG,
# measured in the same run (best of RUNS runs).
#
#   bench/read-formats.sh [WERBPIC]   (default: build/werbpic; a release build)
#   SIZE=3000x2000 RUNS=3 bench/read-formats.sh
set -euo pipefail

werbpic=${1:-build/werbpic}
size=${SIZE:-6000x4000}
runs=${RUNS:-3}
[ -x "$werbpic" ] || { echo "read-formats.sh: $werbpic: not found (build it first)" >&2; exit 1; }
werbpic=$(realpath "$werbpic")
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Something like a photo: soft shapes, fine grain, 8 bits a channel.
small_w=$(( ${size%x*} / 8 )) small_h=$(( ${size#*x} / 8 ))
timeout 600 "$convert" -size "${small_w}x${small_h}" plasma:fractal -seed 1 -blur 0x2 \
  -resize "$size!" -attenuate 0.4 +noise Gaussian -depth 8 \
  -define png:exclude-chunks=gAMA,cHRM,bKGD PNG24:photo.png
timeout 600 "$convert" photo.png -quality 90 photo.jpg
timeout 600 cwebp -quiet -q 90 photo.png -o photo.webp
timeout 600 "$convert" photo.png -compress lzw photo.tif
timeout 600 heif-enc -q 80 photo.png -o photo.heic >/dev/null
timeout 900 "$convert" photo.png -quality 80 -define heic:speed=8 photo.avif
timeout 600 cjxl -q 90 -e 3 photo.png photo.jxl 2>/dev/null

# Best peak resident set (KB) and elapsed seconds of RUNS runs.
measure() {
  local best_kb="" best_s="" kb s
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%M %e' -o t.txt timeout 600 "$werbpic" encode --force "$1" -o out.pic
    read -r kb s <t.txt
    if [ -z "$best_kb" ] || [ "$kb" -lt "$best_kb" ]; then best_kb=$kb; fi
    if [ -z "$best_s" ] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then best_s=$s; fi
  done
  echo "$best_kb $best_s"
}

read -r jpeg_kb jpeg_s < <(measure photo.jpg)
printf '%-6s %10s %8s %9s %8s %8s\n' format bytes peak_MB seconds mem/JPEG time/JPEG
for f in photo.jpg photo.png photo.webp photo.tif photo.heic photo.avif photo.jxl; do
  [ -s "$f" ] || { echo "${f#photo.}: not made"; continue; }
  read -r kb s < <(measure "$f")
  awk -v f="${f#photo.}" -v bytes="$(stat -c %s "$f")" -v kb="$kb" -v s="$s" \
    -v jkb="$jpeg_kb" -v js="$jpeg_s" \
    'BEGIN { printf "%-6s %10d %8.0f %9.2f %8.2f %8.2f\n", f, bytes, kb / 1024, s, kb / jkb, s / js }'
done
