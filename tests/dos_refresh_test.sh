#!/usr/bin/env bash
# The refresh switch on a real VGA (DOSBox's): WERBPROB.COM, the show with a
# bus that reads the Sequencer's screen-off bit back (port 3C4h index 1, bit 5)
# at every display memory write and every key poll, shows three pictures. The
# screen must be off at every write of the clear and the drawing, and on at
# every poll of the key wait.
set -euo pipefail
source "$WERB_SOURCE/tests/dos/dosbox_lib.sh"

drive=$(new_drive refresh)
cp "$DOS_BIN/WERBPROB.COM" "$DOS_BIN/KEYFEED.COM" "$drive/"
full_picture "$drive/WERB001.PIC" 16
picture "$drive/WERB002.PIC" 0014 1B 03 43 0F 53
picture "$drive/WERB003.PIC" 0010
dos_batch "$drive" "KEYFEED 3920" "WERBPROB.COM"
run_dosbox "$(dos_config "$drive")" 60 || { fail "refresh: no record"; finish; }

[ "$(exit_code "$drive")" = 3 ] || fail "exit code $(exit_code "$drive"), expected 3"
[ -f "$drive/REFRESH.TXT" ] || { fail "no REFRESH.TXT written"; finish; }
record=$(head -1 "$drive/REFRESH.TXT" | tr -d '\r')
echo "record: $record"
read -r _ draw_off _ draw_on _ wait_off _ wait_on _ pictures <<<"$record"

# Each picture's clear alone writes 480 x 80 bytes.
[ "$draw_off" -ge $((3 * 480 * 80)) ] || fail "only $draw_off writes seen with the screen off"
[ "$draw_on" -eq 0 ] || fail "$draw_on display memory writes with the screen on"
[ "$wait_on" -ge 3 ] || fail "only $wait_on key polls seen with the screen on"
[ "$wait_off" -eq 0 ] || fail "$wait_off key polls with the screen off"
[ "$pictures" -eq 3 ] || fail "$pictures pictures went from drawing to waiting, expected 3"
finish
