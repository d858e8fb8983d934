#!/usr/bin/env bash
# werbshow on Xvfb screens of 1920 x 1080 (the picture scaled) and 640 x 480
# (1:1), with a window manager: start-up to the first picture, CPU time while
# waiting 10 s for a key, and keystroke to next picture over 25 keystrokes,
# each against a baseline of the same run.
# usage: bench/window_bench.sh [BUILD_DIR]   (a build without sanitizers)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
source "$source_dir/tests/x_session.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/werb-window-bench.XXXXXX")
trap 'x_stop; rm -rf "$work"' EXIT
strokes=25
cp "$build/werbshow" "$work/"
make_solid_pictures "$work" $((strokes + 1))
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
for size in 1920x1080 640x480; do
  echo "--- screen $size"
  x_start "$size" wm
  timeout 120 "$build/werb-window-probe" "$work" "$build/werbpic" "$strokes"
  x_stop
done
