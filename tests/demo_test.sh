#!/usr/bin/env bash
# scripts/demo on a machine without a display, with no display named and
# with one named that is not there: the show is made all the same, the demo
# says in one line how to see it there and succeeds, and the werbpic play
# that it names does show the pictures.
set -euo pipefail

build=${WERB_BUILD:?WERB_BUILD names the build folder}
source_dir=${WERB_SOURCE:?WERB_SOURCE names the source folder}
work=$(mktemp -d "${TMPDIR:-/tmp}/werb-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A build of the programs with its demo pictures made: two small ones.
mkdir -p "$work/build/demo-pictures"
ln -s "$build/werbshow" "$build/werbpic" "$work/build/"
ln -s "$build/werbpic-show" "$work/build/" 2>/dev/null || true
printf '#!/bin/sh\nexit 0\n' >"$work/build/werb-scenes"
chmod +x "$work/build/werb-scenes"
printf '\x00\x10\x1f\x2f' >"$work/build/demo-pictures/WERB001.PIC"
printf '\x00\x10\x3f\x4f' >"$work/build/demo-pictures/WERB002.PIC"

for display in "" ":97"; do
  code=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ${display:+DISPLAY=$display} WERB_BUILD="$work/build" \
    timeout 120 "$source_dir/scripts/demo" >"$work/out" 2>"$work/err" </dev/null || code=$?
  what="without a display${display:+ (DISPLAY=$display, not there)}"
  [ "$code" = 0 ] || fail "$what the demo ended with $code: $(cat "$work/err")"
  [ "$(wc -l <"$work/err")" = 1 ] || fail "$what the demo did not say one line: $(cat "$work/err")"
  [ "$(ls "$work/build/demo"/WERB*.PIC | wc -l)" = 2 ] || fail "$what the show was not made"
  # The command it names, run as it is written.
  play=$(grep -o "$work/build/werbpic play [^,]* --shots [^ ,]*" "$work/err") ||
    { fail "$what the demo names no werbpic play: $(cat "$work/err")"; continue; }
  rm -rf "$work/build/demo-shots"
  timeout 60 $play --keys space,space >/dev/null 2>&1 || true
  [ -s "$work/build/demo-shots/001.png" ] && [ -s "$work/build/demo-shots/002.png" ] ||
    fail "$what '$play' showed no pictures"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all demo checks passed"
