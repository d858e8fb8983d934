#!/usr/bin/env bash
# WERBSHOW.COM in DOSBox under Xvfb, keys typed with xdotool: DOSBox's own
# screen capture (Ctrl+F5) of every picture equals, pixel for pixel, the
# screen that `werbpic play` shows for the same folder and keys on the
# modelled PC. This checks the model of the Graphics Controller against an
# independent one. Each picture is captured until the capture matches (the
# drawing may still be under way when the first capture is taken), then its
# key is typed.
set -euo pipefail
source "$WERB_SOURCE/tests/dos/dosbox_lib.sh"
source "$WERB_SOURCE/tests/imagemagick.sh"
WERBPIC="$WERB_BUILD/werbpic"
# How long a picture may take to match: alone one takes a second or two.
picture_seconds=30
for tool in Xvfb xdotool "${IM_COMPARE[0]}"; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps)"; exit 1; }
done

# A display of our own.
# -noreset: without it the server resets each time its last client (DOSBox,
# between shows) goes, and a client connecting meanwhile is refused.
exec {dpy_fd}>"$DOS_WORK/display"
timeout 600 Xvfb -displayfd "$dpy_fd" -screen 0 800x600x24 -nolisten tcp -noreset >"$DOS_WORK/xvfb.log" 2>&1 &
xvfb_pid=$!
DOS_CLEANUP+=("kill $xvfb_pid 2>/dev/null")
for _ in $(seq 100); do [ -s "$DOS_WORK/display" ] && break; sleep 0.1; done
[ -s "$DOS_WORK/display" ] || { echo "FAIL: Xvfb did not start"; cat "$DOS_WORK/xvfb.log"; exit 1; }
export DISPLAY=":$(head -1 "$DOS_WORK/display")"

# xdotool's name of a key of werbpic's key list.
x_key() {
  case $1 in
    esc) echo Escape ;;
    space) echo space ;;
    enter) echo Return ;;
    f[0-9]*) echo "F${1#f}" ;;
    ctrl-c) echo ctrl+c ;;
    *) echo "$1" ;;
  esac
}

# show NAME KEYS: compares the screens of the show in drive NAME (already
# filled), typing the comma-separated KEYS one per picture.
show() {
  local name=$1 keys=$2 drive="$DOS_WORK/$1"
  local expected="$DOS_WORK/$name.expected" captures="$DOS_WORK/$name.captures"
  local want_code=0
  timeout 120 "$WERBPIC" play "$drive" --keys "$keys" --shots "$expected" || want_code=$?
  local count
  count=$(find "$expected" -name '*.png' | wc -l)
  [ "$count" -gt 0 ] || { fail "$name: werbpic play showed no picture"; return; }
  IFS=, read -r -a key_list <<<"$keys"

  cp "$DOS_BIN/WERBSHOW.COM" "$drive/"
  mkdir -p "$captures"
  dos_batch "$drive" "WERBSHOW.COM"
  local conf
  conf=$(dos_config "$drive" max "$captures")
  # Each picture has its own time to match, and its key up to 20 s to be
  # typed (below); DOSBox as a whole is given all of them, so that on a slow
  # machine it is never ended under the loop that is still capturing it.
  HOME="$DOS_WORK" timeout $((60 + count * (picture_seconds + 20))) dosbox -conf "$conf" >"$conf.log" 2>&1 &
  local dosbox_pid=$!
  local window
  window=$(timeout 20 xdotool search --sync --class dosbox | head -1) || true
  if [ -z "$window" ]; then
    fail "$name: no DOSBox window"
    kill "$dosbox_pid" 2>/dev/null || true
    wait "$dosbox_pid" || true
    return
  fi

  local picture shots=0
  for ((picture = 1; picture <= count; picture++)); do
    local want diff="" matched=0 deadline=$((SECONDS + picture_seconds))
    want=$(printf '%s/%03d.png' "$expected" "$picture")
    while [ "$SECONDS" -lt "$deadline" ]; do
      if ! kill -0 "$dosbox_pid" 2>/dev/null; then
        local rc=0
        wait "$dosbox_pid" || rc=$?
        fail "$name: picture $picture: DOSBox ended (status $rc) before showing it; its output:"
        tail -20 "$conf.log"
        return
      fi
      timeout 10 xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
      timeout 10 xdotool key ctrl+F5 || true
      local got="" wait_
      for ((wait_ = 0; wait_ < 50; wait_++)); do
        if [ "$(find "$captures" -name '*.png' | wc -l)" -gt "$shots" ]; then
          got=$(ls -t "$captures"/*.png | head -1)
          break
        fi
        sleep 0.1
      done
      [ -n "$got" ] || continue
      shots=$((shots + 1))
      # DOSBox writes the capture in place: wait until it is whole.
      for ((wait_ = 0; wait_ < 50; wait_++)); do
        png_complete "$got" && break
        sleep 0.1
      done
      diff=$(pixels_differing "$got" "$want") && { matched=1; break; }
      sleep 0.3
    done
    if [ "$matched" -ne 1 ]; then
      fail "$name: picture $picture: DOSBox's screen differs from werbpic play's after ${picture_seconds}s (${diff:-no capture} pixels)"
      kill "$dosbox_pid" 2>/dev/null || true
      wait "$dosbox_pid" || true
      return
    fi
    echo "ok: $name: picture $picture equal"
    local key=${key_list[picture - 1]:-space}
    timeout 10 xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
    timeout 10 xdotool key "$(x_key "$key")" || true
  done

  local rc=0
  wait "$dosbox_pid" || rc=$?
  if [ "$rc" -eq 124 ]; then
    fail "$name: dosbox did not finish (the show hung?)"
    return
  fi
  local got_code
  got_code=$(exit_code "$drive")
  if [ "$got_code" = "$want_code" ]; then
    echo "ok: $name: exit code $got_code, as werbpic play's"
  else
    fail "$name: exit code $got_code, werbpic play's $want_code"
  fi
}

# Full-screen pictures of long and of single-pixel runs, three spans on the
# two rows of a 20-pixel-wide picture, runs crossing row ends (stubs right of
# a narrow picture, wrapping at 640), a picture taller than the screen, and
# spans on every edge alignment.
d=$(new_drive pictures)
full_picture "$d/WERB001.PIC" 16
full_picture "$d/WERB002.PIC" 1
picture "$d/WERB003.PIC" 0014 1B 03 43 0F 53
picture "$d/WERB004.PIC" 0014 1F 2F 3F 4F 5F 6F
picture "$d/WERB005.PIC" 0280 $(timeout 60 perl -e 'print join(" ", map { sprintf "%02X", (($_ % 15) + 1) << 4 | ($_ * 7 % 16) } 0 .. 3000)')
picture "$d/WERB006.PIC" 0010 $(timeout 60 perl -e 'print join(" ", map { sprintf "%02X", ($_ % 15 + 1) << 4 | 15 } 0 .. 599)')
picture "$d/WERB007.PIC" 0273 $(timeout 60 perl -e 'my @r; for my $row (0 .. 99) { my $left = 627; my $i = $row; while ($left > 0) { my $n = ($i * 5 + 3) % 16 + 1; $n = $left if $n > $left; push @r, sprintf "%02X", (($i % 16) << 4) | ($n - 1); $left -= $n; $i++ } } print join(" ", @r)')
show pictures space,space,space,space,space,space,esc

# Random run bytes, so that runs cross row ends anywhere: wrapping at 640, and
# stubs past the edge of pictures 633 and 20 pixels wide, the spans of every
# length and alignment; then a picture of 1,000 rows, whose rows from 819 on
# lie past the end of display memory and must not come back onto the screen.
d=$(new_drive random)
random_bytes() {
  timeout 60 perl -e 'my ($seed, $n) = @ARGV; my @r;
    for (1 .. $n) { $seed = ($seed * 1103515245 + 12345) % 2147483648; push @r, sprintf "%02X", ($seed >> 16) & 0xFF }
    print join(" ", @r)' "$1" "$2"
}
picture "$d/WERB001.PIC" 0280 $(random_bytes 1 40000)
picture "$d/WERB002.PIC" 0279 $(random_bytes 2 40000)
picture "$d/WERB003.PIC" 0014 $(random_bytes 3 3000)
picture "$d/WERB004.PIC" 0010 $(timeout 60 perl -e 'print join(" ", map { sprintf "%02X", ($_ % 15 + 1) << 4 | ($_ % 3 ? 15 : 7), ($_ % 3 ? () : sprintf "%02X", ($_ % 7 + 1) << 4 | 7) } 0 .. 999)')
show random space,space,space,esc

# An extended key leaves its scan code pending: the Esc typed at the next
# picture is not the key read there, so the show moves on once more.
d=$(new_drive extended)
picture "$d/WERB001.PIC" 0010 1F 2F
picture "$d/WERB002.PIC" 0010 3F 4F
picture "$d/WERB003.PIC" 0010 5F 6F
picture "$d/WERB004.PIC" 0010 7F 8F
show extended f1,esc,esc

# Ctrl-C does not end the show: it is read as character 3, a key other
# than Esc.
d=$(new_drive ctrl_c)
picture "$d/WERB001.PIC" 0010 9F AF
picture "$d/WERB002.PIC" 0010 BF CF
show ctrl_c ctrl-c,esc

finish
