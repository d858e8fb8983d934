#!/usr/bin/env bash
# WERBSHOW.COM in DOSBox when DOS reports faults (made by FAULT.COM at a
# chosen call): a user interrupt ends the show with 255, also from inside a
# masked stretch with the display dark; a critical error fails the call
# without a prompt (also where "ignore" and "retry" are allowed, 38h) and
# stays in the file status until the next open, which then ends the show
# with 3 although the next picture (of a bad width here) exists. Whatever the ending, STATE.COM before and after the show finds the
# INT 1Bh vector put back, the keyboard interrupt let through and text mode 3
# with the rows it started with (50 when started from FONT8.COM's mode; 25
# when started in GFXMODE.COM's graphics mode, where the show switches to
# text mode 3 at start).
set -euo pipefail
source "$WERB_SOURCE/tests/dos/dosbox_lib.sh"

#     case                      expected  rows  FAULT.COM arguments (none: no fault)
cases=(
  "normal_end                   3         25"
  "started_with_50_rows         3         50"
  "started_in_graphics_mode     3         25"
  "interrupt_at_open            255       25    23 3D 00 01"
  "interrupt_at_block_read      255       25    23 3F 00 02"
  "interrupt_with_50_rows       255       50    23 3F 00 02"
  "critical_error_fail          3         25    24 3F 08 02"
  "critical_error_no_fail       3         25    24 3F 00 02"
  "critical_error_any_answer    3         25    24 3F 38 02"
)

# The rows of the screen in a STATE.TXT line.
screen_rows() { echo $((16#$(sed -n 's/.* ROWS=\(..\).*/\1/p' <<<"$1") + 1)); }

for entry in "${cases[@]}"; do
  read -r name expected rows fault <<<"$entry"
  drive=$(new_drive "$name")
  cp "$DOS_BIN"/{WERBSHOW,KEYFEED,FAULT,STATE,FONT8,GFXMODE}.COM "$drive/"
  full_picture "$drive/WERB001.PIC" 16
  picture "$drive/WERB002.PIC" 0000
  [ -z "$fault" ] && rm "$drive/WERB002.PIC"  # ends at the missing picture
  font=()
  [ "$rows" = 50 ] && font=(FONT8)
  [ "$name" = started_in_graphics_mode ] && font=(GFXMODE)
  # The exit code is the show's: the second STATE runs after EXIT.TXT is written.
  dos_batch "$drive" "${font[@]}" "STATE" "KEYFEED 3920" ${fault:+"FAULT $fault"} "WERBSHOW.COM"
  printf 'STATE\r\n' >>"$drive/RUN.BAT"
  if ! run_dosbox "$(dos_config "$drive")" 60; then
    fail "$name: no exit code"
    continue
  fi
  got=$(exit_code "$drive")
  [ "$got" = "$expected" ] || fail "$name: exit code $got, expected $expected"
  mapfile -t state < <(tr -d '\r' <"$drive/STATE.TXT" 2>/dev/null)
  if [ "${#state[@]}" -ne 2 ]; then
    fail "$name: STATE.TXT has ${#state[@]} lines, expected 2"
    continue
  fi
  echo "$name: exit code $got; before: ${state[0]}; after: ${state[1]}"
  before_1b=${state[0]%% *}
  after_1b=${state[1]%% *}
  [ "$before_1b" = "$after_1b" ] || fail "$name: INT 1Bh vector not put back ($before_1b, then $after_1b)"
  mask=$(sed -n 's/.* 21=\(..\) .*/\1/p' <<<"${state[1]}")
  ((0x$mask & 0x02)) && fail "$name: the keyboard interrupt is still masked (21h = $mask)"
  mode=$(sed -n 's/.* MODE=\(..\).*/\1/p' <<<"${state[1]}")
  [ "$mode" = 03 ] || fail "$name: video mode $mode after the show, expected 03"
  # Before the show: the mode the case starts it in.
  if [ "$name" = started_in_graphics_mode ]; then
    [[ ${state[0]} == *" MODE=13 "* ]] || fail "$name: GFXMODE did not set mode 13h: ${state[0]}"
  else
    [ "$(screen_rows "${state[0]}")" = "$rows" ] || fail "$name: not started with $rows rows: ${state[0]}"
  fi
  got_rows=$(screen_rows "${state[1]}")
  [ "$got_rows" = "$rows" ] || fail "$name: $got_rows rows after the show, expected $rows"
done
finish
