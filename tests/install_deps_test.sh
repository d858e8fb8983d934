#!/usr/bin/env bash
# scripts/install-deps against stand-ins for id, dpkg-query, sudo and apt-get
# that only write down how they were called: which packages each set asks
# for, and how sudo is called with and without a terminal. npm is a stand-in
# too, and the script runs from a copy in a folder of its own, beside a copy
# of package.json and its lock file, where its node_modules/ lands.
set -euo pipefail

source_dir=${WERB_SOURCE:?WERB_SOURCE names the source folder}
work=$(mktemp -d "${TMPDIR:-/tmp}/werb-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

mkdir "$work/bin"
# A user who is not root, on whose system nothing is installed.
printf '#!/bin/sh\n[ "$1" = -u ] && { echo 1000; exit 0; }\nexec /usr/bin/id "$@"\n' >"$work/bin/id"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho "sudo $*" >>"$CALLS"\n' >"$work/bin/sudo"
printf '#!/bin/sh\necho "apt-get $*" >>"$CALLS"\n' >"$work/bin/apt-get"
# Package lists that hold no release-only package (as Debian 12's).
printf '#!/bin/sh\nexit 100\n' >"$work/bin/apt-cache"
printf '#!/bin/sh\necho "npm $*" >>"$CALLS"\nmkdir -p node_modules/emulators\n' >"$work/bin/npm"
chmod +x "$work/bin/"*
tree=$work/tree
mkdir -p "$tree/scripts"
cp "$source_dir/scripts/install-deps" "$tree/scripts/"
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$tree/"
# The fetch of the page's Little CMS source, a stand-in as well.
printf '#!/bin/sh\necho "debian-source $*" >>"$CALLS"\n' >"$tree/scripts/debian-source"
chmod +x "$tree/scripts/debian-source"

# run SET [tty]: install-deps SET, with or without a terminal; its calls land
# in $work/calls.
run() {
  : >"$work/calls"
  local cmd=("$tree/scripts/install-deps" "$1")
  if [ "${2:-}" = tty ]; then
    CALLS=$work/calls PATH=$work/bin:$PATH timeout 60 script -qec "${cmd[*]}" /dev/null \
      >/dev/null </dev/null
  else
    CALLS=$work/calls PATH=$work/bin:$PATH timeout 60 "${cmd[@]}" </dev/null >/dev/null 2>&1
  fi
}

installs() { grep ' install ' "$work/calls" | tr ' ' '\n'; }

run demo
grep -q '^sudo -n apt-get .* update' "$work/calls" || fail "without a terminal, not sudo -n: $(cat "$work/calls")"
for p in build-essential cmake libsdl2-dev libpng-dev libjpeg-dev libgif-dev libwebp-dev libtiff-dev \
  libheif-dev libjxl-dev libexif-dev liblcms2-dev; do
  installs | grep -qx "$p" || fail "demo does not install $p"
done
for p in libgtest-dev libbenchmark-dev clang xvfb openbox imagemagick dosbox xdotool; do
  installs | grep -qx "$p" && fail "demo installs $p, which only the tests need"
done

run test
grep -qx "debian-source lcms2 $tree/build/web-sources" "$work/calls" ||
  fail "test does not fetch the page's Little CMS source: $(cat "$work/calls")"
# Package names without a release's version in them: the same on Debian 12
# and 13.
for p in build-essential libsdl2-dev libgtest-dev libbenchmark-dev clang libclang-rt-dev xvfb openbox \
  imagemagick dosbox; do
  installs | grep -qx "$p" || fail "test does not install $p"
done

run all
for p in libsdl2-dev libgtest-dev dpkg-dev file man-db lintian; do
  installs | grep -qx "$p" || fail "all does not install $p"
done

# Packages that only Debian 13 has (libheif's encoder plugins, built into
# Debian 12's libheif1): asked for where the package lists hold them, never
# where they do not; and learnt of after the update on a system whose lists
# were empty until then.
plugins="libheif-plugin-x265 libheif-plugin-aomenc"
for release in 12 13 13-empty; do
  case $release in
    12) printf '#!/bin/sh\nexit 100\n' ;;
    13) printf '#!/bin/sh\ncase $3 in libheif-plugin-*) exit 0 ;; esac\nexit 100\n' ;;
    13-empty) printf '#!/bin/sh\ngrep -q update "$CALLS" || exit 100\ncase $3 in libheif-plugin-*) exit 0 ;; esac\nexit 100\n' ;;
  esac >"$work/bin/apt-cache"
  chmod +x "$work/bin/apt-cache"
  for set in test demo; do
    run "$set"
    for p in $plugins; do
      if [ "$release" = 12 ] || [ "$set" = demo ]; then
        installs | grep -qx "$p" && fail "Debian $release, $set: $p is asked for"
      else
        installs | grep -qx "$p" || fail "Debian $release, $set: $p is not installed"
      fi
    done
  done
done
printf '#!/bin/sh\nexit 100\n' >"$work/bin/apt-cache"

run demo tty
grep -q '^sudo apt-get .* update' "$work/calls" || fail "with a terminal, not plain sudo: $(cat "$work/calls")"

# Not root and no sudo (a plain Debian install with a root password): one
# line on how to run it as root, exit 64, and nothing run.
mkdir "$work/nosudo"
cp "$work/bin/id" "$work/bin/dpkg-query" "$work/bin/apt-get" "$work/nosudo/"
for t in bash env grep dirname basename; do ln -s "$(command -v "$t")" "$work/nosudo/$t"; done
: >"$work/calls"
code=0
msg=$(CALLS=$work/calls PATH=$work/nosudo "$(command -v timeout)" 60 "$tree/scripts/install-deps" demo 2>&1 </dev/null) ||
  code=$?
[ "$code" = 64 ] || fail "without sudo it ended with $code, not 64: $msg"
[ "$(wc -l <<<"$msg")" = 1 ] || fail "without sudo it said more than one line: $msg"
grep -qF "su -c '$tree/scripts/install-deps demo'" <<<"$msg" ||
  fail "without sudo it does not say to run it with su -c: $msg"
[ ! -s "$work/calls" ] || fail "without sudo it still ran $(cat "$work/calls")"

# The npm packages: installed with npm ci for the tests, once for a lock
# file; again when the lock file changes; never over a node_modules/ that
# install-deps did not make.
run demo
grep -q '^npm' "$work/calls" && fail "demo runs npm: $(cat "$work/calls")"
rm -rf "$tree/node_modules"
run test
grep -q '^npm ci ' "$work/calls" || fail "test does not run npm ci: $(cat "$work/calls")"
cmp -s "$tree/package-lock.json" "$tree/node_modules/.werb-installed-lock.json" ||
  fail "npm ci's lock file is not marked as installed"
run test
grep -q '^npm' "$work/calls" && fail "a second run installs the same npm packages again"
echo ' ' >>"$tree/package-lock.json"
run test
grep -q '^npm ci ' "$work/calls" || fail "a changed lock file is not installed"
rm -rf "$tree/node_modules" && mkdir -p "$tree/node_modules/mine" && touch "$tree/node_modules/mine/keep"
code=0
run test || code=$?
[ "$code" = 1 ] || fail "a node_modules/ not made by install-deps: exit $code, not 1"
grep -q '^npm' "$work/calls" && fail "npm ran over a node_modules/ not made by install-deps"
[ -f "$tree/node_modules/mine/keep" ] || fail "a node_modules/ not made by install-deps was changed"

code=0
CALLS=$work/calls PATH=$work/bin:$PATH "$tree/scripts/install-deps" nonsense >/dev/null 2>&1 || code=$?
[ "$code" = 64 ] || fail "an unknown set ended with $code, not 64"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all install-deps checks passed"
