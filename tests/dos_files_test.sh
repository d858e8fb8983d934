#!/usr/bin/env bash
# The DOS file service's status values in DOSBox: FILEPROB.COM runs the same
# steps three times, after FAULT.COM has set up a critical error (drive not
# ready, code 02h) at one call each time, and writes one line a run. A
# missing file is 2; a critical error is 150 + 2 whether the handler may
# answer "fail" (08h: it answers so; 38h: also when ignore and retry are
# allowed) or not (00h: it goes straight back to the program); the failure
# stays pending through a successful close and open until it is taken; a
# file that is not open is 6 (invalid handle).
set -euo pipefail
source "$WERB_SOURCE/tests/dos/dosbox_lib.sh"

#     FAULT.COM arguments  expected line
cases=(
  "24 3F 38 02|missing 2 open 0 read 4 0 fault 0 pending 152 taken 0 again 4 0 closed 6"
  "24 3F 00 02|missing 2 open 0 read 4 0 fault 0 pending 152 taken 0 again 4 0 closed 6"
  "24 3D 08 02|missing 2 open 152 read 0 6 fault 0 pending 6 taken 0 again 4 0 closed 6"
)

drive=$(new_drive files)
cp "$DOS_BIN"/{FILEPROB,FAULT}.COM "$drive/"
printf 'WERBDATA' >"$drive/DATA.BIN"
lines=()
for entry in "${cases[@]}"; do lines+=("FAULT ${entry%%|*}" "FILEPROB"); done
dos_batch "$drive" "${lines[@]}"
run_dosbox "$(dos_config "$drive")" 60 || { fail "no record"; finish; }
mapfile -t got < <(tr -d '\r' <"$drive/FILES.TXT" 2>/dev/null)
[ "${#got[@]}" -eq "${#cases[@]}" ] || fail "FILES.TXT has ${#got[@]} lines, expected ${#cases[@]}"
for i in "${!cases[@]}"; do
  fault=${cases[i]%%|*}
  want=${cases[i]#*|}
  if [ "${got[i]:-}" = "$want" ]; then
    echo "ok: FAULT $fault: $want"
  else
    fail "FAULT $fault: got '${got[i]:-}', expected '$want'"
  fi
done
finish
