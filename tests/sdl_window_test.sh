#!/usr/bin/env bash
# werbshow on a real X server: copied into a folder of pictures and started
# there as a person would, keys typed with xdotool, the X screen held against
# the screens of `werbpic play` for the same folder and keys, and every way
# of ending it from outside.
set -euo pipefail
set -m  # background jobs keep SIGINT, as in a terminal

build=${WERB_BUILD:?WERB_BUILD names the build folder}
source "${WERB_SOURCE:?WERB_SOURCE names the source folder}/tests/x_session.sh"

x_test_begin window Xvfb openbox xdotool wmctrl xprop xwd "$CONVERT" "${IM_COMPARE[0]}" perl
: >"$work/out"

show="$work/show"
mkdir "$show"
cp "$build/werbshow" "$show/"
make_pictures "$show" 3

# Screens to hold the X screen against, for the keys typed below.
timeout 60 "$build/werbpic" play "$show" --keys space,A,esc --shots "$work/ref" || test $? -eq 1

# start_show: werbshow started from its folder, in the background.
start_show() {
  (cd "$show" && exec timeout 60 ./werbshow >>"$work/out" 2>&1) &
  show_pid=$!
}



# await_scaled REF: waits until the 1920 x 1080 X screen shows REF in its
# middle 1440 x 1080, each screen pixel's centre taken back to the picture;
# leaves the screen in $work/big.png.
await_scaled() {
  local i diff=""
  for i in $(seq 50); do
    x_shot "$work/big.png"
    timeout 20 "$CONVERT" "$work/big.png" -crop 1440x1080+240+0 +repage -sample 640x480 \
      "$work/small.png"
    diff=$(pixels_differing "$work/small.png" "$1") && return 0
    sleep 0.1
  done
  echo "  the scaled screen differs from $(basename "$1") in $diff pixels"
  return 1
}


window_gone() {
  ! timeout 5 xdotool search --name '^werbshow$' >/dev/null 2>&1
}


# --- 640 x 480: every picture 1:1, exactly as werbpic play saw it. ---
x_start 640x480 wm
start_show
await_screen "$work/ref/001.png" || fail "640x480: picture 1 is not on the screen 1:1"
key space
await_screen "$work/ref/002.png" || fail "640x480: Space did not bring picture 2"
key shift+a
await_screen "$work/ref/003.png" || fail "640x480: Shift+A did not bring picture 3"
key Escape
end_show
[ "$code" = 1 ] || fail "640x480: Esc ended with $code, not 1"
window_gone || fail "640x480: the window is still there"

# --- Closing the window and Ctrl-C are a user interrupt: 255. ---
start_show
await_window || fail "close: no window"
sleep 0.3
timeout 10 wmctrl -c werbshow
end_show
[ "$code" = 255 ] || fail "window closed: exit $code, not 255"

start_show
await_screen "$work/ref/001.png" || fail "SIGINT: picture 1 not shown"
kill -INT "$show_pid"
end_show
[ "$code" = 255 ] || fail "SIGINT: exit $code, not 255"
window_gone || fail "SIGINT: the window is still there"

# --- SIGTERM and SIGHUP end the process by that signal, window closed. ---
for sig in TERM HUP; do
  start_show
  await_screen "$work/ref/001.png" || fail "SIG$sig: picture 1 not shown"
  kill -"$sig" "$show_pid"
  end_show
  want=$((128 + $(kill -l "$sig")))
  [ "$code" = "$want" ] || fail "SIG$sig: exit status $code, not $want"
  window_gone || fail "SIG$sig: the window is still there"
done

# --- A window manager that does not answer (here: stopped) holds nothing up:
# Ctrl-C ends the show, and the picture comes once the manager answers. ---
wm=$(pgrep -P "$WM_PID" openbox)
kill -STOP "$wm"
start_show
sleep 1
kill -INT "$show_pid"
end_show
[ "$code" = 255 ] || fail "hung window manager: SIGINT ended with $code, not 255"
start_show
sleep 1
kill -CONT "$wm"
await_screen "$work/ref/001.png" || fail "slow window manager: picture 1 not shown"
key Escape
end_show
[ "$code" = 1 ] || fail "slow window manager: Esc ended with $code, not 1"
x_stop

# --- 1920 x 1080: the 4:3 area of 1440 x 1080 in the middle, black around. ---
x_start 1920x1080 wm
start_show
await_window || fail "1920x1080: no window"
await_scaled "$work/ref/001.png" || fail "1920x1080: the scaled picture is not picture 1"
# Sample points: the bars, and picture pixels at their place 2.25 times out.
points=""
want=""
for p in "0 0 -" "239 540 -" "1680 540 -" "1919 1079 -" \
  "4 4 +" "100 50 +" "323 239 +" "636 476 +" "0 479 +" "639 0 +"; do
  set -- $p
  if [ "$3" = - ]; then
    points+="%[pixel:p{$1,$2}] "
    want+="srgb(0,0,0) "
  else
    x=$(((($1 * 2 + 1) * 9) / 8 + 240))
    y=$(((($2 * 2 + 1) * 9) / 8))
    points+="%[pixel:p{$x,$y}] "
    want+="$(timeout 20 "$CONVERT" "$work/ref/001.png" -format "%[pixel:p{$1,$2}]" info:) "
  fi
done
got=$(timeout 20 "$CONVERT" "$work/big.png" -format "$points" info:)
[ "$got" = "$want" ] || fail "1920x1080: sample points $got, want $want"
key Escape
end_show
[ "$code" = 1 ] || fail "1920x1080: Esc ended with $code, not 1"
x_stop

# --- A window manager older than the EWMH (here: openbox with its check
# window's name taken off the root window) is not asked for the full-screen
# state: SDL makes the window full screen its own way, and the picture still
# fills the display and takes keys. ---
x_start 1920x1080 wm
timeout 5 xprop -root -remove _NET_SUPPORTING_WM_CHECK
start_show
await_scaled "$work/ref/001.png" || fail "window manager without EWMH: picture 1 is not full screen"
key space
await_scaled "$work/ref/002.png" || fail "window manager without EWMH: Space did not bring picture 2"
key Escape
end_show
[ "$code" = 1 ] || fail "window manager without EWMH: Esc ended with $code, not 1"
x_stop

# --- No window manager: werbshow gives its window the whole display and the
# keyboard itself. ---
x_start 1920x1080
start_show
await_scaled "$work/ref/001.png" || fail "no window manager: picture 1 is not full screen"
key space
await_scaled "$work/ref/002.png" || fail "no window manager: Space did not bring picture 2"
key Escape
end_show
[ "$code" = 1 ] || fail "no window manager: Esc ended with $code, not 1"
x_stop

# --- No display at all: exit 2, nothing opened. ---
code=0
(cd "$show" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 30 ./werbshow \
  >>"$work/out" 2>&1) || code=$?
[ "$code" = 2 ] || fail "no display: exit $code, not 2"

# The show writes no text, whatever happened.
if [ -s "$work/out" ]; then
  fail "werbshow wrote text:"
  head -20 "$work/out"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all window checks passed"
