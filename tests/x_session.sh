# Helpers for running werbshow on a private X server; sourced by the window
# tests and the window benchmark. Every program started here runs under
# `timeout`, and x_stop ends only what x_start started.

# ImageMagick's own convert, not whatever else is first on the path.
CONVERT=convert
[ -x /usr/bin/convert ] && CONVERT=/usr/bin/convert

# x_start WIDTHxHEIGHT [wm]: starts Xvfb on a free display (it picks the
# number itself and tells it through -displayfd), with openbox when asked,
# and exports DISPLAY. X_DEPTH sets the bits a pixel (24).
x_start() {
  local fifo
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/werb-xfd.XXXXXX")
  mkfifo "$fifo"
  timeout 600 Xvfb -displayfd 3 -screen 0 "${1}x${X_DEPTH:-24}" -nolisten tcp -noreset 3>"$fifo" \
    2>/dev/null &
  X_PID=$!
  local num=""
  read -r -t 20 num <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$num" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$num"
  WM_PID=""
  if [ "${2:-}" = wm ]; then
    timeout 600 openbox --sm-disable >/dev/null 2>&1 &
    WM_PID=$!
    local i
    for i in $(seq 100); do
      timeout 5 wmctrl -m >/dev/null 2>&1 && return 0
      sleep 0.05
    done
    echo "openbox did not start" >&2
    return 1
  fi
}

x_stop() {
  local pid
  for pid in ${WM_PID:-} ${X_PID:-}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  WM_PID=""
  X_PID=""
  return 0
}

# x_shot FILE.png: the whole X screen.
x_shot() {
  timeout 20 xwd -root -silent | timeout 20 "$CONVERT" xwd:- "$1"
}

# make_pictures DIR N [ROWS]: WERB001.PIC to WERBnnn.PIC, 640 pixels wide,
# ROWS rows (480), of 8 x 8 blocks whose colour steps along the row, down
# the screen and from picture to picture.
make_pictures() {
  perl -e '
    my ($dir, $count, $rows) = @ARGV;
    for my $n (1 .. $count) {
      open(my $f, ">", sprintf("%s/WERB%03d.PIC", $dir, $n)) or die "$!";
      binmode $f;
      print $f pack("n", 640);
      for my $y (0 .. $rows - 1) {
        print $f join("", map { chr(((($_ + int($y / 8) + $n) % 16) << 4) | 7) } 0 .. 79);
      }
      close $f;
    }' "$1" "$2" "${3:-480}"
}

# make_solid_pictures DIR N: full-screen pictures of one colour each, picture
# n in colour 1 + (n - 1) % 15 (never black).
make_solid_pictures() {
  perl -e '
    my ($dir, $count) = @ARGV;
    for my $n (1 .. $count) {
      open(my $f, ">", sprintf("%s/WERB%03d.PIC", $dir, $n)) or die "$!";
      binmode $f;
      my $c = 1 + ($n - 1) % 15;
      print $f pack("n", 640), chr(($c << 4) | 15) x (640 * 480 / 16);
      close $f;
    }' "$1" "$2"
}
