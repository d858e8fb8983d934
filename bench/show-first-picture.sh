#!/usr/bin/env bash
# werbpic show of a folder of photos, as a person starts it: the time from
# the command to the first picture on the screen (an Xvfb screen of
# 640 x 480, with a window manager), the median of RUNS runs (5), each with
# an empty picture cache. Against two baselines of the same run: the same
# show of a folder of that one photo alone, and of a folder of its picture
# made beforehand (the window's own start-up, with nothing to make).
#
#   bench/show-first-picture.sh [BUILD_DIR]   (a build without sanitizers)
#   PHOTOS=200 SIZE=4000x3000 RUNS=5 bench/show-first-picture.sh
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
photos=${PHOTOS:-200}
size=${SIZE:-4000x3000}
runs=${RUNS:-5}
source "$source_dir/tests/x_session.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/werb-show-bench.XXXXXX")
trap 'x_stop; rm -rf "$work"' EXIT
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

# Something like a camera's photo: soft shapes, fine grain, about 4 MB as a
# JPEG of quality 92; each copy made a file of its own by bytes after its
# end (which a JPEG reader passes over), so no two share a cache entry.
mkdir "$work/many" "$work/one" "$work/ready"
small_w=$(( ${size%x*} / 8 )) small_h=$(( ${size#*x} / 8 ))
timeout 600 "$CONVERT" -size "${small_w}x${small_h}" plasma:fractal -seed 1 -blur 0x2 \
  -resize "$size!" -attenuate 0.4 +noise Gaussian -quality 92 "$work/photo.jpg"
for i in $(seq -w 1 "$photos"); do
  { cat "$work/photo.jpg"; printf 'copy %s' "$i"; } >"$work/many/IMG_$i.jpg"
done
cp "$work/many/IMG_$(seq -w 1 "$photos" | head -1).jpg" "$work/one/"
timeout 600 "$build/werbpic" encode "$work/one" -o "$work/ready"

x_start 640x480 wm
# A checksum of the X screen's dump.
screen_sum() { timeout 20 xwd -root -silent | md5sum | cut -d' ' -f1; }
blank=$(screen_sum)
# end_show PID: Esc, again until it is taken (the window may not have the
# keyboard yet), and the window gone again.
end_show_of() {
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || break
    timeout 10 xdotool key Escape
    sleep 0.2
  done
  wait "$1" || true
  for _ in $(seq 100); do [ "$(screen_sum)" = "$blank" ] && break; sleep 0.05; done
}
# The screen of the first picture (the same in all three folders), shown
# at leisure.
XDG_CACHE_HOME="$work/cache" timeout 120 "$build/werbpic" show "$work/ready" &
sleep 3
picture=$(screen_sum)
end_show_of $!
[ "$picture" != "$blank" ] || { echo "show-first-picture.sh: the picture was not shown" >&2; exit 1; }
# first_picture DIR: milliseconds from the start of werbpic show DIR to the
# screen of the first picture, then Esc.
first_picture() {
  rm -rf "$work/cache"
  local started now sum
  started=$(date +%s%N)
  XDG_CACHE_HOME="$work/cache" timeout 120 "$build/werbpic" show "$1" &
  local pid=$!
  for _ in $(seq 2000); do
    sum=$(screen_sum)
    [ "$sum" = "$picture" ] && break
  done
  now=$(date +%s%N)
  end_show_of "$pid" >&2
  echo $(((now - started) / 1000000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
declare -A times
for _ in $(seq "$runs"); do
  # In turns, so that every kind meets the machine in the same state.
  for kind in ready one many; do times[$kind]+="$(first_picture "$work/$kind") "; done
done
for kind in ready one many; do
  m=$(tr ' ' '\n' <<<"${times[$kind]}" | sed '/^$/d' | median)
  case $kind in
    ready) label="a folder of its picture (baseline)" ready_ms=$m ;;
    one) label="a folder of the one photo (baseline)" ;;
    many) label="a folder of $photos photos of $size" ;;
  esac
  printf '%-44s first picture after %5d ms (%+d ms against the picture)\n' "$label" "$m" \
    $((m - ready_ms))
done
