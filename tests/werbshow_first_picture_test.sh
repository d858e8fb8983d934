#!/usr/bin/env bash
# werbshow's first picture reaches the screen, start after start: under
# openbox running, under openbox that is still starting as the show starts,
# with no window manager, and with the window manager started after the
# show; with a narrow first picture and a full one; alone and with other
# processes loading the machine. Each time the X screen must become `werbpic
# play`'s shot of picture 1 within a few seconds of the start.
#
# WERB_STARTS sets the starts of each setup: a few here, so that `make test`
# stays short; 50 for a thorough run by hand:
#   WERB_STARTS=50 WERB_BUILD=build WERB_SOURCE=. bash tests/werbshow_first_picture_test.sh
set -uo pipefail
set -m  # background jobs keep SIGINT, as in a terminal

build=${WERB_BUILD:?WERB_BUILD names the build folder}
source "${WERB_SOURCE:?WERB_SOURCE names the source folder}/tests/x_session.sh"
x_test_begin first Xvfb openbox xdotool wmctrl xwd convert compare perl

starts=${WERB_STARTS:-4}
# Busy processes of the setups with load, and the longest wait for the first
# picture.
load_processes=4
within_s=5

load_pids=()
stop_load() {
  local pid
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  load_pids=()
}
start_load() {
  local i
  for i in $(seq "$load_processes"); do
    timeout 900 sh -c 'while :; do :; done' &
    load_pids+=($!)
  done
}
trap 'stop_load; x_test_end' EXIT

# Two shows, each beside its own copy of werbshow: a first picture 20 pixels
# wide (480 rows of two runs, the colours stepping down the screen) and a
# full one.
for kind in narrow full; do
  mkdir "$work/$kind"
  cp "$build/werbshow" "$work/$kind/"
done
perl -e '
  my ($dir) = @ARGV;
  open(my $f, ">", "$dir/WERB001.PIC") or die "$!";
  binmode $f;
  print $f pack("n", 20);
  for my $y (0 .. 479) {
    print $f chr(((1 + int($y / 8) % 15) << 4) | 9), chr(((1 + int($y / 4) % 15) << 4) | 9);
  }
  close $f;' "$work/narrow"
make_pictures "$work/full" 1
for kind in narrow full; do
  timeout 60 "$build/werbpic" play "$work/$kind" --keys esc --shots "$work/ref-$kind" >/dev/null ||
    test $? -eq 1 || fail "werbpic play $kind failed"
done

# start_show KIND: werbshow started from the folder of show KIND, in the
# background.
start_show() {
  (cd "$work/$1" && exec timeout 60 ./werbshow >>"$work/out" 2>&1) &
  show_pid=$!
}

# screen_within SECONDS REF: whether the X screen is REF, pixel for pixel,
# within SECONDS; the last difference lands in `diff`.
screen_within() {
  local end=$((SECONDS + $1))
  diff=""
  while :; do
    x_shot "$work/shot.png" 2>/dev/null
    diff=$(timeout 20 compare -metric AE "$work/shot.png" "$2" null: 2>&1 || true)
    [ "$diff" = 0 ] && return 0
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.05
  done
}

# stop_show HOW: ends the show with Esc or SIGTERM and checks its exit code;
# a show that Esc does not end within 5 s is ended with SIGTERM, and that is
# a failure.
stop_show() {
  local i want=1
  if [ "$1" = esc ]; then
    key Escape
    for i in $(seq 50); do
      kill -0 "$show_pid" 2>/dev/null || break
      sleep 0.1
    done
  else
    want=143
  fi
  kill -0 "$show_pid" 2>/dev/null && kill -TERM "$show_pid"
  end_show
  [ "$code" = "$want" ] || fail "$setup, start $n: ended with $code, not $want"
}

# openbox_starting [fresh]: openbox started, and returned from once it has
# taken over the screen, before it has finished starting. With `fresh`, as on
# a new machine: with a font cache of its own that starts empty, which makes
# its start take a good part of a second.
openbox_starting() {
  local i
  if [ "${1:-}" = fresh ]; then
    rm -rf "$work/fonts"
    mkdir "$work/fonts"
    printf '<?xml version="1.0"?>\n<fontconfig><dir>/usr/share/fonts</dir><cachedir>%s</cachedir></fontconfig>\n' \
      "$work/fonts" >"$work/fonts.conf"
    FONTCONFIG_FILE="$work/fonts.conf" timeout 600 openbox --sm-disable >/dev/null 2>&1 &
  else
    timeout 600 openbox --sm-disable >/dev/null 2>&1 &
  fi
  WM_PID=$!
  for i in $(seq 500); do
    timeout 5 wmctrl -m >/dev/null 2>&1 && return 0
    sleep 0.01
  done
  echo "openbox did not start" >&2
  return 1
}

# One start of the show in the window manager setup `wm`:
#   running   openbox, ready before the show, on one X server for every start
#   none      no window manager, one X server for every start
#   starting  a new X server for each start, the show started as soon as
#             openbox has taken over the screen
#   fresh     the same, with openbox starting as on a new machine
#   after     a new X server for each start, the show started with no window
#             manager and openbox started once picture 1 is on the screen
one_start() {
  local failures_before=$failures
  case $wm in
    starting | fresh)
      x_start 640x480 || { fail "$setup: no X server"; return; }
      openbox_starting "$wm" || fail "$setup, start $n: openbox did not start"
      ;;
    after) x_start 640x480 || { fail "$setup: no X server"; return; } ;;
  esac
  local started_ms shown=yes
  started_ms=$(date +%s%3N)
  start_show "$picture"
  if screen_within "$within_s" "$work/ref-$picture/001.png"; then
    local took_ms=$(($(date +%s%3N) - started_ms))
    [ "$took_ms" -gt "$slowest_ms" ] && slowest_ms=$took_ms
  else
    fail "$setup, start $n: after ${within_s} s the screen differs from picture 1 in $diff pixels"
    shown=no
  fi
  if [ "$wm" = after ]; then
    timeout 600 openbox --sm-disable >/dev/null 2>&1 &
    WM_PID=$!
    x_await_wm || fail "$setup, start $n: openbox did not start"
    screen_within "$within_s" "$work/ref-$picture/001.png" ||
      fail "$setup, start $n: with openbox started, the screen differs from picture 1 in $diff pixels"
    # (openbox, started after the show, does not give its window the
    # keyboard: the show is ended from outside.)
    stop_show term
  elif [ "$shown" = yes ]; then
    stop_show esc
  else
    stop_show term  # a window that never came has no keyboard either
  fi
  case $wm in starting | fresh | after) x_stop ;; esac
  [ "$failures" = "$failures_before" ] || failed_starts=$((failed_starts + 1))
}

# window manager, first picture, load, starts
setups=(
  "running narrow - $starts"
  "running full - $starts"
  "running narrow load $starts"
  "running full load $starts"
  "none narrow - $starts"
  "none full - $starts"
  "none narrow load $starts"
  "none full load $starts"
  "starting narrow - $starts"
  "starting full - $starts"
  "starting narrow load $starts"
  "starting full load $starts"
  "fresh narrow - $starts"
  "fresh full - $starts"
  "fresh narrow load $starts"
  "fresh full load $starts"
  "after narrow - 1"
  "after full load 1"
)

for line in "${setups[@]}"; do
  read -r wm picture loaded count <<<"$line"
  setup="$wm, $picture first picture"
  [ "$loaded" = load ] && setup+=", with load"
  failed_starts=0
  slowest_ms=0
  case $wm in
    running) x_start 640x480 wm || { fail "$setup: no X session"; continue; } ;;
    none) x_start 640x480 || { fail "$setup: no X server"; continue; } ;;
  esac
  [ "$loaded" = load ] && start_load
  for n in $(seq "$count"); do one_start; done
  stop_load
  x_stop
  echo "$setup: picture 1 missed in $failed_starts of $count start(s);" \
    "the slowest that came was on the screen $slowest_ms ms after the start"
done

# The show writes no text, whatever happened.
if [ -s "$work/out" ]; then
  fail "werbshow wrote text:"
  head -20 "$work/out"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "picture 1 reached the screen at every start"
