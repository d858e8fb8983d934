#!/usr/bin/env bash
# The user's files are safe from werbpic, in the forms in which they were
# found at risk: closed standard descriptors, outputs that exist already or
# are not regular files, writes cut short, full outputs, little memory.
set -uo pipefail
werbpic="$WERB_BUILD/werbpic"
# The memory limit needs a build without AddressSanitizer, which reserves
# terabytes of address space at start.
plain_werbpic=""
for candidate in "$WERB_BUILD/../werbpic" "$WERB_BUILD/werbpic"; do
  if [ -x "$candidate" ] && ! nm -D "$candidate" 2>/dev/null | grep -q __asan_init; then
    plain_werbpic=$candidate
    break
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
run() { timeout 60 "$werbpic" "$@"; }
# expect CODE TEXT COMMAND...: the exit code, and TEXT in what it printed.
expect() {
  local code=$1 text=$2 out got
  shift 2
  out=$("$@" 2>&1)
  got=$?
  [ "$got" = "$code" ] || fail "$* exited $got, not $code: $out"
  case $out in *"$text"*) ;; *) fail "$*: \"$text\" not in: $out" ;; esac
}
# Cases under a ulimit run in a subshell, which counts its failures in a
# copy of `failures`: it starts its own count, exits with it, and the count
# is added here.
counted() { failures=$((failures + $1)); }
leftovers() {
  local found
  found=$(find "$1" -name '.*.part*' -o -name '*.part*' | head -5)
  [ -z "$found" ] || fail "left behind: $found"
}

printf 'P6 32 8 255\n' >small.ppm
head -c $((32 * 8 * 3)) /dev/urandom >>small.ppm
printf 'P6 640 480 255\n' >noise.ppm
head -c $((640 * 480 * 3)) /dev/urandom >>noise.ppm
mkdir show
run encode small.ppm noise.ppm -o show || fail "encode into a folder"
cp -p show/WERB001.PIC show/WERB002.PIC .

# 1. With standard error closed, the trace (and every other message) must
#    not land in a picture.
run play show --trace 2>&- >&- <&-
cmp -s show/WERB001.PIC WERB001.PIC && cmp -s show/WERB002.PIC WERB002.PIC ||
  fail "play --trace 2>&- changed the pictures"
run check show/WERB001.PIC nothing-here 2>&- >&- <&-
cmp -s show/WERB001.PIC WERB001.PIC || fail "check 2>&- changed the picture"

# 2. decode -o: an existing file is kept without --force; with it, only a
#    regular file is replaced, keeping its mode; a failed write keeps it.
printf 'my photo' >photo.png
chmod 600 photo.png
expect 73 "photo.png: exists already (--force replaces it)" run decode show/WERB001.PIC -o photo.png
[ "$(cat photo.png)" = "my photo" ] || fail "decode changed photo.png"
# Runs of 16 pixels in random colours, each row starting with one pixel, so
# that no run starts on a byte of the 4-bit PNG: a 19 KB picture, a PNG of
# about 29.
perl -e 'srand(1); print "\x02\x80"; for (1 .. 480) { print chr(int(rand(16)) << 4);
  print chr(int(rand(16)) << 4 | 15) for 1 .. 39; print chr(int(rand(16)) << 4 | 14) }' >runs.pic
(
  failures=0
  ulimit -f 24
  expect 74 "photo.png: File too large" run decode runs.pic -o photo.png --force
  exit "$failures"
) || counted $?
[ "$(cat photo.png)" = "my photo" ] || fail "a failed decode --force lost photo.png"
run decode show/WERB001.PIC -o photo.png --force || fail "decode --force"
[ "$(head -c 4 photo.png | tail -c 3)" = "PNG" ] || fail "decode --force wrote no PNG"
[ "$(stat -c %a photo.png)" = 600 ] || fail "decode --force changed the mode to $(stat -c %a photo.png)"
mkfifo fifo
ln -s photo.png link.png
for target in fifo link.png; do
  expect 73 "$target: is" run decode show/WERB001.PIC -o "$target" --force
done
[ -p fifo ] && [ -L link.png ] || fail "decode --force replaced a FIFO or a link"
expect 74 "werbpic: standard output: No space left on device" sh -c "'$werbpic' decode show/WERB001.PIC -o - >/dev/full"
# A temporary folder that cannot be made is blamed on itself, not the input.
expect 73 "/nonexistent: cannot make a temporary folder" env TMPDIR=/nonexistent \
  "$werbpic" decode show/WERB001.PIC -o new.png
leftovers .

# 3. encode --force: never a FIFO, link or device; the mode is kept.
for target in fifo link.png; do
  expect 73 "$target: is" run encode small.ppm -o "$target" --force
done
[ -p fifo ] && [ -L link.png ] || fail "encode --force replaced a FIFO or a link"
if [ "$(id -u)" = 0 ] && mknod null c 1 3 2>/dev/null; then
  expect 73 "null: is not a regular file" run encode small.ppm -o null --force
  [ -c null ] || fail "encode --force replaced a device node"
fi
cp WERB001.PIC private.pic
chmod 600 private.pic
run encode small.ppm -o private.pic --force || fail "encode --force"
[ "$(stat -c %a private.pic)" = 600 ] || fail "encode --force changed the mode"

# 4. A write cut short leaves no half picture, so the next run can make it;
#    of several, the message tells which were written.
(
  failures=0
  ulimit -f 20
  expect 74 "cut.pic: File too large" run encode noise.ppm -o cut.pic
  mkdir -p several
  expect 74 "several: WERB001.PIC written; WERB002.PIC to WERB003.PIC not written" \
    run encode --top-left --no-enlarge small.ppm noise.ppm small.ppm -o several
  exit "$failures"
) || counted $?
[ ! -e cut.pic ] || fail "a cut-off encode left cut.pic"
run encode noise.ppm -o cut.pic || fail "encode after a cut-off one"
[ "$(ls several)" = WERB001.PIC ] || fail "several holds: $(ls -A several)"
leftovers .

# 8. Out of memory is a message and exit code 1, not an abort.
if [ -n "$plain_werbpic" ]; then
  printf 'P4 8192 8192\n' >huge.pbm
  head -c $((8192 * 8192 / 8)) /dev/zero >>huge.pbm
  expect 1 "huge.pbm: out of memory" sh -c "ulimit -v 100000; '$plain_werbpic' encode huge.pbm -o h.pic"
  expect 1 "P1: the pixels are cut short" sh -c \
    "printf 'P1 8192 8192' >p1.pbm; ulimit -v 100000; '$plain_werbpic' encode p1.pbm -o h.pic"
fi

# 11. Output that cannot be written is an error with the system's reason.
expect 74 "standard output: No space left on device" sh -c "'$werbpic' --help >/dev/full"
expect 74 "" sh -c "'$werbpic' play show --trace 2>/dev/full"
printf 'P5 1 20 255\n' >thin.pgm
head -c 20 /dev/zero >>thin.pgm
# A 1-pixel-wide image is centred in the 16 pixels a picture has at least.
run encode --top-left --no-enlarge thin.pgm -o thin.pic || fail "a 1-pixel-wide image was refused"
[ "$(od -An -tu1 -N2 thin.pic 2>/dev/null | awk '{print $1 * 256 + $2}')" = 16 ] ||
  fail "a 1-pixel-wide image is not a picture 16 pixels wide"

[ "$failures" = 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "all passed"
