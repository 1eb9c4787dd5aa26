#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmarks pelgen on the largest image it handles (320 by 240) beside
# `xxd -i` on the same file and a trivial C++ program, and prints a table:
# callgrind's instruction count for the whole process (deterministic: the
# headline figure), the median wall time over repeated runs (hyperfine) and
# the peak resident memory (/usr/bin/time).
#
#   bench/run.sh [build-dir]      (default: build, as the README builds it)
#
# Needs valgrind, hyperfine, xxd and GNU time (Debian: valgrind hyperfine xxd time).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
pelgen=$build/pelgen
[ -x "$pelgen" ] || { echo "no pelgen in $build: build it first" >&2; exit 1; }
for tool in valgrind hyperfine xxd /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
c++ -O2 -o make-image "$root/bench/make-image.cpp"
c++ -O2 -o trivial "$root/bench/trivial.cpp"
./make-image pic.bmp

names=(pelgen "xxd -i" "trivial C++")
commands=("$pelgen pic.bmp pic.c" "xxd -i pic.bmp pic.xxd.c" "./trivial")

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
median_ms() {
  hyperfine --style none --warmup 10 --runs 200 -N --export-csv times.csv "$1" >/dev/null 2>&1
  awk -F, 'NR == 2 { printf "%.3f", $4 * 1000 }' times.csv
}
peak_kib() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}

declare -a ir ms rss
for i in "${!commands[@]}"; do
  read -r -a cmd <<<"${commands[$i]}"
  ir[$i]=$(instructions "${cmd[@]}")
  ms[$i]=$(median_ms "${commands[$i]}")
  rss[$i]=$(peak_kib "${cmd[@]}")
done

printf 'input: 320 x 240, %s bytes; pelgen output %s bytes, xxd output %s bytes\n\n' \
  "$(stat -c %s pic.bmp)" "$(stat -c %s pic.c)" "$(stat -c %s pic.xxd.c)"
printf '| program | instructions | median wall time (ms) | peak RSS (KiB) |\n|---|---:|---:|---:|\n'
for i in "${!commands[@]}"; do
  printf '| %s | %s | %s | %s |\n' "${names[$i]}" "${ir[$i]}" "${ms[$i]}" "${rss[$i]}"
done
awk -v a="${ir[0]}" -v b="${ir[1]}" -v c="${ms[0]}" -v d="${ms[1]}" -v r="${rss[0]}" -v t="${rss[2]}" 'BEGIN {
  printf "\npelgen / xxd -i: %.3f of the instructions (%.1f times fewer), %.2f of the wall time\n", a / b, b / a, c / d
  printf "pelgen peak RSS minus the trivial program'\''s: %d KiB\n", r - t
}'
