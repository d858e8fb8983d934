#!/usr/bin/env bash
# WERBSHOW.COM in a second emulator: DOSBox-X compiled to WebAssembly (the npm
# package `emulators`, which scripts/install-deps installs), run under node
# by tests/dos/dosbox_x_run.js. Every picture of each show in the table below
# must equal, pixel for pixel, `werbpic play`'s shot of the same show with the
# same keys, and the show must end with werbpic play's exit code; a run sends
# each key once its picture is on the screen. Each show runs on the machines
# svga_s3 and vgaonly at cycles max, some at cycles auto and at a fixed 20000
# (about a 386), and some on the simple and dynamic cores; one show of each
# kind (screens, endings, a key typed while drawing) runs in plain DOSBox
# from the same package too, whose vgaonly machine draws in 16-bit colour
# (compared through it there, exactly everywhere else).
#
# One run by hand: see "Tests in DOSBox-X" in the README.
# WERB_DOS_X_JOBS sets how many runs go side by side (default 4).
set -euo pipefail
if ! command -v node >/dev/null; then
  echo "SKIP: node is not installed, so DOSBox-X (WebAssembly, run under node) cannot run; scripts/install-deps test installs it"
  exit 77
fi
source "$WERB_SOURCE/tests/dos/dosbox_lib.sh"
WERBPIC="$WERB_BUILD/werbpic"
MODULES="$WERB_SOURCE/node_modules"
RUNNER="$WERB_SOURCE/tests/dos/dosbox_x_run.js"
[ -f "$MODULES/emulators/dist/emulators.js" ] ||
  { echo "FAIL: the npm package emulators is not in $MODULES (scripts/install-deps test installs it)"; exit 1; }

# The shows. Each case_NAME fills the drive $1 with its pictures; KEYS[NAME]
# are the keys typed, one per picture, and DURING[NAME] the picture after
# whose key an Esc is typed at once, while the next picture is drawn.
declare -A KEYS DURING

# A 16-colour test card: bars of every colour, above the same bars in
# alternating single pixels of colour and its complement; then a photograph
# of a scene (sky, sun, hills and noise) dithered by werbpic encode.
case_testcard() {
  timeout 60 perl -e 'binmode STDOUT; print "\x02\x80";
    for my $row (0 .. 479) { for my $k (0 .. 15) {
      my $c = ($k + int($row / 120)) % 16;
      if ($row < 240) { print chr($c << 4 | 15), chr($c << 4 | 15), chr($c << 4 | 7) }
      else { print map { chr((($_ % 2) ? 15 - $c : $c) << 4) } 0 .. 39 }
    } }' >"$1/WERB001.PIC"
  timeout 60 perl -e 'binmode STDOUT; print "P6\n640 480\n255\n"; my $seed = 5;
    for my $y (0 .. 479) { for my $x (0 .. 639) {
      $seed = ($seed * 1103515245 + 12345) % 2147483648; my $n = (($seed >> 16) & 31) - 16;
      my $hill = 300 + 60 * sin($x / 70) + 25 * sin($x / 23);
      my ($r, $g, $b) = $y > $hill ? (40 + $y / 8, 110 + ($x % 97) / 3, 30)
        : (($x - 480) ** 2 + ($y - 120) ** 2 < 2500) ? (255, 230, 120)
        : (90 + $y / 3, 140 + $y / 4, 255 - $y / 5);
      print pack("C3", map { my $v = $_ + $n; $v < 0 ? 0 : $v > 255 ? 255 : $v } $r, $g, $b);
    } }' >"$DOS_WORK/photo.ppm"
  timeout 120 "$WERBPIC" encode "$DOS_WORK/photo.ppm" -o "$1/WERB002.PIC" >/dev/null
}
# Full-screen pictures of single-pixel and of 16-pixel runs.
case_runs() {
  full_picture "$1/WERB001.PIC" 1
  full_picture "$1/WERB002.PIC" 16
}
# Random run bytes, so that runs cross row ends anywhere: wrapping at 640,
# and stubs past the edge of pictures 20 and 633 pixels wide.
case_random() {
  random_picture "$1/WERB001.PIC" 0280 1 40000
  random_picture "$1/WERB002.PIC" 0014 3 3000
  random_picture "$1/WERB003.PIC" 0279 2 40000
}
# 1,000 rows of 16 pixels: the rows from 819 on lie past the end of display
# memory and must not come back onto the screen.
case_rows1000() {
  picture "$1/WERB001.PIC" 0010 $(timeout 60 perl -e 'print join(" ", map { sprintf "%02X", ($_ % 15 + 1) << 4 | ($_ % 3 ? 15 : 7), ($_ % 3 ? () : sprintf "%02X", ($_ % 7 + 1) << 4 | 7) } 0 .. 999)')
  picture "$1/WERB002.PIC" 0010 1F 2F
}
# A file that ends in the middle of a row, then a picture after it.
case_cut() {
  random_picture "$1/WERB001.PIC" 0280 7 12345
  picture "$1/WERB002.PIC" 0010 3F 4F 5F
}
# Files around 256 blocks of 4096 bytes (1,048,573 to 1,052,672 bytes), where
# the 8-bit block count wraps, and one of 2.2 MB.
case_large() {
  random_picture "$1/WERB001.PIC" 0280 11 1048571
  random_picture "$1/WERB002.PIC" 0280 12 1048572
  random_picture "$1/WERB003.PIC" 0280 13 1048573
  random_picture "$1/WERB004.PIC" 0280 14 1048574
  random_picture "$1/WERB005.PIC" 0280 15 1048575
  random_picture "$1/WERB006.PIC" 0010 16 1052670
  random_picture "$1/WERB007.PIC" 0279 17 2200000
}
# Names that differ from the show's only in case: DOS knows no case.
case_names() {
  picture "$1/werb001.pic" 0010 1F 2F
  picture "$1/Werb002.Pic" 0010 3F 4F
  picture "$1/wERB003.PIC" 0010 5F 6F
}
# All 999 pictures, each different (its number in colours), then Space on
# the last: the show ends with 0.
case_many() {
  timeout 60 perl -e 'my $dir = shift; for my $n (1 .. 999) {
    open my $f, ">", sprintf("%s/WERB%03d.PIC", $dir, $n) or die "$!";
    binmode $f; print $f "\x00\x10", map { chr(($_ + 1) << 4 | 15) } split //, sprintf("%03d", $n);
    close $f or die "$!" }' "$1"
}
# The endings: a width of 641, 15 or 8002h; a missing second picture (the
# third is never shown); no picture at all; Esc.
case_width641() {
  picture "$1/WERB001.PIC" 0010 1F 2F
  picture "$1/WERB002.PIC" 0281 FF
}
case_width15() {
  picture "$1/WERB001.PIC" 000F 3F
}
case_width8002() {
  picture "$1/WERB001.PIC" 0010 7F 8F
  picture "$1/WERB002.PIC" 8002 9F
}
case_missing() {
  picture "$1/WERB001.PIC" 0010 AF BF
  picture "$1/WERB003.PIC" 0010 CF DF
}
case_none() {
  :
}
case_escape() {
  full_picture "$1/WERB001.PIC" 16
  picture "$1/WERB002.PIC" 0010 EF
  picture "$1/WERB003.PIC" 0010 FF
}
KEYS[escape]=space,esc
# Esc typed while the second picture, of single-pixel runs, is drawn: the
# show drops it at a row end, shows the picture and goes on to the third.
case_drop() {
  picture "$1/WERB001.PIC" 0010 1F 2F
  full_picture "$1/WERB002.PIC" 1
  picture "$1/WERB003.PIC" 0010 3F 4F
}
DURING[drop]=1

all_cases=(testcard runs random rows1000 cut large names many
  width641 width15 width8002 missing none escape drop)

# The runs: CASE EMULATOR MACHINE CYCLES CORE.
runs=("many x svga_s3 max normal")
for c in "${all_cases[@]}"; do
  [ "$c" = many ] && continue
  runs+=("$c x svga_s3 max normal" "$c x vgaonly max normal")
done
for c in testcard random rows1000 escape drop; do runs+=("$c x svga_s3 auto normal"); done
for c in testcard runs cut width641 drop; do runs+=("$c x svga_s3 20000 normal"); done
for c in testcard random drop; do runs+=("$c x svga_s3 max simple" "$c x svga_s3 max dynamic"); done
runs+=("random x vgaonly 20000 dynamic" "drop x vgaonly 20000 normal")
for m in svga_s3 vgaonly; do
  for c in testcard width641 drop; do runs+=("$c plain $m max normal"); done
done

# The shows' folders and werbpic play's shots and exit codes.
declare -A WANT_CODE
for c in "${all_cases[@]}"; do
  d=$(new_drive "$c")
  "case_$c" "$d"
  keys=${KEYS[$c]:-space}
  code=0
  mkdir -p "$DOS_WORK/$c.shots"
  timeout 300 "$WERBPIC" play "$d" --keys "$keys" --shots "$DOS_WORK/$c.shots" >/dev/null || code=$?
  WANT_CODE[$c]=$code
  cp "$DOS_BIN/WERBSHOW.COM" "$d/"
  dos_batch "$d" "WERBSHOW.COM"
done

# run_one INDEX CASE EMULATOR MACHINE CYCLES CORE: one emulator run, its
# report in $DOS_WORK/run.INDEX.log.
run_one() {
  local index=$1 c=$2 emulator=$3 machine=$4 cycles=$5 core=$6 colours=exact
  [ "$emulator" = plain ] && [ "$machine" = vgaonly ] && colours=16bit
  local seconds=300
  [ "$c" = many ] && seconds=800
  timeout $((seconds + 10)) node "$RUNNER" --modules "$MODULES" --drive "$DOS_WORK/$c" \
    --expected "$DOS_WORK/$c.shots" --keys "${KEYS[$c]:-space}" --during "${DURING[$c]:-0}" \
    --emulator "$emulator" --machine "$machine" --cycles "$cycles" --core "$core" \
    --colours "$colours" --seconds "$seconds" >"$DOS_WORK/run.$index.log" 2>&1
}

jobs=${WERB_DOS_X_JOBS:-4}
started=$(date +%s)
for ((i = 0; i < ${#runs[@]}; i++)); do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  # shellcheck disable=SC2086
  run_one "$i" ${runs[i]} &
done
wait || true

for ((i = 0; i < ${#runs[@]}; i++)); do
  read -r c emulator machine cycles core <<<"${runs[i]}"
  case $emulator in
    x) name="$c: DOSBox-X $machine $core cycles $cycles" ;;
    *) name="$c: DOSBox $machine $core cycles $cycles" ;;
  esac
  log="$DOS_WORK/run.$i.log"
  got=$(sed -n 's/^exit code \([0-9]*\)$/\1/p' "$log")
  shots=$(grep -c '^ok: .* equal$' "$log" || true)
  want_shots=$(find "$DOS_WORK/$c.shots" -name '*.png' 2>/dev/null | wc -l)
  if grep -q '^FAIL' "$log"; then
    fail "$name: $(grep '^FAIL' "$log" | head -3 | sed 's/^FAIL: [^:]*: //')"
  elif [ "$shots" != "$want_shots" ]; then
    fail "$name: $shots of $want_shots pictures equal: $(tail -3 "$log")"
  elif [ -n "${DURING[$c]:-}" ] && ! grep -q '^ok: .*: Esc typed while picture' "$log"; then
    fail "$name: no Esc was typed while a picture was drawn"
  elif [ "$got" != "${WANT_CODE[$c]}" ]; then
    fail "$name: exit code ${got:-none}, werbpic play's ${WANT_CODE[$c]}"
  else
    echo "ok: $name: $shots pictures equal, exit code $got"
  fi
done
echo "${#runs[@]} runs in $(($(date +%s) - started)) s"
finish
