#!/usr/bin/env bash
# werbshow on Xvfb screens of 1920 x 1080 (the picture scaled) and 640 x 480
# (1:1), with a window manager: start-up to the first picture, CPU time while
# waiting 10 s for a key, and keystroke to next picture over 25 keystrokes,
# each against a baseline of the same run.
#
# Then the window's drawing against the headless player's: the same show
# once of one-colour pictures and once of pictures whose colour changes at
# every pixel, in the window (werbshow's CPU time per keystroke) and headless
# (`werbpic play`'s CPU time per picture). The difference between the two
# shows is the drawing of a picture of one-pixel runs, in each program.
# usage: bench/window_bench.sh [BUILD_DIR]   (a build without sanitizers;
#        the probe is always taken from this tree's build/)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
probe=${PROBE:-$source_dir/build/werb-window-probe}
source "$source_dir/tests/x_session.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/werb-window-bench.XXXXXX")
trap 'x_stop; rm -rf "$work"' EXIT
strokes=25
mkdir "$work/solid" "$work/busy"
cp "$build/werbshow" "$work/solid/"
cp "$build/werbshow" "$work/busy/"
make_solid_pictures "$work/solid" $((strokes + 1))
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

# CPU seconds (user + system) of `werbpic play DIR`, the median of 5 runs.
play_cpu() {
  python3 - "$build/werbpic" "$1" <<'PY'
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
for size in 1920x1080 640x480; do
  echo "--- screen $size"
  x_start "$size" wm
  timeout 120 "$probe" "$work/solid" "$build/werbpic" "$strokes" | tee "$work/solid.out"
  echo "--- screen $size, pictures of one-pixel runs"
  timeout 120 "$probe" "$work/busy" "$build/werbpic" "$strokes" | tee "$work/busy.out"
  x_stop
  solid_play=$(play_cpu "$work/solid")
  busy_play=$(play_cpu "$work/busy")
  solid_win=$(sed -n 's/.*CPU time per keystroke: \([0-9.]*\) ms/\1/p' "$work/solid.out")
  busy_win=$(sed -n 's/.*CPU time per keystroke: \([0-9.]*\) ms/\1/p' "$work/busy.out")
  awk -v sw="$solid_win" -v bw="$busy_win" -v sp="$solid_play" -v bp="$busy_play" \
      -v n=$((strokes + 1)) 'BEGIN {
    win = bw - sw; play = (bp - sp) * 1000 / n
    printf "drawing a picture of one-pixel runs: window %.2f ms, play %.2f ms (ratio %.2f, target at most 1.2)\n",
      win, play, (play > 0 ? win / play : 0) }'
done
