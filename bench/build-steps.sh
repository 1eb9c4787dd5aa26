#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the conversion steps of a build cost through pelgen_add_bitmap, and
# through pelgen_add_bitmap with a PALETTE that the pictures' colours are
# checked against, against the same conversions as bare add_custom_command
# calls of pelgen: 120 small pictures, one CMake project of each kind, built
# with one job by Ninja, Unix Makefiles and Ninja Multi-Config; only the
# conversion steps are timed (the C files, not their compilation). Prints
# the three times and each one's ratio to the bare calls' for each generator.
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
  hyperfine --warmup 2 --runs 15 --export-csv times.csv \
    --prepare "cd $work/function/build && rm -f ${outputs_function[*]}" \
    --command-name "pelgen_add_bitmap" "$(build_outputs "$generator" "$work/function/build" "${outputs_function[@]}")" \
    --prepare "cd $work/palette/build && rm -f ${outputs_palette[*]}" \
    --command-name "pelgen_add_bitmap PALETTE" "$(build_outputs "$generator" "$work/palette/build" "${outputs_palette[@]}")" \
    --prepare "cd $work/bare/build && rm -f ${outputs_bare[*]}" \
    --command-name "bare add_custom_command" "$(build_outputs "$generator" "$work/bare/build" "${outputs_bare[@]}")" \
    >/dev/null
  echo "$generator:"
  # times.csv: command,mean,stddev,... in seconds, one row a command, the
  # bare calls last.
  awk -F, -v pictures="$pictures" 'NR > 1 {
      name[NR - 1] = $1; mean[NR - 1] = $2; rows = NR - 1
      printf "  %-24s %8.1f ms  (%.2f ms a picture, +/- %.1f ms)\n", $1, $2 * 1000, $2 / pictures * 1000, $3 * 1000
    }
    END {
      for (i = 1; i < rows; ++i) printf "  ratio %.2f for %s (%d pictures, one job)\n", mean[i] / mean[rows], name[i], pictures
    }' times.csv
done
