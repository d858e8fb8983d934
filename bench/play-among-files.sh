#!/usr/bin/env bash
# Measures `werbpic play` and `werbpic check DIR` of 999 pictures named in
# lower case (werb001.pic), which the show finds by their names ignoring
# case, in a folder that holds 100,000 other files, against the same
# pictures alone in their folder: the other files may cost at most twice the
# time. Figures are ratios against the baseline of the same run.
#
#   bench/play-among-files.sh [WERBPIC]   (default: build/werbpic; OTHERS=100000)
set -euo pipefail

werbpic=${1:-build/werbpic}
others=${OTHERS:-100000}
runs=${RUNS:-3}
[ -x "$werbpic" ] || { echo "play-among-files.sh: $werbpic: not found (build it first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/alone" "$work/among"
printf '\x00\x10\x1f' >"$work/picture"
for n in $(seq 1 999); do
  name=$(printf 'werb%03d.pic' "$n")
  ln "$work/picture" "$work/alone/$name"
  ln "$work/picture" "$work/among/$name"
done
(cd "$work/among" && seq -f 'other%06g.txt' 1 "$others" | xargs touch)
# Folders that have just changed are listed at every open (a change within
# the file system's time step could not be told): these are settled.
touch -d '1 hour ago' "$work/alone" "$work/among"
sleep 3

seconds() {  # best of $runs, elapsed seconds of: werbpic ARGS
  local best="" t
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e' -o "$work/time" timeout 600 "$werbpic" "$@" >/dev/null 2>&1 || true
    t=$(tail -n 1 "$work/time")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

play_alone=$(seconds play "$work/alone")
play_among=$(seconds play "$work/among")
check_alone=$(seconds check "$work/alone")
check_among=$(seconds check "$work/among")
echo "werbpic play and check DIR of 999 pictures, best of $runs runs ($werbpic)"
awk -v a="$play_alone" -v b="$play_among" -v c="$check_alone" -v d="$check_among" -v n="$others" 'BEGIN {
  printf "  play: alone %.2f s (baseline); among %d other files %.2f s (x%.2f)\n", a, n, b, (a > 0 ? b / a : 0)
  printf "  check: alone %.2f s (baseline); among %d other files %.2f s (x%.2f)\n", c, n, d, (c > 0 ? d / c : 0) }'
