#!/usr/bin/env bash
# werbshow when X fails under it, and with its standard descriptors closed:
# the window destroyed or killed from outside and the X server gone end the
# show as a user interrupt (255) without a word; a display it cannot use is
# no display (2); and no text ever lands in a picture.
set -uo pipefail
set -m

build=${WERB_BUILD:?WERB_BUILD names the build folder}
source "${WERB_SOURCE:?WERB_SOURCE names the source folder}/tests/x_session.sh"
x_test_begin xfault Xvfb xdotool perl

show="$work/show"
mkdir "$show"
cp "$build/werbshow" "$show/"
make_pictures "$show" 2
mkdir "$work/orig"
cp "$show"/WERB*.PIC "$work/orig/"
: >"$work/out"

# start_show REDIRECTIONS: werbshow from its folder, in the background, with
# its descriptors as given (eval'd), else its output to $work/out.
start_show() {
  local redirections=${1:->>"$work/out" 2>&1}
  eval "(cd \"\$show\" && exec timeout 60 ./werbshow $redirections) &"
  show_pid=$!
}
pictures_unchanged() {
  local f
  for f in "$work"/orig/WERB*.PIC; do
    cmp -s "$f" "$show/$(basename "$f")" || fail "$1: $(basename "$f") was changed"
  done
}

x_start 640x480

# Standard error closed: the X connection must not take descriptor 2, and
# the show must run.
start_show '2>&- >>"$work/out"'
await_window || fail "2>&-: no window"
# Keys typed while a picture is drawn are dropped: Esc until it ends.
for i in $(seq 50); do
  kill -0 "$show_pid" 2>/dev/null || break
  timeout 10 xdotool key Escape
  sleep 0.2
done
end_show
[ "$code" = 1 ] || fail "2>&-: Esc ended with $code, not 1"

# The window destroyed, or its client killed, from outside; with every
# standard descriptor closed, so that text written anywhere would reach a
# picture.
for how in windowclose windowkill; do
  start_show '<&- >&- 2>&-'
  if await_window; then
    sleep 0.3
    timeout 10 xdotool "$how" "$window"
    end_show
    [ "$code" = 255 ] || fail "$how: exit $code, not 255"
  else
    fail "$how: no window"
    kill "$show_pid" 2>/dev/null
    end_show
  fi
  pictures_unchanged "$how"
done

# The X server gone while a picture is shown.
start_show
await_window || fail "server killed: no window"
sleep 0.3
x_stop
end_show
[ "$code" = 255 ] || fail "X server killed: exit $code, not 255"

# An 8-bit display: no display for the show.
X_DEPTH=8 x_start 640x480 || fail "no 8-bit Xvfb"
start_show
end_show
[ "$code" = 2 ] || fail "8-bit display: exit $code, not 2"
x_stop

pictures_unchanged "in the end"
if [ -s "$work/out" ]; then
  fail "werbshow wrote text:"
  head -20 "$work/out"
fi
[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all X fault checks passed"
