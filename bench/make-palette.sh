#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# pelgen-palette's made palettes against libimagequant's: every picture of
# tests/fixtures/quality remapped onto its own 16 colours by pelgen-palette
# (remap --dither <picture> own, remap --nearest <picture> own) and by
# libimagequant (its own 16 colours at its defaults, remapped with its
# dithering and without; bench/liq-remap.c, built here), each result
# measured against its source by the test support's colour reference
# (tests/support/quality.h, through bench/quality.cpp):
#   blurred    --dither against libimagequant's dithering: the mean OKLab
#              distance of both pictures blurred in linear light (Gaussian,
#              sigma 2 pixels, cut at 3 sigma, edges repeated), and the
#              ratio, pelgen over libimagequant
#   CIEDE2000  --nearest against libimagequant without dithering: the mean
#              CIEDE2000 difference at 1:1, and the ratio
# then the geometric mean of each ratio over the set (a picture that both
# reproduce exactly, of 16 colours or fewer, has no ratio and is left
# out), the largest, and whether each meets its bound (blurred: 0.7 over
# the set, 0.85 each; CIEDE2000: 1.0 over the set, 1.1 each). Then the
# cost of choosing the colours on a 640x480 photograph (scikit-image's
# coffee scaled to that size with ImageMagick): the instructions of the
# whole process under callgrind of libimagequant's quantisation alone
# (liq-remap --quantise) against pelgen-palette make (the picture read,
# its colours counted, the palette made, its line of what --nearest onto
# it changes, the .gpl written), and of remap --nearest and --dither onto
# own, which make the palette and map onto it.
#
#   bench/make-palette.sh [build-dir]
#
# build-dir defaults to build (the release preset's). Needs libimagequant
# and libpng's headers, pkg-config, valgrind, ImageMagick and
# scikit-image's pictures (Debian: libimagequant-dev libpng-dev pkg-config
# valgrind imagemagick python3-skimage). libimagequant is the benchmark's
# alone: the project's build and tests do not use it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
palette=$build/pelgen-palette
[ -x "$palette" ] || { echo "no pelgen-palette in $build: cmake --build $build --target pelgen-palette" >&2; exit 1; }
for target in pelgen_quality; do
  cmake --build "$build" --target "$target" >/dev/null || {
    echo "no $target target in $build: it is built with the tests (GoogleTest, BUILD_TESTING)" >&2; exit 1; }
done
quality=$build/tests/pelgen-quality
fixtures=$root/tests/fixtures/quality
for tool in valgrind pkg-config cc; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
convert=$(command -v convert-im6.q16 || command -v magick || command -v convert) || { echo "missing ImageMagick" >&2; exit 1; }
skimage=/usr/lib/python3/dist-packages/skimage/data
[ -f "$skimage/coffee.png" ] || { echo "no scikit-image pictures in $skimage (Debian: python3-skimage)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# shellcheck disable=SC2046
cc -O2 -o liq-remap "$root/bench/liq-remap.c" $(pkg-config --cflags --libs imagequant libpng) || {
  echo "liq-remap.c did not build: libimagequant-dev and libpng-dev are needed" >&2; exit 1; }
liqVersion=$(pkg-config --modversion imagequant)

# Every process the command starts counts.
instructions() {
  valgrind --tool=callgrind --trace-children=yes --callgrind-out-file=/dev/null --log-file=callgrind.log "$@" \
    >/dev/null 2>&1 || { echo "failed under valgrind: $*" >&2; exit 1; }
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' callgrind.log | awk '{ sum += $1 } END { printf "%.0f\n", sum }'
}
# The figure of one mapped picture: 4, the blurred error; 2, the CIEDE2000.
figure() { "$quality" figures "$1" "$2" | cut -f "$3"; }

pictures=(astronaut coffee chelsea rocket hubble gradient grey-ramp dark-ramp skin-ramp flat-greys pixel-art title-screen)
printf 'own 16 colours against libimagequant %s\n\n' "$liqVersion"
printf '| picture | blurred, --dither | blurred, libimagequant dithered | ratio | CIEDE2000, --nearest | CIEDE2000, libimagequant | ratio |\n'
printf '|---|---:|---:|---:|---:|---:|---:|\n'
: > ratios.tsv
for picture in "${pictures[@]}"; do
  source=$fixtures/$picture.png
  "$palette" remap --dither "$source" own dither.bmp >/dev/null
  "$palette" remap --nearest "$source" own nearest.bmp >/dev/null
  ./liq-remap --dither "$source" liq-dither.png
  ./liq-remap --nearest "$source" liq-nearest.png
  ours=$(figure "$source" dither.bmp 4)
  theirs=$(figure "$source" liq-dither.png 4)
  oursDe=$(figure "$source" nearest.bmp 2)
  theirsDe=$(figure "$source" liq-nearest.png 2)
  awk -v p="$picture" -v a="$ours" -v b="$theirs" -v c="$oursDe" -v d="$theirsDe" 'BEGIN {
    r1 = b > 0 ? sprintf("%.3f", a / b) : (a > 0 ? "inf" : "-")
    r2 = d > 0 ? sprintf("%.3f", c / d) : (c > 0 ? "inf" : "-")
    printf "| %s | %.5f | %.5f | %s | %.3f | %.3f | %s |\n", p, a, b, r1, c, d, r2
    printf "%s\t%s\t%s\n", p, r1, r2 > "/dev/stderr"
  }' 2>>ratios.tsv
done
awk -F'\t' '
  $2 != "-" { n1++; s1 += log($2); if ($2 > m1) { m1 = $2; w1 = $1 } }
  $3 != "-" { n2++; s2 += log($3); if ($3 > m2) { m2 = $3; w2 = $1 } }
  END {
    g1 = exp(s1 / n1); g2 = exp(s2 / n2)
    printf "\n--dither, blurred: geometric mean of the ratios %.3f over %d pictures (at most 0.7: %s), largest %.3f (%s; at most 0.85: %s)\n",
      g1, n1, g1 <= 0.7 ? "met" : "NOT MET", m1, w1, m1 <= 0.85 ? "met" : "NOT MET"
    printf "--nearest, CIEDE2000: geometric mean of the ratios %.3f over %d pictures (at most 1.0: %s), largest %.3f (%s; at most 1.1: %s)\n",
      g2, n2, g2 <= 1.0 ? "met" : "NOT MET", m2, w2, m2 <= 1.1 ? "met" : "NOT MET"
  }' ratios.tsv

"$convert" "$skimage/coffee.png" -resize '640x480!' -strip PNG24:photo.png
printf '\nchoosing 16 colours for a 640x480 photograph (%s distinct colours), the whole process:\n\n' \
  "$("$convert" photo.png -format %k info:)"
printf '| program | instructions | over libimagequant |\n|---|---:|---:|\n'
liq=$(instructions ./liq-remap --quantise photo.png)
printf "| libimagequant's quantisation (liq-remap --quantise) | %s | 1.00 |\n" "$liq"
for run in "make photo.png photo.gpl|$palette make photo.png photo.gpl" \
           "remap --nearest photo.png own (made and mapped)|$palette remap --nearest photo.png own out.bmp" \
           "remap --dither photo.png own (made, dithered and refined)|$palette remap --dither photo.png own out.bmp"; do
  name=${run%%|*}
  # shellcheck disable=SC2086
  ir=$(instructions ${run#*|})
  printf '| %s | %s | %s |\n' "$name" "$ir" "$(awk -v a="$ir" -v b="$liq" 'BEGIN { printf "%.2f", a / b }')"
done
