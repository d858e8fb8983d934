#!/usr/bin/env bash
# werbshow on Xvfb screens of 1920 x 1080 (the picture scaled) and 640 x 480
# (1:1), with a window manager: start-up to the first picture (the median of
# STARTS runs, 9 unless set), CPU time while waiting 10 s for a key, and
# keystroke to next picture over 25 keystrokes, each against a baseline of
# the same run.
#
# Then the window's drawing against the headless player's: the same show
# once of one-colour pictures and once of pictures whose colour changes at
# every pixel, in the window (werbshow's CPU time per keystroke) and headless
# (`werbpic play`'s CPU time per picture). The difference between the two
# shows is the drawing of a picture of one-pixel runs, in each program.
# With a second build (an earlier werbshow to hold against), every
# measurement is made for both in the same run: the start-ups take turns,
# round by round, and the rest runs for one build after the other.
# usage: bench/window_bench.sh [BUILD_DIR [BASELINE_BUILD_DIR]]   (builds
#        without sanitizers; the probe is always taken from this tree's build/)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
baseline=""
[ -n "${2:-}" ] && baseline=$(cd "$2" && pwd)
probe=${PROBE:-$source_dir/build/werb-window-probe}
starts=${STARTS:-9}
source "$source_dir/tests/x_session.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/werb-window-bench.XXXXXX")
trap 'x_stop; rm -rf "$work"' EXIT
strokes=25
# One folder pair per build: `new` for BUILD_DIR, `old` for the baseline.
builds="new"
[ -n "$baseline" ] && builds="new old"
build_dir() { if [ "$1" = new ]; then echo "$build"; else echo "$baseline"; fi; }
mkdir "$work/busy"
# Picture n: every pixel a new colour, but for a 16 x 16 block at the centre
# in the colour that the probe waits for (1 + (n - 1) % 15).
perl -e '
  my ($dir, $count) = @ARGV;
  for my $n (1 .. $count) {
    open(my $f, ">", sprintf("%s/WERB%03d.PIC", $dir, $n)) or die "$!";
    binmode $f;
    my $c = 1 + ($n - 1) % 15;
    my $out = pack("n", 640);
    for my $y (0 .. 479) {
      for my $x (0 .. 639) {
        my $p = ($y >= 232 && $y < 248 && $x >= 312 && $x < 328) ? $c : 1 + ($x + $y) % 15;
        $out .= chr($p << 4);
      }
    }
    print $f $out;
    close $f;
  }' "$work/busy" $((strokes + 1))
for b in $builds; do
  mkdir "$work/$b-solid" "$work/$b-busy"
  make_solid_pictures "$work/$b-solid" $((strokes + 1))
  cp "$work/busy"/WERB*.PIC "$work/$b-busy/"
  cp "$(build_dir "$b")/werbshow" "$work/$b-solid/"
  cp "$(build_dir "$b")/werbshow" "$work/$b-busy/"
done

# CPU seconds (user + system) of `WERBPIC play DIR`, the median of 5 runs.
play_cpu() {
  python3 - "$1" "$2" <<'PY'
import os, resource, subprocess, sys
times = []
for _ in range(5):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(["timeout", "120", sys.argv[1], "play", sys.argv[2]], stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    times.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
print(sorted(times)[2])
PY
}

unset SDL_VIDEODRIVER WAYLAND_DISPLAY
label() { if [ "$1" = new ]; then echo "$build"; else echo "$baseline (baseline)"; fi; }
echo "load: $(uptime)"
for size in 1920x1080 640x480; do
  x_start "$size" wm
  echo "--- screen $size: start-up, $starts rounds"
  dirs=()
  for b in $builds; do dirs+=("$work/$b-solid"); done
  timeout 900 "$probe" --start-up "$starts" "$build/werbpic" "${dirs[@]}" |
    sed "s|$work/new-solid|$(label new)|; s|$work/old-solid|$(label old)|"
  for b in $builds; do
    echo "--- screen $size, $(label "$b")"
    timeout 120 "$probe" "$work/$b-solid" "$build/werbpic" "$strokes" | tee "$work/$b-solid.out"
    echo "--- screen $size, $(label "$b"), pictures of one-pixel runs"
    timeout 120 "$probe" "$work/$b-busy" "$build/werbpic" "$strokes" | tee "$work/$b-busy.out"
  done
  x_stop
  for b in $builds; do
    werbpic="$(build_dir "$b")/werbpic"
    solid_play=$(play_cpu "$werbpic" "$work/$b-solid")
    busy_play=$(play_cpu "$werbpic" "$work/$b-busy")
    solid_win=$(sed -n 's/.*CPU time per keystroke: \([0-9.]*\) ms/\1/p' "$work/$b-solid.out")
    busy_win=$(sed -n 's/.*CPU time per keystroke: \([0-9.]*\) ms/\1/p' "$work/$b-busy.out")
    echo "--- screen $size, $(label "$b")"
    awk -v sw="$solid_win" -v bw="$busy_win" -v sp="$solid_play" -v bp="$busy_play" \
        -v n=$((strokes + 1)) 'BEGIN {
      win = bw - sw; play = (bp - sp) * 1000 / n
      printf "drawing a picture of one-pixel runs: window %.2f ms, play %.2f ms (ratio %.2f, target at most 1.2)\n",
        win, play, (play > 0 ? win / play : 0) }'
  done
done
echo "load: $(uptime)"
