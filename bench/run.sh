#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmarks the programs a build runs on the largest image pelgen handles
# (320 by 240, varied pixels): pelgen; pelgen-palette show, check and remap;
# the build step of pelgen_add_bitmap (pelgen-run, pelgen-palette prepare,
# pelgen) without and with a PALETTE; beside `xxd -i` on the same file, a
# static program that only reads it (the floor) and a trivial C++ program.
# Prints a table: callgrind's instruction count for the whole process, the
# build steps' with every process they start (deterministic: the headline
# figures), the median wall time over repeated runs (hyperfine) and the peak
# resident memory (/usr/bin/time; for a build step its largest process).
# Then checks the targets and exits 1 when one is missed:
#   pelgen                                   at most   420,000 instructions
#   pelgen-palette show, check, remap        at most 1,200,000 each
#   the build step with PALETTE              at most 2.5 times pelgen's own
#   pelgen-palette frames --nearest          at most 150,000,000 (the same
#       picture cut into its 3,840 cells of 4x5, all onto one palette made
#       across them: work that grows with the frames' pixels, not with
#       their number times their pixels; instructions only, as it writes
#       and syncs thousands of files)
#
#   bench/run.sh [build-dir]      (default: build, as the README builds it)
#
# Needs valgrind, hyperfine, xxd and GNU time (Debian: valgrind hyperfine xxd time).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
for tool in pelgen pelgen-palette pelgen-run; do
  [ -x "$build/$tool" ] || {
    echo "no $tool in $build: cmake --build $build --target pelgen pelgen-palette pelgen-run" >&2; exit 1; }
done
for tool in valgrind hyperfine xxd /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
c++ -O2 -o make-image "$root/bench/make-image.cpp"
c++ -O2 -o trivial "$root/bench/trivial.cpp"
floor="read-only program (static)"
c++ -O2 -static -o read-only "$root/bench/read-only.cpp" 2>/dev/null || {
  c++ -O2 -o read-only "$root/bench/read-only.cpp"
  floor="read-only program (no static C library here)"
}
./make-image pic.bmp
# Its own 16 greys, as the picture's table has them (what a build checks it
# against), and the same in reverse order (what remap moves every pixel to).
for i in $(seq 0 15); do printf '%06X\n' $((i * 0x111111)); done > greys.hex
for i in $(seq 15 -1 0); do printf '%06X\n' $((i * 0x111111)); done > reversed.hex

pelgen=$build/pelgen
palette=$build/pelgen-palette
run=$build/pelgen-run
names=(pelgen "pelgen-palette show" "pelgen-palette check" "pelgen-palette remap"
       "build step" "build step with PALETTE" "xxd -i" "$floor" "trivial C++")
commands=("$pelgen pic.bmp pic.c"
          "$palette show pic.bmp"
          "$palette check pic.bmp greys.hex"
          "$palette remap pic.bmp reversed.hex remapped.bmp"
          "$run --picture pic.bmp --before $palette prepare pic.bmp own own.prepared.bmp -- $pelgen own.prepared.bmp own.c"
          "$run --picture pic.bmp --before $palette prepare pic.bmp greys.hex greys.prepared.bmp -- $pelgen greys.prepared.bmp greys.c"
          "xxd -i pic.bmp pic.xxd.c"
          "./read-only pic.bmp"
          "./trivial")

# Every process the command starts counts; each writes its own log.
instructions() {
  rm -rf logs && mkdir logs
  valgrind --tool=callgrind --trace-children=yes --callgrind-out-file=/dev/null --log-file=logs/%p "$@" \
    >/dev/null 2>&1 || { echo "failed under valgrind: $*" >&2; exit 1; }
  cat logs/* | sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | awk '{ sum += $1 } END { print sum }'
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
cmp -s own.prepared.bmp pic.bmp && cmp -s greys.prepared.bmp pic.bmp || {
  echo "a build step did not convert the picture as it stands" >&2; exit 1; }

printf 'input: 320 x 240, %s bytes; pelgen output %s bytes, xxd output %s bytes\n\n' \
  "$(stat -c %s pic.bmp)" "$(stat -c %s pic.c)" "$(stat -c %s pic.xxd.c)"
printf '| program | instructions | median wall time (ms) | peak RSS (KiB) |\n|---|---:|---:|---:|\n'
for i in "${!commands[@]}"; do
  printf '| %s | %s | %s | %s |\n' "${names[$i]}" "${ir[$i]}" "${ms[$i]}" "${rss[$i]}"
done
awk -v a="${ir[0]}" -v b="${ir[6]}" -v c="${ms[0]}" -v d="${ms[6]}" -v r="${rss[0]}" -v t="${rss[8]}" 'BEGIN {
  printf "\npelgen / xxd -i: %.3f of the instructions (%.1f times fewer), %.2f of the wall time\n", a / b, b / a, c / d
  printf "pelgen peak RSS minus the trivial program'\''s: %d KiB\n", r - t
}'

# A sheet of thousands of small frames, counted once.
frames_ir=$(instructions "$palette" frames --size 4x5 --nearest pic.bmp own frames)
printf '\npelgen-palette frames --nearest, 3,840 cells of 4x5: %s instructions\n' "$frames_ir"

# The targets.
missed=0
target() {
  local what=$1 count=$2 limit=$3
  if [ "$count" -le "$limit" ]; then
    printf '%-28s %9d <= %9d  met\n' "$what" "$count" "$limit"
  else
    printf '%-28s %9d >  %9d  MISSED\n' "$what" "$count" "$limit"
    missed=1
  fi
}
echo
target "pelgen" "${ir[0]}" 420000
target "pelgen-palette show" "${ir[1]}" 1200000
target "pelgen-palette check" "${ir[2]}" 1200000
target "pelgen-palette remap" "${ir[3]}" 1200000
target "build step with PALETTE" "${ir[5]}" $(( ir[0] * 5 / 2 ))
awk -v s="${ir[5]}" -v p="${ir[0]}" 'BEGIN { printf "(the build step with PALETTE is %.2f times pelgen'\''s own)\n", s / p }'
target "pelgen-palette frames" "$frames_ir" 150000000
exit "$missed"
