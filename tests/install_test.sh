#!/usr/bin/env bash
# cmake --install of the build into a folder of its own: the files land where
# they belong, the manual pages name the version and the folder, and the
# manual page and the bash completion know every command and option that
# werbpic's own --help tells of.
set -euo pipefail

build=${WERB_BUILD:?WERB_BUILD names the build folder}
source "${WERB_SOURCE:?WERB_SOURCE names the source folder}/tests/imagemagick.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/werb-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install failed"; exit 1; }

for f in bin/werbshow bin/werbpic share/werbshow/WERBSHOW.COM share/man/man1/werbshow.1.gz \
  share/man/man1/werbpic.1.gz share/bash-completion/completions/werbpic \
  share/doc/werbshow/copyright; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/werbpic" ] || fail "bin/werbpic is not executable"
[ -x "$prefix/lib/werbshow/werbpic-show" ] || fail "lib/werbshow/werbpic-show is not installed"
[ -s "$prefix/lib/werbshow/werbpic-codecs.so" ] || fail "lib/werbshow/werbpic-codecs.so is not installed"
# The installed werbpic reads the rarer kinds through that module.
timeout 60 "$IM_CONVERT" -size 64x48 gradient:red-blue "$work/image.tif"
timeout 60 "$prefix/bin/werbpic" encode "$work/image.tif" -o "$work/image.pic" 2>"$work/encode.err" &&
  [ -s "$work/image.pic" ] || fail "the installed werbpic does not read a TIFF: $(cat "$work/encode.err")"
# werbpic show finds its window there: what it says of a missing folder is
# the window program's own.
code=0
timeout 30 "$prefix/bin/werbpic" show "$work/none" 2>"$work/show.err" || code=$?
[ "$code" = 66 ] && grep -qx "werbpic: $work/none: No such file or directory" "$work/show.err" ||
  fail "the installed werbpic show: exit $code, $(cat "$work/show.err")"
# The demo pictures come with release builds (sanitizer builds make none).
if [ -d "$build/demo-pictures" ]; then
  n=$(find "$prefix/share/werbshow" -name 'WERB*.PIC' | wc -l)
  [ "$n" = 13 ] || fail "$n demo pictures installed, not 13"
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in the build's cache"
for page in werbshow werbpic; do
  zcat "$prefix/share/man/man1/$page.1.gz" >"$work/$page.1"
  head -1 "$work/$page.1" | grep -qF "werbshow $version" || fail "$page.1 does not name version $version"
  grep -q '@' "$work/$page.1" && fail "$page.1 has a placeholder left: $(grep -m1 '@' "$work/$page.1")"
done
grep -qF "$prefix/share/werbshow" "$work/werbshow.1" || fail "werbshow.1 does not name $prefix/share/werbshow"

# werbpic's commands and options, as its --help tells them.
werbpic=$prefix/bin/werbpic
commands=$("$werbpic" --help | awk '/^commands:/ { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/ { print $1 }')
[ -n "$commands" ] || fail "werbpic --help lists no commands"
completion=$prefix/share/bash-completion/completions/werbpic
# complete WORD...: what the completion offers for the last word.
complete_words() {
  bash -c 'source "$0"; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _werbpic
    printf "%s\n" "${COMPREPLY[@]}"' "$completion" werbpic "$@"
}
offered=$(complete_words "")
for c in $commands; do
  # The command's own section of the page: from its .SS to the next heading.
  awk -v c="$c" '/^\.S[SH]/ { on = ($1 == ".SS" && $2 == c) } on' "$work/werbpic.1" >"$work/$c.1"
  [ -s "$work/$c.1" ] || fail "werbpic.1 has no section for $c"
  grep -qx "$c" <<<"$offered" || fail "the completion does not offer the command $c"
  options=$("$werbpic" "$c" --help | grep -oE '^  +(-[a-z]|--[a-z][a-z-]*)(, --[a-z][a-z-]*)?' |
    grep -oE -- '-[a-z-]+')
  [ -n "$options" ] || fail "werbpic $c --help tells of no options"
  offered_options=$(complete_words "$c" -)
  for o in $options; do
    grep -qF -- "${o//-/\\-}" "$work/$c.1" || fail "werbpic.1 does not tell of $c $o in its section"
    grep -qx -- "$o" <<<"$offered_options" || fail "the completion does not offer $c $o"
  done
done
[ "$(complete_words encode --dither b)" = bayer ] || fail "the completion does not offer --dither bayer"
mkdir "$work/shots-here"
[ "$(cd "$work" && complete_words play --shots shots-)" = shots-here ] ||
  fail "the completion does not offer a folder for play --shots"
mkdir "$work/images-here"
touch "$work/images-here/photo.JPG" "$work/images-here/notes.txt"
[ "$(cd "$work/images-here" && complete_words encode "")" = photo.JPG ] ||
  fail "the completion offers for encode: $(cd "$work/images-here" && complete_words encode "")"
[ "$(complete_words play --keys space,es)" = space,esc ] ||
  fail "the completion does not offer the key names of play --keys"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all install checks passed"
