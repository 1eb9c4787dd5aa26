// SPDX-License-Identifier: MIT
#include "palette/match.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// The sRGB transfer function: an encoded value (0 to 1) to linear light.
double decoded(double c) { return c < 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// Linear light of each 8-bit sRGB code.
const std::array<double, 256>& linearTable() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (std::size_t code = 0; code < 256; ++code) t[code] = decoded(static_cast<double>(code) / 255.0);
        return t;
    }();
    return table;
}

// Linear light back to the nearest 8-bit sRGB code, without a pow for
// every pixel. threshold[k] is the linear light of code k + 0.5, so a value
// at or above it is code k + 1 or more (threshold[255], past white, is never
// reached). stepCode[j] is the code of j / 4096; no step of 1/4096 holds
// more than one threshold (the steepest part of sRGB, next to black, makes
// 0.8 codes of a step), so a value's code is its step's code or the next.
constexpr std::size_t kSteps = 4096;

struct Encoding {
    std::array<double, 256> threshold{};
    std::array<std::uint8_t, kSteps + 1> stepCode{};

    Encoding() {
        for (std::size_t k = 0; k < 255; ++k) threshold[k] = decoded((static_cast<double>(k) + 0.5) / 255.0);
        threshold[255] = HUGE_VAL;
        std::size_t code = 0;
        for (std::size_t j = 0; j <= kSteps; ++j) {
            const double start = static_cast<double>(j) / static_cast<double>(kSteps);
            while (start >= threshold[code]) ++code;
            stepCode[j] = static_cast<std::uint8_t>(code);
        }
    }

    // For a value in [0, 1].
    std::uint8_t codeOf(double linear) const {
        const std::size_t code = stepCode[static_cast<std::size_t>(linear * static_cast<double>(kSteps))];
        return static_cast<std::uint8_t>(code + (linear >= threshold[code] ? 1 : 0));
    }
};

const Encoding& encoding() {
    static const Encoding tables;
    return tables;
}

// The cube root of x, to within a few units in the last place: a first
// guess from the exponent's bits (within 4%), then three of Halley's steps,
// each of which cubes the relative error. Twice as fast as std::cbrt, which
// counts when every pixel of a large picture needs three. A negative x
// (light that a dithered pixel owes) has the negative root.
double cubeRoot(double x) {
    if (x < 0.0) return -cubeRoot(-x);
    if (!(x > 0.0)) return 0.0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    bits = bits / 3 + 0x2A9F7893782DA1CEu;
    double y = 0.0;
    std::memcpy(&y, &bits, sizeof y);
    for (int step = 0; step < 3; ++step) {
        const double y3 = y * y * y;
        y = y * (y3 + 2.0 * x) / (2.0 * y3 + x);
    }
    return y;
}

// Linear sRGB to OKLab: to cone responses (LMS), cube root, to Lab. The
// light is negative only where dithering carries a debt of it.
Oklab oklabOfLinear(double r, double g, double b) {
    const double l = cubeRoot(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = cubeRoot(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = cubeRoot(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return Oklab{0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
                 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
                 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

double squaredDistance(const Oklab& p, const Oklab& q) {
    const double dL = p.L - q.L;
    const double da = p.a - q.a;
    const double db = p.b - q.b;
    return dL * dL + da * da + db * db;
}

// Adds `weight` times an error to a pixel's error.
void spread(double* to, const double* error, double weight) {
    to[0] += error[0] * weight;
    to[1] += error[1] * weight;
    to[2] += error[2] * weight;
}

constexpr unsigned kMemoBits = 16;
// An entry is 0 to 15, so no colour's memo is all ones.
constexpr std::uint32_t kUnknown = 0xFFFFFFFF;

double clamped(double v, double low, double high) { return v < low ? low : (v > high ? high : v); }

bool inGamut(const double (&light)[3]) {
    return light[0] >= 0.0 && light[0] <= 1.0 && light[1] >= 0.0 && light[1] <= 1.0 && light[2] >= 0.0 &&
           light[2] <= 1.0;
}

// How far the light a pixel carries may stray from [0, 1]. Clamping to
// [0, 1] itself would throw away the darkness that a light pixel owes its
// neighbours: with black and white the switch to white comes at a linear
// 0.125, and the dark end of a ramp would come out two to three times too
// bright. A bound keeps a runaway error from spreading without end.
constexpr double kCarriedLow = -0.5;
constexpr double kCarriedHigh = 1.5;

}  // namespace

Oklab oklabOf(const RGBColor& color) {
    const std::array<double, 256>& linear = linearTable();
    return oklabOfLinear(linear[color.red], linear[color.green], linear[color.blue]);
}

double oklabDistance(const RGBColor& first, const RGBColor& second) {
    return std::sqrt(squaredDistance(oklabOf(first), oklabOf(second)));
}

PaletteLab::PaletteLab(const Palette& palette) : count(palette.count < kMaxColors ? palette.count : kMaxColors) {
    for (std::uint32_t i = 0; i < count; ++i) lab[i] = oklabOf(palette.colors[i]);
}

// On a tie the first, as only a strictly nearer entry replaces the best so
// far. The choice is made without a branch: which entry wins varies from
// pixel to pixel, and a mispredicted branch costs more than the selects.
std::uint8_t PaletteLab::nearest(const Oklab& wanted) const {
    std::uint32_t best = 0;
    double bestDistance = squaredDistance(wanted, lab[0]);
    for (std::uint32_t i = 1; i < count; ++i) {
        const double d = squaredDistance(wanted, lab[i]);
        const bool nearer = d < bestDistance;
        best = nearer ? i : best;
        bestDistance = nearer ? d : bestDistance;
    }
    return static_cast<std::uint8_t>(best);
}

double oklabDistance(const Oklab& first, const Oklab& second) { return std::sqrt(squaredDistance(first, second)); }

std::uint8_t nearestEntry(const RGBColor& color, const Palette& palette) {
    return PaletteLab(palette).nearest(oklabOf(color));
}

// Each pixel's wanted light, its own linear light plus the error it has
// received (bounded to [kCarriedLow, kCarriedHigh]), is clamped to [0, 1],
// rounded to the nearest 8-bit sRGB colour and matched as nearestEntry
// matches it; the error it passes on is the unclamped, unrounded wanted
// light less the chosen entry's linear light, so neither is lost. The error lives in two rows, this one and the next,
// each with a spare pixel at either end, so that error spread past the
// picture's edge lands there and is dropped. A skipped pixel's error is
// never read, which drops whatever was spread onto it.
//
// `colors` and a non-empty `skip` must hold width * height entries; for any
// other size the result is empty.
std::vector<std::uint8_t> ditherToPalette(std::uint32_t width, std::uint32_t height,
                                          const std::vector<RGBColor>& colors, const std::vector<bool>& skip,
                                          const Palette& palette) {
    const std::size_t w = width;
    const std::size_t pixels = w * height;
    if (colors.size() != pixels || (!skip.empty() && skip.size() != pixels)) return {};
    std::vector<std::uint8_t> result(pixels, 0);
    if (pixels == 0) return result;

    const std::array<double, 256>& linear = linearTable();
    const Encoding& encode = encoding();
    const PaletteLab lab(palette);
    double entryLinear[kMaxColors][3] = {};
    for (std::uint32_t i = 0; i < lab.count; ++i) {
        entryLinear[i][0] = linear[palette.colors[i].red];
        entryLinear[i][1] = linear[palette.colors[i].green];
        entryLinear[i][2] = linear[palette.colors[i].blue];
    }

    // The entries last chosen for rounded colours, by a hash of the colour:
    // the colour in the top 24 bits, the entry in the low 8. Dithered
    // pictures come back to the same colours often, and working one out
    // afresh costs three cube roots and a pass over the palette.
    std::vector<std::uint32_t> memo(std::size_t{1} << kMemoBits, kUnknown);

    // Pixel x's error is at 3 * (x + 1).
    std::vector<double> thisRow((w + 2) * 3, 0.0);
    std::vector<double> nextRow((w + 2) * 3, 0.0);
    for (std::size_t y = 0; y < height; ++y) {
        const bool leftToRight = y % 2 == 0;
        for (std::size_t step = 0; step < w; ++step) {
            const std::size_t x = leftToRight ? step : w - 1 - step;
            const std::size_t i = y * w + x;
            if (!skip.empty() && skip[i]) continue;
            // Ahead and behind along the row, in the direction of travel.
            const std::size_t here = 3 * (x + 1);
            const std::size_t ahead = leftToRight ? here + 3 : here - 3;
            const std::size_t behind = leftToRight ? here - 3 : here + 3;

            const RGBColor& c = colors[i];
            const double wanted[3] = {clamped(linear[c.red] + thisRow[here], kCarriedLow, kCarriedHigh),
                                      clamped(linear[c.green] + thisRow[here + 1], kCarriedLow, kCarriedHigh),
                                      clamped(linear[c.blue] + thisRow[here + 2], kCarriedLow, kCarriedHigh)};
            std::uint8_t chosen = 0;
            if (inGamut(wanted)) {
                // Matched as the 8-bit colour nearest to it, remembered.
                const RGBColor rounded{encode.codeOf(wanted[0]), encode.codeOf(wanted[1]), encode.codeOf(wanted[2])};
                const std::uint32_t key =
                    std::uint32_t{rounded.red} << 16 | std::uint32_t{rounded.green} << 8 | rounded.blue;
                std::uint32_t& known = memo[(key * 2654435761u) >> (32 - kMemoBits)];
                if (known == kUnknown || known >> 8 != key) known = key << 8 | lab.nearest(oklabOf(rounded));
                chosen = static_cast<std::uint8_t>(known & 0xFF);
            } else {
                // Past black or white, as it stands: clamped, a debt of red
                // in a dark grey would not show in the match, and would grow
                // until the bound threw it away while the red entries were
                // chosen for the light the pixel seemed to want.
                chosen = lab.nearest(oklabOfLinear(wanted[0], wanted[1], wanted[2]));
            }
            result[i] = chosen;

            const double error[3] = {wanted[0] - entryLinear[chosen][0], wanted[1] - entryLinear[chosen][1],
                                     wanted[2] - entryLinear[chosen][2]};
            spread(&thisRow[ahead], error, 7.0 / 16.0);
            spread(&nextRow[behind], error, 3.0 / 16.0);
            spread(&nextRow[here], error, 5.0 / 16.0);
            spread(&nextRow[ahead], error, 1.0 / 16.0);
        }
        std::swap(thisRow, nextRow);
        std::fill(nextRow.begin(), nextRow.end(), 0.0);
    }
    return result;
}
