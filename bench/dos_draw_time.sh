#!/usr/bin/env bash
# How long WERBSHOW.COM takes in DOSBox at a fixed cycle count (default
# cycles=20000, roughly a 386) to clear and draw a full-screen picture of
# 16-pixel runs and one of 1-pixel runs, against a blank picture (the clear
# alone) timed in the same run. Each picture's time runs from the refresh
# switched off to the refresh switched on, measured in timer clocks by
# DRAWTIME.COM. Also prints the size of WERBSHOW.COM.
#
#   bench/dos_draw_time.sh [BUILD_DIR] [CYCLES]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WERB_BUILD=${1:-$here/build}
cycles=${2:-20000}
source "$here/tests/dos/dosbox_lib.sh"
[ -f "$DOS_BIN/DRAWTIME.COM" ] || { echo "$DOS_BIN/DRAWTIME.COM is not built"; exit 1; }

drive=$(new_drive bench)
cp "$DOS_BIN/WERBSHOW.COM" "$DOS_BIN/KEYFEED.COM" "$DOS_BIN/DRAWTIME.COM" "$DOS_BIN/STATE.COM" "$drive/"
picture "$drive/WERB001.PIC" 0280
full_picture "$drive/WERB002.PIC" 16
full_picture "$drive/WERB003.PIC" 1
dos_batch "$drive" "DRAWTIME" "KEYFEED 3920" "WERBSHOW.COM" "STATE"
run_dosbox "$(dos_config "$drive" "$cycles")" 300
iac=$(sed -n 's/.*IAC=\([0-9A-F]*\).*/\1/p' "$drive/STATE.TXT" | tr -d '\r')
[ -n "$iac" ] || { echo "no timings recorded"; exit 1; }

# Little-endian dwords of timer clocks.
clocks() { local h=${iac:$((8 * $1)):8}; echo $((16#${h:6:2}${h:4:2}${h:2:2}${h:0:2})); }
blank=$(clocks 0)
runs16=$(clocks 1)
runs1=$(clocks 2)
[ "$blank" -gt 0 ] || { echo "the blank picture was not timed"; exit 1; }
echo "WERBSHOW.COM: $(stat -c %s "$DOS_BIN/WERBSHOW.COM") bytes"
echo "DOSBox cycles=$cycles, clear and draw, timer clocks (1,193,182 a second):"
awk -v b="$blank" -v r16="$runs16" -v r1="$runs1" 'BEGIN {
  printf "  blank picture (the clear alone): %8.3f s  1.00 x\n", b / 1193182
  printf "  16-pixel runs (19,202 bytes):    %8.3f s  %.2f x\n", r16 / 1193182, r16 / b
  printf "  1-pixel runs (307,202 bytes):    %8.3f s  %.2f x\n", r1 / 1193182, r1 / b
}'
