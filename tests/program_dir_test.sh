#!/usr/bin/env bash
# werbshow looks for its pictures in the folder of the path it was started
# by: made absolute when relative, and not resolved through symbolic links,
# so a show folder can hold a link to an installed werbshow.
#
# A picture with width 0 ends the show with exit code 4 before anything is
# shown or awaited, so a 4 says that the picture was found, a 3 that the
# folder held none.
set -uo pipefail

build=${WERB_BUILD:?}
export SDL_VIDEODRIVER=dummy
tmp=$(mktemp -d /tmp/werb-progdir-XXXXXX)
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$tmp/bin" "$tmp/show" "$tmp/empty" "$tmp/other"
cp "$build/werbshow" "$tmp/bin/werbshow"
ln -s ../bin/werbshow "$tmp/show/werbshow"   # relative link
ln -s "$tmp/bin/werbshow" "$tmp/empty/werbshow"
printf '\000\000' >"$tmp/show/WERB001.PIC"   # width 0
printf '\000\000' >"$tmp/bin/WERBX.PIC"      # not a picture name

failures=0
expect() {  # expect CODE DIR COMMAND...: run COMMAND in DIR, check its exit code
  local want=$1 dir=$2
  shift 2
  (cd "$dir" && timeout 20 "$@" </dev/null >/dev/null 2>&1)
  local got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: in ${dir#"$tmp"/}: $* exited $got, want $want"
    failures=$((failures + 1))
  else
    echo "ok: in ${dir#"$tmp"/}: $* exited $got"
  fi
}

# The real program in a folder without pictures, by relative paths.
expect 3 "$tmp/bin" ./werbshow
expect 3 "$tmp" bin/werbshow
expect 3 "$tmp/show" ../bin/werbshow
expect 3 "$tmp/other" ../bin/./werbshow

# Through the links: the link's own folder counts, not the program's.
expect 4 "$tmp/show" ./werbshow
expect 4 "$tmp" show/werbshow
expect 4 "$tmp/other" ../show/werbshow
expect 4 "$tmp/other" "$tmp/show/werbshow"
expect 4 "$tmp/other" env PATH="$tmp/show:$PATH" werbshow
expect 3 "$tmp/empty" ./werbshow

# Not in the folder the show was started from.
expect 3 "$tmp/show" ../bin/werbshow

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
