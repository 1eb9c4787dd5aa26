// SPDX-License-Identifier: MIT
#include "colour/dither.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "colour/match.h"
#include "colour/mixing.h"
#include "colour/spaces.h"
#include "colour/srgb.h"

namespace {

// Adds `weight` times an error to a pixel's error.
void spread(double* to, const double* error, double weight) {
    to[0] += error[0] * weight;
    to[1] += error[1] * weight;
    to[2] += error[2] * weight;
}

constexpr unsigned kMemoBits = 18;
// A memo holds a 40-bit key (the colour and the entries it was chosen
// among) and a 4-bit entry, so no memo is all ones.
constexpr std::uint64_t kUnknown = ~std::uint64_t{0};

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

// How far, in shares of its mixture, the light a pixel wants may stray
// from the mixture before it is paid by the entry nearest in light. (The
// quality benchmark's pictures came out best from a distance between 0.03
// and 0.1; 0.25 or more lets a field of one colour pile up a debt in
// streaks.)
constexpr double kCarriedSlack = 0.1;

}  // namespace

// Each pixel's wanted light is its own linear light plus the error it has
// received (bounded to [kCarriedLow, kCarriedHigh]); which entry it takes
// is told below. The error it passes on is the unrounded wanted light less
// the chosen entry's light, so none is lost. The error lives in two rows, this
// one and the next, each with a spare pixel at either end, so that error
// spread past the picture's edge lands there and is dropped. A skipped
// pixel's error is never read, which drops whatever was spread onto it.
std::vector<std::uint8_t> ditherToPalette(std::uint32_t width, std::uint32_t height,
                                          const std::vector<RGBColor>& colors, const std::vector<bool>& skip,
                                          const Palette& palette) {
    const std::size_t w = width;
    const std::size_t pixels = w * height;
    if (colors.size() != pixels || (!skip.empty() && skip.size() != pixels)) return {};
    std::vector<std::uint8_t> result(pixels, 0);
    if (pixels == 0) return result;

    const double* const linear = lightTable();
    const PaletteMatcher matcher(palette);
    EntryLights entryLight;
    entryLightsOf(matcher, entryLight);
    double entryNorm[kMaxColors] = {};
    for (std::uint32_t i = 0; i < matcher.count(); ++i) {
        entryNorm[i] = entryLight[i][0] * entryLight[i][0] + entryLight[i][1] * entryLight[i][1] +
                       entryLight[i][2] * entryLight[i][2];
    }
    // Whether each grey code is one that the palette's greys bracket.
    bool greyHeld[256];
    for (unsigned v = 0; v < 256; ++v) {
        const std::uint8_t code = static_cast<std::uint8_t>(v);
        greyHeld[v] = matcher.greysBracket(cielabOf(RGBColor{code, code, code}).L);
    }

    // The entries last chosen for rounded colours, by a hash of the colour
    // and the entries it was chosen among. Dithered pictures come back to the same
    // colours often, and a match costs a CIE L*a*b* colour and a search.
    std::vector<std::uint64_t> memo(std::size_t{1} << kMemoBits, kUnknown);
    Mixtures mixtures(matcher);
    std::uint8_t last = PaletteMatcher::kNoHint;  // the last pixel's entry: a hint for the next search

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
            const bool grey = c.red == c.green && c.green == c.blue && greyHeld[c.red];
            const double wanted[3] = {clamped(linear[c.red] + thisRow[here], kCarriedLow, kCarriedHigh),
                                      clamped(linear[c.green] + thisRow[here + 1], kCarriedLow, kCarriedHigh),
                                      clamped(linear[c.blue] + thisRow[here + 2], kCarriedLow, kCarriedHigh)};
            std::uint8_t chosen = 0;
            // The entries the pixel may take: the palette's greys for a
            // grey they bracket; for any other colour, the few whose mix
            // gives it (its cell's mixture), while the light it wants lies
            // (nearly) among them. Among those, the nearest (CIEDE2000) to
            // the light wanted. Light wanted beyond them, a debt the colours
            // around the pixel cannot pay, is paid by the entry nearest in
            // light, as plain error diffusion pays it; so is a colour past
            // the palette's reach, which no mix gives.
            EntrySet choices = grey ? matcher.greys() : kEveryEntry;
            bool byLight = false;
            if (!grey) {
                const Mixture* mixture = mixtures.of(c);
                byLight = mixture == nullptr || !mixes(*mixture, Light{wanted[0], wanted[1], wanted[2]}, kCarriedSlack);
                if (!byLight) choices = mixture->entries;
            }
            if (byLight) {
                // |w - e|^2 less |w|^2, which every entry shares.
                double nearest = HUGE_VAL;
                for (std::uint32_t e = 0; e < matcher.count(); ++e) {
                    const double d = entryNorm[e] - 2.0 * (wanted[0] * entryLight[e][0] + wanted[1] * entryLight[e][1] +
                                                           wanted[2] * entryLight[e][2]);
                    const bool nearer = d < nearest;
                    nearest = nearer ? d : nearest;
                    chosen = nearer ? static_cast<std::uint8_t>(e) : chosen;
                }
            } else {
                // Matched as a nearby colour, remembered with the entries it
                // was chosen among: the light wanted wanders with the error,
                // and so many colours would mostly miss. Within the gamut,
                // the colour of 6 bits a channel nearest to it (the middle
                // of its 8-bit codes); past black or white, as it stands
                // (clamped, a debt of red in a dark colour would not show in
                // the match, and would grow until the bound threw it away),
                // in steps of 1/128 of light.
                const bool inside = inGamut(wanted);
                std::uint64_t colour = 0;
                if (inside) {
                    const auto level = [](std::uint8_t code) { return static_cast<std::uint64_t>((code & ~7) | 4); };
                    colour = level(codeOf(wanted[0])) << 16 | level(codeOf(wanted[1])) << 8 | level(codeOf(wanted[2]));
                } else {
                    const auto stepOf = [](double v) { return std::min<std::uint64_t>(255, static_cast<std::uint64_t>((v - kCarriedLow) * 64.0)); };
                    colour = std::uint64_t{1} << 24 | stepOf(wanted[0]) << 16 | stepOf(wanted[1]) << 8 | stepOf(wanted[2]);
                }
                const std::uint64_t key = colour << 16 | choices;
                std::uint64_t& known = memo[(key * 0x9E3779B97F4A7C15u) >> (64 - kMemoBits)];
                if (known == kUnknown || known >> 4 != key) {
                    const auto channel = [&](unsigned shift) { return static_cast<std::uint8_t>(colour >> shift & 0xFF); };
                    const auto light = [&](unsigned shift) {
                        return kCarriedLow + (static_cast<double>(colour >> shift & 0xFF) + 0.5) / 64.0;
                    };
                    const std::uint8_t entry =
                        inside ? matcher.nearest(RGBColor{channel(16), channel(8), channel(0)}, choices, last)
                               : matcher.nearest(cielabOf(Light{light(16), light(8), light(0)}), choices, last);
                    known = key << 4 | entry;
                }
                chosen = static_cast<std::uint8_t>(known & 0xF);
            }
            result[i] = chosen;
            last = chosen;

            const double error[3] = {wanted[0] - entryLight[chosen][0], wanted[1] - entryLight[chosen][1],
                                     wanted[2] - entryLight[chosen][2]};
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
