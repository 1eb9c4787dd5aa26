#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How close pelgen-palette's colours come to the pictures': every picture
# of tests/fixtures/quality (photographs, ramps, flat greys, pixel art, a
# title screen) remapped onto the shipped vga and cga palettes with
# --nearest, --dither and --ordered (n/a where this pelgen-palette has no
# --ordered), each result read back and measured against its source by the
# test support's colour reference (tests/support/quality.h):
#   CIEDE2000  mean CIEDE2000 difference at 1:1
#   OKLab      mean OKLab distance at 1:1
#   blurred    mean OKLab distance of both pictures blurred in linear light
#              (Gaussian, sigma 2 pixels, cut at 3 sigma, edges repeated):
#              the picture from a distance
#   red green blue  each channel's mean error (result - source) in linear light
#   neutral    of the source's neutral pixels (r = g = b), the share that
#              came out chromatic (OKLab chroma 0.02 or more); "-" where
#              the source has none
#   instr/px   callgrind's instructions for the whole remap process, over
#              the picture's pixels
# and for each mode and palette a summary over the set: the means, and the
# geometric mean of the blurred error. Then the view's fidelity: each
# photograph drawn at 80 columns by pelgen-palette view on a pseudo-terminal
# (24-bit with COLORTERM=truecolor, 256 colours without) and by chafa with
# the same symbols on the same grid, read back from the terminal codes and
# compared with the photograph averaged in linear light to that grid: the
# mean OKLab error.
#
#   bench/quality.sh [build-dir] [--tsv out.tsv] [--compare baseline.tsv]
#   bench/quality.sh [build-dir] --speed
#
# build-dir defaults to build (the release preset's). --tsv writes every
# figure, one a line (section, picture, palette or tool, mode, figure,
# value): bench/quality-baseline.tsv is today's. --compare then prints,
# for every row, each figure now over the same figure in the baseline
# (absolute values: for the channels, how many times the error).
# --speed measures remap --nearest and --dither on a 1920x1080 photograph
# (made from scikit-image's coffee picture; Debian: python3-skimage):
# median wall time (hyperfine), instructions (callgrind), heap allocations
# (memcheck) and the functions that take the most instructions.
#
# Needs valgrind and chafa; --speed also hyperfine, GNU time, ImageMagick
# and scikit-image's pictures (Debian: valgrind chafa hyperfine time
# imagemagick python3-skimage).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=
tsv=
compare=
speed=0
while [ $# -gt 0 ]; do
  case $1 in
    --tsv) tsv=$(realpath -m "$2"); shift 2 ;;
    --compare) compare=$(realpath "$2"); shift 2 ;;
    --speed) speed=1; shift ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "${build:-$root/build}" && pwd)
palette=$build/pelgen-palette
[ -x "$palette" ] || { echo "no pelgen-palette in $build: cmake --build $build --target pelgen-palette" >&2; exit 1; }
cmake --build "$build" --target pelgen_quality >/dev/null || {
  echo "no pelgen_quality target in $build: it is built with the tests (GoogleTest, BUILD_TESTING)" >&2; exit 1; }
quality=$build/tests/pelgen-quality
fixtures=$root/tests/fixtures/quality
for tool in valgrind chafa; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Every process the command starts counts.
instructions() {
  valgrind --tool=callgrind --trace-children=yes --callgrind-out-file=/dev/null --log-file=callgrind.log "$@" \
    >/dev/null 2>&1 || { echo "failed under valgrind: $*" >&2; exit 1; }
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' callgrind.log | awk '{ sum += $1 } END { print sum }'
}

if [ "$speed" = 1 ]; then
  for tool in hyperfine callgrind_annotate /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
  done
  "$fixtures/make-pictures.py" --large large.png 2>/dev/null
  pixels=$((1920 * 1080))
  printf 'remap of a 1920x1080 photograph (%s distinct colours) onto vga\n\n' \
    "$("$(command -v convert-im6.q16 || command -v convert)" large.png -format %k info: 2>/dev/null)"
  hyperfine -N --warmup 3 --runs 20 --export-csv times.csv \
    --command-name nearest "$palette remap --nearest large.png vga nearest.bmp" \
    --command-name dither "$palette remap --dither large.png vga dither.bmp" >/dev/null
  printf '| mode | median wall time (ms) | instructions | per pixel | heap allocations | peak RSS (KiB) |\n'
  printf '|---|---:|---:|---:|---:|---:|\n'
  for mode in nearest dither; do
    ms=$(awk -F, -v m="$mode" '$1 == m { printf "%.1f", $4 * 1000 }' times.csv)
    ir=$(instructions "$palette" remap --$mode large.png vga $mode.bmp)
    valgrind --log-file=memcheck.log "$palette" remap --$mode large.png vga $mode.bmp >/dev/null 2>&1
    allocs=$(sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' memcheck.log | tr -d ,)
    rss=$(/usr/bin/time -f %M "$palette" remap --$mode large.png vga $mode.bmp 2>&1 >/dev/null | tail -n 1)
    printf '| --%s | %s | %s | %s | %s | %s |\n' "$mode" "$ms" "$ir" \
      "$(awk -v i="$ir" -v p="$pixels" 'BEGIN { printf "%.1f", i / p }')" "$allocs" "$rss"
  done
  echo
  echo "where --nearest spends its instructions (callgrind, each function's own, the largest):"
  valgrind --tool=callgrind --callgrind-out-file=nearest.callgrind "$palette" remap --nearest large.png vga nearest.bmp \
    >/dev/null 2>&1
  # "246,148,776 (19.94%)  ???:(anonymous namespace)::colorUses(...) [/path/pelgen-palette]"
  # as "246,148,776 19.94% colorUses (pelgen-palette)"; a library's own
  # functions without symbols by their library.
  callgrind_annotate --threshold=95 nearest.callgrind 2>/dev/null | sed -n '/file:function/,$p' |
    grep -E '^ *[0-9,]+ \(' | head -n 14 | awk '{
      count = $1; match($0, /\( *[0-9.]+%\)/); share = substr($0, RSTART + 1, RLENGTH - 2); gsub(/ /, "", share)
      line = $0; object = line; sub(/.*\[/, "", object); sub(/\]$/, "", object); sub(/.*\//, "", object)
      sub(/^ *[0-9,]+ \( *[0-9.]+%\) +/, "", line); sub(/ \[[^]]*\]$/, "", line)
      sub(/^[^:]*:/, "", line); gsub(/\(anonymous namespace\)::/, "", line)
      while (gsub(/<[^<>]*>/, "", line)) {}
      while (gsub(/\([^()]*\)/, "", line)) {}
      sub(/ const$/, "", line)
      printf "  %15s %7s  %s (%s)\n", count, share, line, object
    }'
  exit 0
fi

pictures=(astronaut coffee chelsea rocket hubble gradient grey-ramp dark-ramp skin-ramp flat-greys pixel-art title-screen)
photos=(astronaut coffee chelsea rocket hubble)
palettes=(vga cga)
modes=(nearest dither ordered)
figures=(ciede2000 oklab blurred red green blue neutral_chromatic instructions_per_pixel)

# --ordered where this pelgen-palette takes it.
ordered=0
"$palette" remap --ordered "$fixtures/grey-ramp.png" vga probe.bmp >/dev/null 2>&1 && ordered=1

out=$work/quality.tsv
printf 'section\tpicture\tset\tmode\tfigure\tvalue\n' > "$out"
row() {  # picture palette mode values...
  local p=$1 s=$2 m=$3 i=0
  shift 3
  for v in "$@"; do
    printf 'remap\t%s\t%s\t%s\t%s\t%s\n' "$p" "$s" "$m" "${figures[$i]}" "$v" >> "$out"
    i=$((i + 1))
  done
}
for picture in "${pictures[@]}"; do
  for pal in "${palettes[@]}"; do
    for mode in "${modes[@]}"; do
      if [ "$mode" = ordered ] && [ "$ordered" = 0 ]; then
        row "$picture" "$pal" "$mode" n/a n/a n/a n/a n/a n/a n/a n/a
        continue
      fi
      ir=$(instructions "$palette" remap --$mode "$fixtures/$picture.png" "$pal" mapped.bmp)
      read -r px de ok bl r g b neutral share < <("$quality" figures "$fixtures/$picture.png" mapped.bmp)
      [ "$neutral" = 0 ] && share=-
      row "$picture" "$pal" "$mode" "$de" "$ok" "$bl" "$r" "$g" "$b" "$share" \
        "$(awk -v i="$ir" -v p="$px" 'BEGIN { printf "%.1f", i / p }')"
    done
  done
done

# The summary over the set, for each palette and mode: the means (of the
# channels' errors their sizes, which would cancel out otherwise), the
# largest channel error, the geometric mean of the blurred error.
awk -F'\t' -v OFS='\t' -v palettes="${palettes[*]}" -v modes="${modes[*]}" '
  $1 == "remap" && $6 == "n/a" { na[$3, $4] = 1 }
  $1 == "remap" && $6 != "n/a" && $6 != "-" {
    v = $6 + 0
    if ($5 == "red" || $5 == "green" || $5 == "blue") {
      if (v < 0) v = -v
      if (v > worst[$3, $4]) worst[$3, $4] = v
    }
    sum[$3, $4, $5] += v; count[$3, $4, $5]++
    if ($5 == "blurred") logsum[$3, $4] += log(v)
  }
  END {
    np = split(palettes, pal, " "); nm = split(modes, mode, " ")
    split("ciede2000 oklab blurred red green blue neutral_chromatic instructions_per_pixel", f, " ")
    split("%.4f %.5f %.5f %.5f %.5f %.5f %.4f %.1f", format, " ")
    for (i = 1; i <= np; ++i) for (j = 1; j <= nm; ++j) {
      p = pal[i]; m = mode[j]
      if ((p, m) in na) { print "summary", "all", p, m, "mean_ciede2000", "n/a"; continue }
      for (k = 1; k <= 8; ++k) {
        name = (k >= 4 && k <= 6 ? "mean_abs_" : "mean_") f[k]
        print "summary", "all", p, m, name, (count[p, m, f[k]] ? sprintf(format[k], sum[p, m, f[k]] / count[p, m, f[k]]) : "-")
      }
      print "summary", "all", p, m, "max_abs_channel", sprintf("%.5f", worst[p, m])
      print "summary", "all", p, m, "geomean_blurred", sprintf("%.5f", exp(logsum[p, m] / count[p, m, "blurred"]))
    }
  }' "$out" >> "$out"

# The view against chafa.
for picture in "${photos[@]}"; do
  "$quality" view "$palette" "$(command -v chafa)" "$fixtures/$picture.png" 80 |
    while IFS=$'\t' read -r tool colours rows error; do
      printf 'view\t%s\t%s\t%s\toklab\t%s\n' "$picture" "$tool" "$colours" "$error" >> "$out"
    done
done

# The table.
awk -F'\t' '
  NR == 1 { next }
  $1 == "remap" { k = $2 "\t" $3 "\t" $4; if (!(k in seen)) { seen[k] = 1; order[++n] = k } v[k, $5] = $6 }
  $1 == "summary" { k = $3 "\t" $4; if (!(k in sseen)) { sseen[k] = 1; sorder[++sn] = k } s[k, $5] = $6 }
  $1 == "view" { k = $2; if (!(k in vseen)) { vseen[k] = 1; vorder[++vn] = k } w[k, $3, $4] = $6 }
  END {
    line = "%-12s %-3s %-7s %9s %7s %7s %8s %8s %8s %7s %8s\n"
    printf line, "picture", "pal", "mode", "CIEDE2000", "OKLab", "blurred", "red", "green", "blue", "neutral", "instr/px"
    for (i = 1; i <= n; ++i) {
      split(order[i], p, "\t"); k = order[i]
      printf line, p[1], p[2], p[3], v[k, "ciede2000"], v[k, "oklab"], v[k, "blurred"], v[k, "red"], v[k, "green"],
        v[k, "blue"], v[k, "neutral_chromatic"], v[k, "instructions_per_pixel"]
    }
    printf "\nsummary over the %d pictures: means (of each channel, the size of its error), the largest\n", n / 6
    printf "channel error (worst) and the geometric mean of the blurred error (geo)\n"
    sline = "%-3s %-7s %9s %7s %7s %7s %8s %8s %8s %8s %7s %8s\n"
    printf sline, "pal", "mode", "CIEDE2000", "OKLab", "blurred", "geo", "|red|", "|green|", "|blue|", "worst", "neutral", "instr/px"
    for (i = 1; i <= sn; ++i) {
      split(sorder[i], p, "\t"); k = sorder[i]
      if (s[k, "mean_ciede2000"] == "n/a") { printf sline, p[1], p[2], "n/a", "", "", "", "", "", "", "", "", ""; continue }
      printf sline, p[1], p[2], s[k, "mean_ciede2000"], s[k, "mean_oklab"], s[k, "mean_blurred"], s[k, "geomean_blurred"],
        s[k, "mean_abs_red"], s[k, "mean_abs_green"], s[k, "mean_abs_blue"], s[k, "max_abs_channel"],
        s[k, "mean_neutral_chromatic"], s[k, "mean_instructions_per_pixel"]
    }
    printf "\nthe view at 80 columns: mean OKLab error against the photograph averaged to its grid\n"
    vline = "%-12s %14s %8s %14s %8s\n"
    printf vline, "photograph", "pelgen 24-bit", "chafa", "pelgen 256", "chafa"
    for (i = 1; i <= vn; ++i) {
      k = vorder[i]
      printf vline, k, w[k, "pelgen-palette", "24-bit"], w[k, "chafa", "24-bit"], w[k, "pelgen-palette", "256"],
        w[k, "chafa", "256"]
      m1 += w[k, "pelgen-palette", "24-bit"]; m2 += w[k, "chafa", "24-bit"]; m3 += w[k, "pelgen-palette", "256"]; m4 += w[k, "chafa", "256"]
    }
    if (vn) printf "%-12s %14.5f %8.5f %14.5f %8.5f\n", "mean", m1 / vn, m2 / vn, m3 / vn, m4 / vn
  }' "$out"

[ -n "$tsv" ] && cp "$out" "$tsv"

if [ -n "$compare" ]; then
  printf '\nnow over %s: each figure over the baseline'"'"'s, in absolute values ("-": not a number in both, or 0 there)\n' \
    "$(basename "$compare")"
  awk -F'\t' '
    function short(f) {
      sub(/^mean_abs_/, "|", f); if (substr(f, 1, 1) == "|") f = f "|"
      sub(/^mean_/, "", f); sub(/^geomean_blurred$/, "geo", f); sub(/^max_abs_channel$/, "worst", f)
      sub(/^neutral_chromatic$/, "neutral", f); sub(/^instructions_per_pixel$/, "instr/px", f)
      sub(/^ciede2000$/, "CIEDE2000", f); sub(/^oklab$/, "OKLab", f)
      return f
    }
    FNR == 1 { next }
    NR == FNR { base[$1 "\t" $2 "\t" $3 "\t" $4 "\t" $5] = $6; next }
    {
      k = $1 "\t" $2 "\t" $3 "\t" $4; b = base[k "\t" $5]
      if (!(k in seen)) { seen[k] = 1; order[++n] = k }
      if (!(($1, $5) in fseen)) { fseen[$1, $5] = 1; figures[$1] = figures[$1] " " $5 }
      a = $6 + 0; c = b + 0
      if (a < 0) a = -a
      if (c < 0) c = -c
      bad = $6 == "n/a" || $6 == "-" || b == "" || b == "n/a" || b == "-" || c == 0
      r[k, $5] = bad ? "-" : sprintf("%.2f", a / c)
    }
    END {
      for (i = 1; i <= n; ++i) {
        split(order[i], p, "\t")
        nf = split(figures[p[1]], f, " ")
        if (p[1] != section) {
          section = p[1]; text = sprintf("\n%-7s %-12s %-14s %-7s", "", "", "", "")
          for (j = 1; j <= nf; ++j) text = text sprintf(" %9s", short(f[j]))
          print text
        }
        text = sprintf("%-7s %-12s %-14s %-7s", p[1], p[2], p[3], p[4])
        for (j = 1; j <= nf; ++j) text = text sprintf(" %9s", ((order[i], f[j]) in r) ? r[order[i], f[j]] : "")
        print text
      }
    }' "$compare" "$out"
fi
