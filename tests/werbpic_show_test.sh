#!/usr/bin/env bash
# werbpic show DIR on a real X server: the show of a folder in werbshow's own
# window, held pixel for pixel against `werbpic play DIR --shots` for the
# same keys, and its exit codes: 0 for the end of the show and Esc, as image
# viewers end, else the show's own.
set -euo pipefail
set -m  # background jobs keep SIGINT, as in a terminal

build=${WERB_BUILD:?WERB_BUILD names the build folder}
source "${WERB_SOURCE:?WERB_SOURCE names the source folder}/tests/x_session.sh"

x_test_begin show Xvfb openbox xdotool wmctrl xwd "$CONVERT" "${IM_COMPARE[0]}" perl

# A show folder with no werbshow in it, named relative to where werbpic runs.
mkdir "$work/photos" "$work/empty" "$work/wide"
make_pictures "$work/photos" 3
make_pictures "$work/wide" 1
printf '\002\201' >"$work/wide/WERB002.PIC"   # width 641
timeout 60 "$build/werbpic" play "$work/photos" --keys space,space,space --shots "$work/ref" ||
  test $? -eq 3

# start_show DIR: werbpic show DIR, started in $work, in the background.
start_show() {
  (cd "$work" && exec timeout 60 "$build/werbpic" show "$1" >>"$work/out" 2>&1) &
  show_pid=$!
}

x_start 640x480 wm
: >"$work/out"
start_show photos
await_screen "$work/ref/001.png" || fail "picture 1 is not what play shows"
key space
await_screen "$work/ref/002.png" || fail "Space did not bring picture 2 as play shows it"
key Escape
end_show
[ "$code" = 0 ] || fail "Esc ended with $code, not 0"
start_show photos
for n in 1 2 3; do
  await_screen "$work/ref/00$n.png" || fail "to the end: picture $n not shown"
  key space
done
end_show
[ "$code" = 0 ] || fail "the show ran to its end and ended with $code, not 0"

[ -s "$work/out" ] && fail "werbpic show wrote text: $(head -5 "$work/out")"

# The show's other endings, passed on, and told when they are not the usual
# end after the last picture.
start_show wide
await_screen "$work/ref/001.png" || fail "wide: picture 1 not shown"
key space
end_show
[ "$code" = 4 ] || fail "a width of 641 ended with $code, not 4"
start_show empty
end_show
[ "$code" = 66 ] || fail "an empty folder ended with $code, not 66"
mkdir "$work/gap"
make_pictures "$work/gap" 3
mv "$work/gap/WERB002.PIC" "$work/gap/WERB005.PIC"
start_show gap
await_screen "$work/ref/001.png" || fail "gap: picture 1 not shown"
key space
end_show
[ "$code" = 3 ] || fail "a gap before pictures ended with $code, not 3"
printf '%s\n' \
  "werbpic: wide/WERB002.PIC: width 641 is out of range (16 to 640): the show ended there (werbpic check wide tells more)" \
  "werbpic: empty: is empty: no pictures (WERB001.PIC, ...) and no images to show" \
  "werbpic: gap/WERB002.PIC: is missing: the show ended there, before the pictures after it (werbpic check gap tells more)" |
  cmp -s - "$work/out" || fail "the endings were told as: $(cat "$work/out")"
: >"$work/out"
start_show photos
await_screen "$work/ref/001.png" || fail "SIGINT: picture 1 not shown"
kill -INT "$show_pid"
end_show
[ "$code" = 255 ] || fail "SIGINT ended with $code, not 255"
x_stop
[ -s "$work/out" ] && fail "werbpic show wrote text: $(head -5 "$work/out")"

# No display: the show's 2; a folder that is not there: werbpic's own 66.
code=0
(cd "$work" && exec env -u DISPLAY timeout 30 "$build/werbpic" show photos) >/dev/null \
  2>"$work/err" || code=$?
[ "$code" = 2 ] || fail "no display: exit $code, not 2"
grep -q "^werbpic: no display to show the pictures on" "$work/err" ||
  fail "no display: $(cat "$work/err")"
code=0
timeout 30 "$build/werbpic" show "$work/none" 2>"$work/err" || code=$?
[ "$code" = 66 ] || fail "a missing folder: exit $code, not 66"
grep -q "^werbpic: $work/none: No such file or directory$" "$work/err" ||
  fail "a missing folder: $(cat "$work/err")"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "werbpic show: all checks passed"
