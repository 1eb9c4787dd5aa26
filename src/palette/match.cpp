#include "palette/match.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace {

// Linear light (0 to 1) of each 8-bit sRGB code: the sRGB transfer function.
const std::array<double, 256>& linearTable() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (std::size_t code = 0; code < 256; ++code) {
            const double c = static_cast<double>(code) / 255.0;
            t[code] = c < 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

// Where linear light crosses from one 8-bit code to the next: entry k is the
// linear value of code k + 0.5, so a value at or above it is code k + 1 or
// more. This is sRGB encoding rounded to the nearest code, without a pow
// for every pixel.
const std::array<double, 255>& codeThresholds() {
    static const std::array<double, 255> table = [] {
        std::array<double, 255> t{};
        for (std::size_t k = 0; k < 255; ++k) {
            const double c = (static_cast<double>(k) + 0.5) / 255.0;
            t[k] = c < 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

// The 8-bit sRGB code nearest to a linear value in [0, 1].
std::uint8_t codeOf(double linear) {
    const std::array<double, 255>& t = codeThresholds();
    std::size_t code = 0;
    for (std::size_t step = 128; step > 0; step /= 2) {
        if (linear >= t[code + step - 1]) code += step;
    }
    return static_cast<std::uint8_t>(code);
}

// Linear sRGB to OKLab: to cone responses (LMS), cube root, to Lab.
Oklab oklabOfLinear(double r, double g, double b) {
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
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

// A palette's colours in OKLab, worked out once for many look-ups. A count
// beyond 16 is taken as 16; a count of 0 leaves nothing to choose, and every
// look-up gives entry 0.
struct PaletteLab {
    std::uint32_t count = 0;
    Oklab lab[kMaxColors] = {};

    explicit PaletteLab(const Palette& palette) : count(palette.count < kMaxColors ? palette.count : kMaxColors) {
        for (std::uint32_t i = 0; i < count; ++i) lab[i] = oklabOf(palette.colors[i]);
    }

    // The nearest entry; on a tie the first, as only a strictly smaller
    // distance replaces the best so far.
    std::uint8_t nearest(const Oklab& wanted) const {
        std::uint8_t best = 0;
        double bestDistance = 0.0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const double d = squaredDistance(wanted, lab[i]);
            if (i == 0 || d < bestDistance) {
                best = static_cast<std::uint8_t>(i);
                bestDistance = d;
            }
        }
        return best;
    }
};

// Adds `weight` times an error to a pixel's error.
void spread(double* to, const double* error, double weight) {
    to[0] += error[0] * weight;
    to[1] += error[1] * weight;
    to[2] += error[2] * weight;
}

double clamped(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

}  // namespace

Oklab oklabOf(const RGBColor& color) {
    const std::array<double, 256>& linear = linearTable();
    return oklabOfLinear(linear[color.red], linear[color.green], linear[color.blue]);
}

double oklabDistance(const RGBColor& first, const RGBColor& second) {
    return std::sqrt(squaredDistance(oklabOf(first), oklabOf(second)));
}

std::uint8_t nearestEntry(const RGBColor& color, const Palette& palette) {
    return PaletteLab(palette).nearest(oklabOf(color));
}

// Each pixel's wanted colour, its own linear light plus the error it has
// received, clamped to [0, 1], is rounded to the nearest 8-bit sRGB colour
// and matched as nearestEntry matches it; the error it passes on is the
// unrounded wanted value less the chosen entry's linear light, so the
// rounding is not lost. The error lives in two rows, this one and the next,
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
    const PaletteLab lab(palette);
    double entryLinear[kMaxColors][3] = {};
    for (std::uint32_t i = 0; i < lab.count; ++i) {
        entryLinear[i][0] = linear[palette.colors[i].red];
        entryLinear[i][1] = linear[palette.colors[i].green];
        entryLinear[i][2] = linear[palette.colors[i].blue];
    }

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
            const double wanted[3] = {clamped(linear[c.red] + thisRow[here]),
                                      clamped(linear[c.green] + thisRow[here + 1]),
                                      clamped(linear[c.blue] + thisRow[here + 2])};
            const RGBColor rounded{codeOf(wanted[0]), codeOf(wanted[1]), codeOf(wanted[2])};
            const std::uint8_t chosen = lab.nearest(oklabOf(rounded));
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
