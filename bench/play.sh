#!/usr/bin/env bash
# Measures `werbpic play` as a whole process: peak resident memory of a
# 999-picture show against a 1-picture show (nothing may grow per picture),
# and the time of a 999-picture show of full-screen pictures with and
# without --shots. Figures are ratios against the baseline of the same run.
#
#   bench/play.sh [WERBPIC]     (default: build/werbpic; use a Release build)
set -euo pipefail

werbpic=${1:-build/werbpic}
runs=${RUNS:-3}
[ -x "$werbpic" ] || { echo "play.sh: $werbpic: not found (build it first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/one" "$work/all" "$work/shots"

# A full-screen picture, 640 x 480, every run of 16 pixels in a new colour:
# 40 spans a row, 19,202 bytes.
row=""
for i in $(seq 0 39); do row+=$(printf '\\x%02x' $(( ((i % 15) + 1) << 4 | 0x0F ))); done
{
  printf '\x02\x80'
  for _ in $(seq 480); do printf "$row"; done
} >"$work/one/WERB001.PIC"
for n in $(seq 1 999); do
  ln "$work/one/WERB001.PIC" "$work/all/WERB$(printf %03d "$n").PIC"
done

# Peak resident set in kilobytes, and elapsed seconds, of one run.
measure() {
  local out code
  out=$(mktemp)
  set +e
  timeout 600 /usr/bin/time -f '%M %e' -o "$out" "$werbpic" play "$@" 2>/dev/null
  code=$?
  set -e
  echo "$code $(tail -n 1 "$out")"
  rm -f "$out"
}

best() {  # best of $runs: "exit rss seconds" with the smallest time
  local best_line="" line
  for _ in $(seq "$runs"); do
    rm -rf "$work/shots"/*
    line=$(measure "$@")
    if [ -z "$best_line" ] || awk -v a="$line" -v b="$best_line" \
        'BEGIN { split(a, x, " "); split(b, y, " "); exit !(x[3] < y[3]) }'; then
      best_line=$line
    fi
  done
  echo "$best_line"
}

read -r c1 rss1 t1 <<<"$(best "$work/one")"
read -r c999 rss999 t999 <<<"$(best "$work/all")"
read -r c1shot rss1shot t1shot <<<"$(best "$work/one" --shots "$work/shots")"
read -r cshot rssshot tshot <<<"$(best "$work/all" --shots "$work/shots")"
shots=$(ls "$work/shots" | wc -l)

echo "werbpic play, best of $runs runs ($werbpic)"
echo "  exit codes: 1 picture $c1, 999 pictures $c999, 999 with shots $cshot ($shots shots)"
awk -v a="$rss1" -v b="$rss999" -v c="$rss1shot" -v d="$rssshot" 'BEGIN {
  printf "  peak RSS: 1 picture %d kB (baseline); 999 pictures %d kB (x%.3f, %+d kB)\n", a, b, b / a, b - a
  printf "  peak RSS with shots: 1 picture %d kB (baseline); 999 pictures %d kB (x%.3f, %+d kB)\n", c, d, d / c, d - c }'
awk -v a="$t999" -v b="$tshot" -v one="$t1" 'BEGIN {
  printf "  time: 999 pictures %.2f s (baseline, %.2f ms a picture); with shots %.2f s (x%.2f); 1 picture %.3f s\n",
    a, a * 1000 / 999, b, (a > 0 ? b / a : 0), one }'
