#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the conversion steps of a build cost through pelgen_add_bitmap (4-bit
# BMPs with nothing to check, which pelgen-run hands to pelgen alone), and
# through pelgen_add_bitmap with a PALETTE that the pictures' colours are
# checked against (pelgen-palette prepare, then pelgen), against the same
# conversions as bare add_custom_command calls of pelgen: 120 small
# pictures, one CMake project of each kind, built with one job by Ninja,
# Unix Makefiles and Ninja Multi-Config; only the conversion steps are timed
# (the C files, not their compilation), in five rounds that take turns.
# Prints the three times (each the median of its rounds) and each one's
# ratio to the bare calls' for each generator, and fails when
# pelgen_add_bitmap with Ninja takes more than 1.5 times the bare calls.
#
#   bench/build-steps.sh [build-dir]   (default: build; needs pelgen, pelgen-run and pelgen-palette built there)
#
# Needs ninja, make and hyperfine (Debian: ninja-build make hyperfine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
for tool in ninja make hyperfine; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
[ -x "$build/pelgen" ] && [ -x "$build/pelgen-run" ] && [ -x "$build/pelgen-palette" ] || {
  echo "no pelgen, pelgen-run and pelgen-palette in $build: cmake --build $build --target pelgen pelgen-run pelgen-palette" >&2; exit 1; }

pictures=120
rounds=5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null

mkdir -p "$work/art"
names=()
for i in $(seq -w 1 "$pictures"); do
  cp "$root/examples/sunset.bmp" "$work/art/p$i.bmp"
  names+=("p$i")
done

# The same pictures, once through the function and once bare.
{
  echo 'cmake_minimum_required(VERSION 3.25)'
  echo 'project(steps LANGUAGES C)'
  echo 'find_package(pelgen 1 REQUIRED)'
  echo 'add_library(pics STATIC)'
  for n in "${names[@]}"; do echo "pelgen_add_bitmap(pics $work/art/$n.bmp)"; done
} > "$work/CMakeLists.function.txt"
# The palette is the picture's own colour table, so every check passes.
{
  echo 'cmake_minimum_required(VERSION 3.25)'
  echo 'project(steps LANGUAGES C)'
  echo 'find_package(pelgen 1 REQUIRED)'
  echo 'add_library(pics STATIC)'
  for n in "${names[@]}"; do echo "pelgen_add_bitmap(pics $work/art/$n.bmp PALETTE $root/examples/sunset.bmp)"; done
} > "$work/CMakeLists.palette.txt"
{
  echo 'cmake_minimum_required(VERSION 3.25)'
  echo 'project(steps LANGUAGES C)'
  echo 'find_package(pelgen 1 REQUIRED)'
  echo 'add_library(pics STATIC)'
  echo 'set(dir ${CMAKE_CURRENT_BINARY_DIR}/bare)'
  echo 'file(MAKE_DIRECTORY ${dir})'
  for n in "${names[@]}"; do
    echo "add_custom_command(OUTPUT \${dir}/$n.c COMMAND pelgen::pelgen $work/art/$n.bmp $n.c"
    echo "  WORKING_DIRECTORY \${dir} DEPENDS $work/art/$n.bmp VERBATIM)"
    echo "target_sources(pics PRIVATE \${dir}/$n.c)"
  done
} > "$work/CMakeLists.bare.txt"

outputs_function=()
outputs_bare=()
for n in "${names[@]}"; do
  outputs_function+=("pelgen/pics/$n.c")
  outputs_bare+=("bare/$n.c")
done
outputs_palette=("${outputs_function[@]}")
# How one generator builds just these outputs, from the build folder.
build_outputs() {
  local generator=$1 dir=$2
  shift 2
  case $generator in
    Ninja) echo "ninja -C $dir -j1 $*" ;;
    "Ninja Multi-Config") echo "ninja -C $dir -f build-Release.ninja -j1 $*" ;;
    "Unix Makefiles") echo "make -C $dir -f CMakeFiles/pics.dir/build.make -j1 $*" ;;
  esac
}

cd "$work"
for generator in Ninja "Unix Makefiles" "Ninja Multi-Config"; do
  for kind in function palette bare; do
    rm -rf "$work/$kind"
    mkdir -p "$work/$kind"
    cp "$work/CMakeLists.$kind.txt" "$work/$kind/CMakeLists.txt"
    cmake -G "$generator" -S "$work/$kind" -B "$work/$kind/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
  done
  # Rounds of a few runs of each kind by turns, so that a machine whose load
  # changes over the minutes of a run slows every kind alike; each kind's
  # figure is the median of its rounds' means.
  : > rounds.csv
  for round in $(seq "$rounds"); do
    hyperfine --warmup 1 --runs 3 --export-csv round.csv \
      --prepare "cd $work/function/build && rm -f ${outputs_function[*]}" \
      --command-name "pelgen_add_bitmap" "$(build_outputs "$generator" "$work/function/build" "${outputs_function[@]}")" \
      --prepare "cd $work/palette/build && rm -f ${outputs_palette[*]}" \
      --command-name "pelgen_add_bitmap PALETTE" "$(build_outputs "$generator" "$work/palette/build" "${outputs_palette[@]}")" \
      --prepare "cd $work/bare/build && rm -f ${outputs_bare[*]}" \
      --command-name "bare add_custom_command" "$(build_outputs "$generator" "$work/bare/build" "${outputs_bare[@]}")" \
      >/dev/null 2> >(grep -v -e 'Statistical outliers' -e '^ *$' >&2)
    # round.csv: command,mean,stddev,... in seconds, a row a command.
    tail -n +2 round.csv >> rounds.csv
  done
  echo "$generator:"
  # The bare calls come last; the first kind's ratio is the target's.
  awk -F, -v pictures="$pictures" -v rounds="$rounds" '
    {
      if (!($1 in count)) order[++kinds] = $1
      times[$1, ++count[$1]] = $2
    }
    END {
      for (k = 1; k <= kinds; ++k) {
        name = order[k]
        for (i = 1; i <= count[name]; ++i) sorted[i] = times[name, i]
        for (i = 2; i <= count[name]; ++i)
          for (j = i; j > 1 && sorted[j - 1] > sorted[j]; --j) { t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t }
        n = count[name]
        median[k] = n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
        printf "  %-24s %8.1f ms  (%.2f ms a picture; rounds %.1f to %.1f ms)\n", name, median[k] * 1000,
          median[k] / pictures * 1000, sorted[1] * 1000, sorted[n] * 1000
      }
      for (k = 1; k < kinds; ++k)
        printf "  ratio %.2f for %s (%d pictures, one job, median of %d rounds)\n", median[k] / median[kinds], order[k],
          pictures, rounds
      printf "%.2f\n", median[1] / median[kinds] > "ratio.txt"
    }' rounds.csv
  if [ "$generator" = Ninja ]; then
    ninja_ratio=$(cat ratio.txt)
  fi
done
# The target: a step that starts pelgen-run and pelgen where a bare call
# starts pelgen costs at most half as much again.
if awk -v r="$ninja_ratio" 'BEGIN { exit !(r > 1.5) }'; then
  echo "missed: pelgen_add_bitmap with Ninja takes $ninja_ratio times the bare calls (at most 1.5)" >&2
  exit 1
fi
echo "pelgen_add_bitmap with Ninja: $ninja_ratio times the bare calls (at most 1.5)"
