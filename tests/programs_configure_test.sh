#!/usr/bin/env bash
# The build that make demo, make install and make deb use (no tests, no
# benchmarks) configures from the sources alone: nothing in it may reach
# for the test program or GoogleTest and Google Benchmark.
set -euo pipefail

source_dir=${WERB_SOURCE:?WERB_SOURCE names the source folder}
work=$(mktemp -d "${TMPDIR:-/tmp}/werb-programs.XXXXXX")
trap 'rm -rf "$work"' EXIT

if ! timeout 300 cmake -S "$source_dir" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWERB_TESTS=OFF -DWERB_BENCH=OFF >"$work.log" 2>&1; then
  cat "$work.log"
  rm -f "$work.log"
  echo "FAIL: the programs' build does not configure without the tests"
  exit 1
fi
rm -f "$work.log"
# What it would build: the programs, and none of the tests' or benchmarks'.
targets=$(timeout 60 ninja -C "$work" -t targets all | sed 's/:.*//')
for t in werbshow werbpic werb-scenes; do
  grep -qx "$t" <<<"$targets" || { echo "FAIL: $t is not built"; exit 1; }
done
for t in werb-tests werb-bench werb-quality; do
  if grep -qx "$t" <<<"$targets"; then echo "FAIL: $t is built"; exit 1; fi
done
echo "all passed"
