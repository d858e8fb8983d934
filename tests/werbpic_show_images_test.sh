#!/usr/bin/env bash
# werbpic show of photos and images on a real X server, with no encode step:
# each picture on the screen is, pixel for pixel, what `werbpic play` shows
# of `werbpic encode`'s picture of the same image, centred and enlarged as
# image viewers show it; --delay, --shuffle, --start-at, a folder that can
# only be read, and the exit codes.
set -euo pipefail
set -m  # background jobs keep SIGINT, as in a terminal

build=${WERB_BUILD:?WERB_BUILD names the build folder}
source "${WERB_SOURCE:?WERB_SOURCE names the source folder}/tests/x_session.sh"

x_test_begin show-images Xvfb openbox xdotool wmctrl xwd convert compare perl
export XDG_CACHE_HOME="$work/cache"
im() { timeout 60 "$CONVERT" "$@"; }

# The sizes people's photos come in: small, portrait, 16:9, a panorama, and
# an image narrower than a picture can be.
mkdir "$work/photos" "$work/sizes"
im -size 320x240 xc:'#ff0000' "$work/photos/01 small.png"
im -size 300x400 xc:'#ffffff' "$work/photos/02 portrait.jpg"
im -size 1920x1080 xc:'#00ff00' "$work/photos/03 wide.png"
im -size 5000x200 xc:'#ffff00' "$work/photos/04 panorama.png"
im -size 10x40 xc:'#0000ff' "$work/photos/05 narrow.png"
timeout 60 "$build/werbpic" encode "$work/photos" -o "$work/encoded"
timeout 60 "$build/werbpic" play "$work/encoded" --keys space,space,space,space,space \
  --shots "$work/ref" || test $? -eq 3

# start_show ARGS...: werbpic show ARGS, started in $work, in the background.
start_show() {
  (cd "$work" && exec timeout 60 "$build/werbpic" show "$@" >>"$work/out" 2>&1) &
  show_pid=$!
}
# pixel X Y: the colour of the X screen there (after await_screen).
pixel() { im "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:; }
black=0,0,0
# Where each picture's image must end: a column or row just inside the
# image, and the next one out, which is black.
border_checks=(
  "1 0 0 639 479 -"                 # 320 x 240 enlarged to the whole screen
  "2 140 240 139 240 portrait"      # 360 x 480, from column 140
  "3 320 60 320 59 16:9"            # 640 x 360, from row 60
  "4 320 227 320 226 panorama"      # 640 x 26, from row 227
  "5 260 240 259 240 narrow"        # 120 x 480, from column 260
)

x_start 640x480 wm
: >"$work/out"
started=$(date +%s%N)
start_show photos
await_screen "$work/ref/001.png" || fail "a folder of photos: picture 1 is not encode's"
echo "first picture of 5 photos on the screen after $((($(date +%s%N) - started) / 1000000)) ms"
for check in "${border_checks[@]}"; do
  read -r n in_x in_y out_x out_y what <<<"$check"
  [ "$n" = 1 ] || await_screen "$work/ref/00$n.png" || fail "picture $n is not encode's"
  [ "$(pixel "$in_x" "$in_y")" = "$black" ] && fail "picture $n: black inside the image at $in_x,$in_y"
  if [ "$what" != - ]; then
    [ "$(pixel "$out_x" "$out_y")" = "$black" ] || fail "$what: not black around it at $out_x,$out_y"
  fi
  cp "$work/shot.png" "$build/werbpic-show-$n.png"
  key space
done
end_show
[ "$code" = 0 ] || fail "a show of photos run to its end: exit $code, not 0"
[ -s "$work/out" ] && fail "werbpic show of photos wrote: $(cat "$work/out")"
ls "$XDG_CACHE_HOME/werbshow" | grep -c '\.pic$' | grep -qx 5 ||
  fail "the cache does not hold the 5 pictures: $(ls "$XDG_CACHE_HOME/werbshow")"

# The same from the cache, from image files, and from names on standard input.
start_show "photos/03 wide.png" "photos/01 small.png"
await_screen "$work/ref/003.png" || fail "image files: the first is not shown first"
key space
await_screen "$work/ref/001.png" || fail "image files: the second is not shown second"
key Escape
end_show
[ "$code" = 0 ] || fail "Esc: exit $code, not 0"
(cd "$work" && printf 'photos/04 panorama.png\n' | exec timeout 60 "$build/werbpic" show - \
  >>"$work/out" 2>&1) &
show_pid=$!
await_screen "$work/ref/004.png" || fail "standard input: the image named is not shown"
key space
end_show
[ "$code" = 0 ] || fail "standard input: exit $code, not 0"

# --delay moves on by itself, to the end.
start_show --delay 0.3 "photos/01 small.png" "photos/02 portrait.jpg"
await_screen "$work/ref/002.png" || fail "--delay: the show did not move on by itself"
end_show
[ "$code" = 0 ] || fail "--delay: exit $code, not 0"

# --shuffle: the same pictures in another order, the same for the same seed;
# --start-at: from that one, round to the one before it.
mkdir "$work/pictures"
cp "$work"/encoded/WERB00[1-5].PIC "$work/pictures/"
# order ARGS...: the pictures shown, by their number in ref, one a key
# (0 for a screen that is none of them), then the exit code.
order() {
  local seen="" n
  last_seen=""
  start_show "$@"
  for n in 1 2 3 4 5; do
    which_picture
    seen="$seen$picture"
    key space
  done
  end_show
  echo "$seen:$code"
}
# which_picture: into `picture`, the number of the ref shot the screen
# shows, once it shows one other than the last seen (0 when it comes to
# none).
last_seen=""
which_picture() {
  local i ref
  for i in $(seq 100); do
    x_shot "$work/shot.png"
    for ref in 1 2 3 4 5; do
      [ "$ref" = "$last_seen" ] && continue
      if [ "$(timeout 20 compare -metric AE "$work/shot.png" "$work/ref/00$ref.png" null: 2>&1 ||
        true)" = 0 ]; then
        last_seen=$ref
        picture=$ref
        return
      fi
    done
    sleep 0.05
  done
  picture=0
}
first=$(order --shuffle --seed 7 pictures)
again=$(order --shuffle --seed 7 pictures)
other=$(order --shuffle --seed 8 pictures)
echo "--shuffle --seed 7: $first, again $again; --seed 8: $other"
[ "$(echo "${first%:*}" | grep -o . | sort | tr -d '\n')" = 12345 ] ||
  fail "--shuffle showed $first, not each picture once"
[ "${first%:*}" = 12345 ] && [ "${other%:*}" = 12345 ] && fail "--shuffle kept the order"
[ "$first" = "$again" ] || fail "--shuffle --seed 7 gave $first, then $again"
[ "${first#*:}" = 0 ] || fail "--shuffle: exit ${first#*:}, not 0"
from=$(order --start-at 4 pictures)
[ "$from" = "45123:0" ] || fail "--start-at 4 showed $from, not 45123 (exit 0)"
from=$(order --start-at "03 wide.png" photos)
[ "$from" = "34512:0" ] || fail "--start-at NAME showed $from, not 34512 (exit 0)"

# A folder the user can only read plays (as another user when this runs as
# root, who may write anywhere), and nothing in it changes.
chmod 755 "$work"
chmod -R a-w "$work/pictures"
as_user=()
user_build=$build
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent TMPDIR=/tmp)
  # A copy of the programs that the user can reach, wherever the build is
  # (a build under /root is not).
  user_build=$work/bin
  mkdir -p "$user_build"
  cp "$build/werbpic" "$build/werbpic-show" "$build/werbpic-codecs.so" "$user_build/"
  chmod 755 "$user_build"
fi
before=$(cd "$work/pictures" && ls -l --time-style=+%s.%N && md5sum ./*)
(cd "$work" && exec timeout 60 "${as_user[@]}" "$user_build/werbpic" show pictures \
  >>"$work/out" 2>&1) &
show_pid=$!
await_screen "$work/ref/001.png" || fail "a read-only folder: picture 1 not shown"
key space
await_screen "$work/ref/002.png" || fail "a read-only folder: picture 2 not shown"
key Escape
end_show
[ "$code" = 0 ] || fail "a read-only folder: exit $code, not 0"
[ "$(cd "$work/pictures" && ls -l --time-style=+%s.%N && md5sum ./*)" = "$before" ] ||
  fail "a read-only folder changed"
[ -s "$work/out" ] && fail "werbpic show wrote: $(cat "$work/out")"
# A picture that cannot be read ends the show there (3), told.
chmod 000 "$work/pictures/WERB003.PIC"
(cd "$work" && exec timeout 60 "${as_user[@]}" "$user_build/werbpic" show pictures \
  >>"$work/out" 2>&1) &
show_pid=$!
await_screen "$work/ref/001.png" || fail "an unreadable picture 3: picture 1 not shown"
key space
await_screen "$work/ref/002.png" || fail "an unreadable picture 3: picture 2 not shown"
key space
end_show
[ "$code" = 3 ] || fail "an unreadable picture 3: exit $code, not 3"
[ "$(cat "$work/out")" = "werbpic: pictures/WERB003.PIC: cannot be read (Permission denied): the show ended there" ] ||
  fail "an unreadable picture 3: $(cat "$work/out")"
chmod -R u+rw "$work/pictures"
x_stop
: >"$work/out"

# Without a window: what a folder holds when it holds nothing to show, an
# image that cannot be shown, wrong usage.
mkdir -p "$work/notes/sub" "$work/bad"
echo notes >"$work/notes/notes.txt"
echo "not an image" >"$work/bad/bad.png"
while IFS='|' read -r args want message; do
  code=0
  # shellcheck disable=SC2086
  (cd "$work" && exec env -u DISPLAY timeout 30 "$build/werbpic" show $args) >/dev/null \
    2>"$work/err" </dev/null || code=$?
  [ "$code" = "$want" ] || fail "werbpic show $args: exit $code, not $want"
  grep -qF "$message" "$work/err" || fail "werbpic show $args: $(cat "$work/err")"
done <<'CASES'
notes|66|werbpic: notes: holds no pictures (WERB001.PIC, ...) and no images (PNG, JPEG, ...), only 1 other file and 1 folder (-r looks in them too)
-r notes|66|only 1 other file and 1 folder, with no images in them either
bad|1|werbpic: bad/bad.png: not an image
bad|1|werbpic: the image cannot be made into a picture; nothing to show
photos|2|werbpic: no display to show the pictures on
--delay 0 photos|64|werbpic: --delay: takes a number of seconds, more than 0, not "0"
--start-at 9 photos|64|werbpic: --start-at: "9" is not one of the 5 pictures
--seed 3 photos|64|werbpic: --seed: is the seed of --shuffle, which is not given
CASES

x_test_end_report() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "werbpic show of images: all checks passed"
}
x_test_end_report
