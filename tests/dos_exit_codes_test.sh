#!/usr/bin/env bash
# WERBSHOW.COM in DOSBox without a display: the exit code of each show folder
# in the table, passed out through a batch file. Keys come from KEYFEED.COM,
# which types one key word whenever the keyboard buffer stays empty.
set -euo pipefail
source "$WERB_SOURCE/tests/dos/dosbox_lib.sh"

# Each case fills the drive $1 and prints the batch lines that run the show.
case_no_picture() {
  cp "$DOS_BIN/WERBSHOW.COM" "$1/"
  echo "WERBSHOW.COM"
}
case_two_then_missing() {
  cp "$DOS_BIN/WERBSHOW.COM" "$DOS_BIN/KEYFEED.COM" "$1/"
  picture "$1/WERB001.PIC" 0010 3F 0F
  picture "$1/WERB002.PIC" 0014 1B 03 43 0F 53
  picture "$1/WERB004.PIC" 0010 FF
  echo "KEYFEED 3920"
  echo "WERBSHOW.COM"
}
case_bad_width_first() {
  cp "$DOS_BIN/WERBSHOW.COM" "$1/"
  picture "$1/WERB001.PIC" 000F 3F
  echo "WERBSHOW.COM"
}
case_bad_width_later() {
  cp "$DOS_BIN/WERBSHOW.COM" "$DOS_BIN/KEYFEED.COM" "$1/"
  picture "$1/WERB001.PIC" 0280
  picture "$1/WERB002.PIC" 0281 FF
  echo "KEYFEED 3920"
  echo "WERBSHOW.COM"
}
case_width_from_high_byte_first() {
  cp "$DOS_BIN/WERBSHOW.COM" "$DOS_BIN/KEYFEED.COM" "$1/"
  picture "$1/WERB001.PIC" 8002
  echo "WERBSHOW.COM"
}
case_escape() {
  cp "$DOS_BIN/WERBSHOW.COM" "$DOS_BIN/KEYFEED.COM" "$1/"
  full_picture "$1/WERB001.PIC" 16
  picture "$1/WERB002.PIC" 0010
  echo "KEYFEED 011B"
  echo "WERBSHOW.COM"
}
# Started from another directory: the pictures are looked up beside the
# program (C:\SHOW), not in the current directory, whose bad picture would
# end the show with 4.
case_own_directory() {
  mkdir "$1/SHOW"
  cp "$DOS_BIN/WERBSHOW.COM" "$1/SHOW/"
  cp "$DOS_BIN/KEYFEED.COM" "$1/"
  picture "$1/SHOW/WERB001.PIC" 0010 3F
  picture "$1/WERB001.PIC" 0000
  echo "KEYFEED 011B"
  echo "C:\\SHOW\\WERBSHOW.COM"
}
# Ctrl-Break at every key wait, with DOS's break checking on for all calls
# (CTRLBRK.COM plays both): the show's INT 1Bh handler keeps it from DOS,
# so it is read as character 3 and the show moves on to the missing third
# picture, instead of ending by user interrupt (255) at its next DOS call.
case_ctrl_break_at_key_wait() {
  cp "$DOS_BIN/WERBSHOW.COM" "$DOS_BIN/CTRLBRK.COM" "$1/"
  full_picture "$1/WERB001.PIC" 16
  picture "$1/WERB002.PIC" 0010 3F
  echo "CTRLBRK"
  echo "WERBSHOW.COM"
}

#     case                          expected exit code
cases=(
  "no_picture                     3"
  "two_then_missing               3"
  "bad_width_first                4"
  "bad_width_later                4"
  "width_from_high_byte_first     4"
  "escape                         1"
  "own_directory                  1"
  "ctrl_break_at_key_wait         3"
)

for entry in "${cases[@]}"; do
  read -r name expected <<<"$entry"
  drive=$(new_drive "$name")
  mapfile -t lines < <("case_$name" "$drive")
  dos_batch "$drive" "${lines[@]}"
  conf=$(dos_config "$drive")
  if ! run_dosbox "$conf" 60; then
    fail "$name: no exit code"
    continue
  fi
  got=$(exit_code "$drive")
  if [ "$got" = "$expected" ]; then
    echo "ok: $name: exit code $got"
  else
    fail "$name: exit code $got, expected $expected"
  fi
done
finish
