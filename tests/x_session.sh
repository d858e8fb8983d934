# Helpers for running werbshow on a private X server; sourced by the window
# tests and the window benchmark. Every program started here runs under
# `timeout`, and x_stop ends only what x_start started.

source "$(dirname "${BASH_SOURCE[0]}")/imagemagick.sh"
CONVERT=$IM_CONVERT

# x_test_begin NAME TOOL...: what every test of the show on X starts with.
# Checks that each TOOL is installed, makes the work folder $work (removed at
# exit, after the show $show_pid, once set, is ended and the X session
# stopped), and starts the count of failures that `fail` adds to.
x_test_begin() {
  local name=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)"; exit 1; }
  done
  work=$(mktemp -d "${TMPDIR:-/tmp}/werb-$name.XXXXXX")
  show_pid=""
  trap x_test_end EXIT
  # The GL driver and D-Bus keep a little memory to the end of the process;
  # the show's own code is checked for leaks by the unit tests.
  export ASAN_OPTIONS=detect_leaks=0
  unset SDL_VIDEODRIVER WAYLAND_DISPLAY
  failures=0
}
x_test_end() {
  if [ -n "$show_pid" ]; then kill "$show_pid" 2>/dev/null || true; fi
  x_stop
  rm -rf "$work"
}
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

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
    x_await_wm || return 1
  fi
}

# x_await_wm: waits until the window manager has taken over the screen and
# maps the windows it is asked to. openbox names itself on the root window
# before it loads its theme's fonts, which takes seconds where the fontconfig
# cache is empty (a fresh machine), and a window mapped in that time is never
# shown; so it counts as ready only once it has shown a probe window (xlogo),
# a new probe every 2 s.
x_await_wm() {
  local n i probe
  for i in $(seq 101); do
    timeout 5 wmctrl -m >/dev/null 2>&1 && break
    if [ "$i" = 101 ]; then
      echo "openbox did not start" >&2
      return 1
    fi
    sleep 0.05
  done
  for n in $(seq 30); do
    timeout 30 xlogo -geometry 8x8+0+0 -title "werb-wm-probe-$n" >/dev/null 2>&1 &
    probe=$!
    for i in $(seq 20); do
      if timeout 5 xdotool search --onlyvisible --name "^werb-wm-probe-$n\$" >/dev/null 2>&1; then
        kill "$probe" 2>/dev/null
        wait "$probe" 2>/dev/null
        # The probe window gone before the test's own windows come.
        for i in $(seq 50); do
          timeout 5 xdotool search --name "^werb-wm-probe-$n\$" >/dev/null 2>&1 || return 0
          sleep 0.05
        done
        return 0
      fi
      sleep 0.1
    done
    kill "$probe" 2>/dev/null
    wait "$probe" 2>/dev/null
  done
  echo "the window manager shows no window" >&2
  return 1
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

# The show under test runs in the background as $show_pid; the tests keep
# their files in $work.

# end_show: waits for the show; its exit status lands in `code`.
end_show() {
  code=0
  wait "$show_pid" || code=$?
  show_pid=""
}

# await_screen REF: waits until the X screen is REF, pixel for pixel.
await_screen() {
  local i diff=""
  for i in $(seq 100); do
    x_shot "$work/shot.png"
    diff=$(pixels_differing "$work/shot.png" "$1") && return 0
    sleep 0.1
  done
  echo "  the screen differs from $(basename "$1") in $diff pixels"
  return 1
}

# await_window: waits until werbshow's window is mapped; its id lands in
# `window`.
await_window() {
  local i
  for i in $(seq 100); do
    window=$(timeout 5 xdotool search --onlyvisible --name '^werbshow$' 2>/dev/null | head -1)
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  return 1
}

# key NAME: one key typed into the X server.
key() { timeout 10 xdotool key "$1"; }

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
