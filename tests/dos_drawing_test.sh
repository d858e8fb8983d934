#!/usr/bin/env bash
# WERBSHOW.COM's row loop in assembly against the show's own decoder and
# FillSpan, in DOSBox: DRAWCHK.COM draws each case's run bytes both ways from
# the same display memory and compares the decoder, the Graphics Controller
# registers, the latches and all four planes (random bytes at widths from 16
# to 640, runs across row ends, rows past the end of display memory, 1-pixel
# runs, long and merged runs).
set -euo pipefail
source "$WERB_SOURCE/tests/dos/dosbox_lib.sh"
[ -f "$DOS_BIN/DRAWCHK.COM" ] || { echo "FAIL: $DOS_BIN/DRAWCHK.COM is not built"; exit 1; }

cases=12
drive=$(new_drive drawing)
cp "$DOS_BIN/DRAWCHK.COM" "$drive/"
dos_batch "$drive" "DRAWCHK"
run_dosbox "$(dos_config "$drive")" 300 || { fail "DRAWCHK.COM did not finish"; finish; }
mapfile -t got < <(tr -d '\r' <"$drive/DRAWCHK.TXT" 2>/dev/null)
[ "${#got[@]}" -eq "$cases" ] || fail "DRAWCHK.TXT has ${#got[@]} lines, expected $cases"
for line in "${got[@]}"; do
  case $line in
    *" same") echo "ok: $line" ;;
    *) fail "$line" ;;
  esac
done
finish
