// SPDX-License-Identifier: MIT
// Colour matching: OKLab of 8-bit sRGB colours against published values, the
// nearest palette entry against a brute-force search of the test's own, and
// Floyd-Steinberg dithering: how well a grey ramp keeps its brightness, the
// exact indices against a plain full-frame dither written here, and what
// skipped pixels may and may not do.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "palette/match.h"

namespace {

// ---- The test's own colour arithmetic: no tables, exp/log and pow. ----

double refLinear(std::uint8_t code) {
    const double c = code / 255.0;
    if (c <= 0.04045) return c / 12.92;
    return std::exp(2.4 * std::log((c + 0.055) / 1.055));
}

// Linear light back to the nearest 8-bit sRGB code.
std::uint8_t refCode(double linear) {
    const double c = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(c * 255.0));
}

const double kToLms[3][3] = {{0.4122214708, 0.5363325363, 0.0514459929},
                             {0.2119034982, 0.6806995451, 0.1073969566},
                             {0.0883024619, 0.2817188376, 0.6299787005}};
const double kToLab[3][3] = {{0.2104542553, 0.7936177850, -0.0040720468},
                             {1.9779984951, -2.4285922050, 0.4505937099},
                             {0.0259040371, 0.7827717662, -0.8086757660}};

// Of linear light; std::cbrt takes the negative light dithering may owe.
std::array<double, 3> refOklabOfLinear(const double (&rgb)[3]) {
    double lms[3];
    for (int row = 0; row < 3; ++row) {
        double sum = 0.0;
        for (int col = 0; col < 3; ++col) sum += kToLms[row][col] * rgb[col];
        lms[row] = std::cbrt(sum);
    }
    std::array<double, 3> lab{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) lab[static_cast<std::size_t>(row)] += kToLab[row][col] * lms[col];
    }
    return lab;
}

std::array<double, 3> refOklab(const RGBColor& color) {
    const double rgb[3] = {refLinear(color.red), refLinear(color.green), refLinear(color.blue)};
    return refOklabOfLinear(rgb);
}

double refSquaredDistance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

double refSquaredDistance(const RGBColor& p, const RGBColor& q) { return refSquaredDistance(refOklab(p), refOklab(q)); }

// Every entry tried; the first of the nearest.
std::uint8_t refNearest(const std::array<double, 3>& lab, const Palette& palette) {
    std::uint32_t best = 0;
    double bestDistance = refSquaredDistance(lab, refOklab(palette.colors[0]));
    for (std::uint32_t i = 1; i < palette.count; ++i) {
        const double d = refSquaredDistance(lab, refOklab(palette.colors[i]));
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return static_cast<std::uint8_t>(best);
}
std::uint8_t refNearest(const RGBColor& color, const Palette& palette) { return refNearest(refOklab(color), palette); }

// Floyd-Steinberg as written in the books: a whole frame of error, each
// pixel's error added to its four neighbours where they lie in the picture
// and are not skipped.
std::vector<std::uint8_t> refDither(std::uint32_t width, std::uint32_t height, const std::vector<RGBColor>& colors,
                                    const std::vector<bool>& skip, const Palette& palette) {
    const long w = width;
    const long h = height;
    std::vector<std::array<double, 3>> error(colors.size(), std::array<double, 3>{0.0, 0.0, 0.0});
    std::vector<std::uint8_t> result(colors.size(), 0);
    auto skipped = [&](long x, long y) { return !skip.empty() && skip[static_cast<std::size_t>(y * w + x)]; };
    for (long y = 0; y < h; ++y) {
        const long dir = y % 2 == 0 ? 1 : -1;
        for (long step = 0; step < w; ++step) {
            const long x = dir == 1 ? step : w - 1 - step;
            if (skipped(x, y)) continue;
            const std::size_t i = static_cast<std::size_t>(y * w + x);
            const std::uint8_t source[3] = {colors[i].red, colors[i].green, colors[i].blue};
            double wanted[3];
            for (int c = 0; c < 3; ++c) {
                // The bound on the light carried, -0.5 to 1.5, is the tool's own
                // choice, copied here.
                wanted[c] = std::fmin(1.5, std::fmax(-0.5, refLinear(source[c]) + error[i][static_cast<std::size_t>(c)]));
            }
            // Also the tool's choice, copied: light within [0, 1] is matched
            // as the 8-bit colour nearest to it, light beyond as it stands.
            const bool inGamut = std::fmin(wanted[0], std::fmin(wanted[1], wanted[2])) >= 0.0 &&
                                 std::fmax(wanted[0], std::fmax(wanted[1], wanted[2])) <= 1.0;
            const std::uint8_t chosen =
                inGamut ? refNearest(RGBColor{refCode(wanted[0]), refCode(wanted[1]), refCode(wanted[2])}, palette)
                        : refNearest(refOklabOfLinear(wanted), palette);
            result[i] = chosen;
            const RGBColor& entry = palette.colors[chosen];
            const double e[3] = {wanted[0] - refLinear(entry.red), wanted[1] - refLinear(entry.green),
                                 wanted[2] - refLinear(entry.blue)};
            auto give = [&](long tx, long ty, double weight) {
                if (tx < 0 || tx >= w || ty >= h || skipped(tx, ty)) return;
                std::array<double, 3>& to = error[static_cast<std::size_t>(ty * w + tx)];
                for (std::size_t c = 0; c < 3; ++c) to[c] += e[c] * weight;
            };
            give(x + dir, y, 7.0 / 16.0);
            give(x - dir, y + 1, 3.0 / 16.0);
            give(x, y + 1, 5.0 / 16.0);
            give(x + dir, y + 1, 1.0 / 16.0);
        }
    }
    return result;
}

// ---- Random pictures and palettes, the same on every standard library. ----

std::uint8_t randomByte(std::mt19937& rng) { return static_cast<std::uint8_t>(rng() >> 24); }

// 0 to n - 1.
std::uint32_t below(std::mt19937& rng, std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }

RGBColor randomColor(std::mt19937& rng) {
    const std::uint8_t r = randomByte(rng);
    const std::uint8_t g = randomByte(rng);
    return RGBColor{r, g, randomByte(rng)};
}

Palette randomPalette(std::mt19937& rng, std::uint32_t count) {
    Palette palette{};
    palette.count = count;
    for (std::uint32_t i = 0; i < count; ++i) palette.colors[i] = randomColor(rng);
    return palette;
}

std::vector<RGBColor> randomPicture(std::mt19937& rng, std::size_t pixels) {
    std::vector<RGBColor> colors(pixels);
    for (RGBColor& c : colors) c = randomColor(rng);
    return colors;
}

// About one pixel in `oneIn` skipped.
std::vector<bool> randomSkip(std::mt19937& rng, std::size_t pixels, std::uint32_t oneIn) {
    std::vector<bool> skip(pixels);
    for (std::size_t i = 0; i < pixels; ++i) skip[i] = below(rng, oneIn) == 0;
    return skip;
}

Palette paletteOf(const std::vector<RGBColor>& colors) {
    Palette palette{};
    palette.count = static_cast<std::uint32_t>(colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i) palette.colors[i] = colors[i];
    return palette;
}

RGBColor grey(std::uint8_t v) { return RGBColor{v, v, v}; }

// ---- OKLab ----

void expectOklab(const RGBColor& color, double L, double a, double b) {
    const Oklab lab = oklabOf(color);
    EXPECT_NEAR(lab.L, L, 1e-4) << hexColor(color);
    EXPECT_NEAR(lab.a, a, 1e-4) << hexColor(color);
    EXPECT_NEAR(lab.b, b, 1e-4) << hexColor(color);
}

TEST(Oklab, PublishedValues) {
    expectOklab(RGBColor{255, 255, 255}, 1.0, 0.0, 0.0);
    expectOklab(RGBColor{0, 0, 0}, 0.0, 0.0, 0.0);
    expectOklab(RGBColor{255, 0, 0}, 0.62796, 0.22486, 0.12585);
    expectOklab(RGBColor{0, 255, 0}, 0.86644, -0.23389, 0.17950);
    expectOklab(RGBColor{0, 0, 255}, 0.45201, -0.03246, -0.31153);
    expectOklab(RGBColor{0, 255, 255}, 0.90540, -0.14944, -0.03940);
    expectOklab(RGBColor{255, 0, 255}, 0.70167, 0.27457, -0.16916);
    expectOklab(RGBColor{255, 255, 0}, 0.96798, -0.07137, 0.19857);
}

// For a grey, L is the cube root of its linear light and a and b vanish
// (the matrices' rows sum to 1, 0 and 0), so every one of the 256 codes,
// those on the transfer function's straight part included, checks the
// sRGB decoding to far better than the published values' four places.
TEST(Oklab, GreysFollowTheTransferFunction) {
    for (unsigned v = 0; v < 256; ++v) {
        const RGBColor g = grey(static_cast<std::uint8_t>(v));
        const Oklab lab = oklabOf(g);
        EXPECT_NEAR(lab.L, std::cbrt(refLinear(g.red)), 1e-7) << v;
        EXPECT_NEAR(lab.a, 0.0, 1e-7) << v;
        EXPECT_NEAR(lab.b, 0.0, 1e-7) << v;
    }
}

TEST(Oklab, AgreesWithAnotherFormulation) {
    std::mt19937 rng(20240607);
    for (int n = 0; n < 2000; ++n) {
        const RGBColor c = randomColor(rng);
        const std::array<double, 3> want = refOklab(c);
        const Oklab lab = oklabOf(c);
        EXPECT_NEAR(lab.L, want[0], 1e-12) << hexColor(c);
        EXPECT_NEAR(lab.a, want[1], 1e-12) << hexColor(c);
        EXPECT_NEAR(lab.b, want[2], 1e-12) << hexColor(c);
    }
}

TEST(Oklab, Distance) {
    EXPECT_NEAR(oklabDistance(RGBColor{0, 0, 0}, RGBColor{255, 255, 255}), 1.0, 1e-4);
    // From the published values of red and green.
    EXPECT_NEAR(oklabDistance(RGBColor{255, 0, 0}, RGBColor{0, 255, 0}), 0.51981, 1e-4);
    std::mt19937 rng(7);
    for (int n = 0; n < 500; ++n) {
        const RGBColor p = randomColor(rng);
        const RGBColor q = randomColor(rng);
        EXPECT_NEAR(oklabDistance(p, q), std::sqrt(refSquaredDistance(p, q)), 1e-12);
        EXPECT_EQ(oklabDistance(p, q), oklabDistance(q, p));
        EXPECT_EQ(oklabDistance(p, p), 0.0);
    }
}

// ---- Nearest entry ----

// Palettes of every size with copies of their own entries among them, and
// random colours, some of them the copied entries themselves. Two distinct
// entries may lie so nearly as far from a colour that two ways of working
// out OKLab order them differently; only then may the answers differ, and
// the index given must still be the first of its colour.
TEST(MatchNearest, AgreesWithBruteForce) {
    std::mt19937 rng(1234567);
    int nearTies = 0;
    for (int p = 0; p < 300; ++p) {
        const std::uint32_t count = 1 + below(rng, 16);
        Palette palette = randomPalette(rng, count);
        for (int copies = 0; copies < 3 && count > 1; ++copies) {
            const std::uint32_t from = below(rng, count);
            const std::uint32_t to = below(rng, count);
            palette.colors[to] = palette.colors[from];
        }
        for (std::uint32_t i = count; i < kMaxColors; ++i) palette.colors[i] = randomColor(rng);
        for (int n = 0; n < 20; ++n) {
            const RGBColor c = n % 5 == 0 ? palette.colors[below(rng, count)] : randomColor(rng);
            const std::uint8_t got = nearestEntry(c, palette);
            const std::uint8_t want = refNearest(c, palette);
            ASSERT_LT(got, count);
            if (got == want) continue;
            ++nearTies;
            EXPECT_NE(palette.colors[got], palette.colors[want]) << hexColor(c);
            EXPECT_NEAR(refSquaredDistance(c, palette.colors[got]), refSquaredDistance(c, palette.colors[want]), 1e-12)
                << hexColor(c);
            for (std::uint32_t i = 0; i < got; ++i) EXPECT_NE(palette.colors[i], palette.colors[got]);
        }
    }
    EXPECT_LE(nearTies, 3);
}

// Exact ties between distinct colours do not arise in OKLab from 8-bit
// colours, so the ties here are between equal entries: the colour itself,
// or a colour near it, at several indices.
TEST(MatchNearest, TiesGoToTheLowestIndex) {
    const RGBColor olive{120, 130, 40};
    Palette palette = paletteOf({grey(0), grey(255), RGBColor{255, 0, 0}, olive, RGBColor{0, 0, 255}, grey(128),
                                 olive, RGBColor{0, 255, 0}, olive});
    EXPECT_EQ(nearestEntry(olive, palette), 3);
    EXPECT_EQ(nearestEntry(RGBColor{118, 133, 45}, palette), 3);

    // Equally far from entries 2 and 5 (the same colour), nearer to them
    // than to anything else.
    palette = paletteOf({grey(0), grey(255), RGBColor{200, 60, 60}, RGBColor{0, 0, 255}, RGBColor{0, 255, 0},
                         RGBColor{200, 60, 60}});
    EXPECT_EQ(nearestEntry(RGBColor{190, 70, 66}, palette), 2);

    Palette same{};
    same.count = 16;
    for (RGBColor& c : same.colors) c = RGBColor{10, 200, 90};
    EXPECT_EQ(nearestEntry(RGBColor{10, 200, 90}, same), 0);
    EXPECT_EQ(nearestEntry(RGBColor{250, 0, 3}, same), 0);
}

// Entries past count are not colours of the palette, however near.
TEST(MatchNearest, OnlyEntriesBelowCount) {
    Palette palette = paletteOf({grey(0), grey(255), RGBColor{255, 0, 0}});
    for (std::uint32_t i = 3; i < kMaxColors; ++i) palette.colors[i] = RGBColor{40, 200, 220};
    EXPECT_EQ(nearestEntry(RGBColor{40, 200, 220}, palette), 1);
    palette.count = 1;
    EXPECT_EQ(nearestEntry(RGBColor{255, 255, 255}, palette), 0);
}

// ---- Dithering ----

// The mean linear light of each size x size block of a grey picture,
// for its source greys or for the palette entries chosen.
std::vector<double> blockMeans(std::uint32_t width, std::uint32_t height, std::uint32_t size,
                               const std::vector<std::uint8_t>& greys) {
    std::vector<double> means;
    for (std::uint32_t by = 0; by + size <= height; by += size) {
        for (std::uint32_t bx = 0; bx + size <= width; bx += size) {
            double sum = 0.0;
            for (std::uint32_t y = by; y < by + size; ++y) {
                for (std::uint32_t x = bx; x < bx + size; ++x) sum += refLinear(greys[std::size_t{y} * width + x]);
            }
            means.push_back(sum / (size * size));
        }
    }
    return means;
}

double meanAbsoluteDifference(const std::vector<double>& p, const std::vector<double>& q) {
    double sum = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) sum += std::fabs(p[i] - q[i]);
    return sum / static_cast<double>(p.size());
}

// A horizontal ramp of every grey, 64 rows of it, onto black and white and
// onto four greys: dithered, 16x16 blocks keep their mean light; mapped
// pixel by pixel they cannot. The mean is taken in linear light, so an
// error carried in sRGB values would come out several times worse.
TEST(Dither, GreyRampKeepsItsBrightness) {
    const std::uint32_t width = 256;
    const std::uint32_t height = 64;
    std::vector<RGBColor> ramp(std::size_t{width} * height);
    std::vector<std::uint8_t> source(ramp.size());
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        source[i] = static_cast<std::uint8_t>(i % width);
        ramp[i] = grey(source[i]);
    }
    for (const Palette& palette : {paletteOf({grey(0), grey(255)}), paletteOf({grey(0), grey(85), grey(170), grey(255)})}) {
        SCOPED_TRACE(palette.count);
        const std::vector<std::uint8_t> dithered = ditherToPalette(width, height, ramp, {}, palette);
        ASSERT_EQ(dithered.size(), ramp.size());
        std::vector<std::uint8_t> ditheredGreys(ramp.size());
        std::vector<std::uint8_t> nearestGreys(ramp.size());
        for (std::size_t i = 0; i < ramp.size(); ++i) {
            ASSERT_LT(dithered[i], palette.count);
            ditheredGreys[i] = palette.colors[dithered[i]].red;
            nearestGreys[i] = palette.colors[nearestEntry(ramp[i], palette)].red;
        }
        const std::vector<double> want = blockMeans(width, height, 16, source);
        const double ditherError = meanAbsoluteDifference(want, blockMeans(width, height, 16, ditheredGreys));
        const double nearestError = meanAbsoluteDifference(want, blockMeans(width, height, 16, nearestGreys));
        // Twenty times closer: the dark end of the ramp keeps its darkness
        // too (clamping the light carried to [0, 1] would brighten it, and
        // bring black and white down to about eight times).
        EXPECT_LT(ditherError * 20.0, nearestError) << ditherError << " against " << nearestError;
    }
}

// Flat dark greys onto VGA's colours: each channel keeps its light, so the
// dark stays dark grey and takes no cast. (Matching the debt of light
// clamped to black hid a red debt, and half the pixels came out maroon.)
TEST(Dither, DarkGreysOntoVgaTakeNoCast) {
    std::ifstream file(std::string(PELGEN_PALETTES) + "/vga.gpl", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Palette vga{};
    std::string why;
    ASSERT_TRUE(readPalette("vga.gpl", text, vga, why)) << why;
    const std::uint32_t width = 64, height = 32;
    for (const std::uint8_t level : {std::uint8_t{0x08}, std::uint8_t{0x10}, std::uint8_t{0x20}, std::uint8_t{0x40}}) {
        SCOPED_TRACE(static_cast<int>(level));
        const std::vector<RGBColor> flat(std::size_t{width} * height, grey(level));
        const std::vector<std::uint8_t> dithered = ditherToPalette(width, height, flat, {}, vga);
        ASSERT_EQ(dithered.size(), flat.size());
        double sum[3] = {0.0, 0.0, 0.0};
        for (const std::uint8_t entry : dithered) {
            ASSERT_LT(entry, vga.count);
            sum[0] += refLinear(vga.colors[entry].red);
            sum[1] += refLinear(vga.colors[entry].green);
            sum[2] += refLinear(vga.colors[entry].blue);
        }
        for (const double channel : sum) {
            EXPECT_NEAR(channel / static_cast<double>(flat.size()), refLinear(level), 0.004);
        }
    }
}

// The exact indices, against the full-frame dither above, for random
// pictures with skipped pixels onto random palettes: the weights, their
// mirroring on right-to-left rows, the serpentine order, the clamping, the
// edges and the skipped pixels all show in them.
TEST(Dither, SameAsAFullFrameDither) {
    std::mt19937 rng(99);
    const std::uint32_t sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 7}, {29, 17}, {64, 48}, {160, 120}};
    for (const auto& size : sizes) {
        for (int round = 0; round < 4; ++round) {
            const std::size_t pixels = std::size_t{size[0]} * size[1];
            const std::vector<RGBColor> colors = randomPicture(rng, pixels);
            const std::vector<bool> skip = round % 2 == 0 ? std::vector<bool>() : randomSkip(rng, pixels, 7);
            const Palette palette = randomPalette(rng, 2 + below(rng, 15));
            EXPECT_EQ(ditherToPalette(size[0], size[1], colors, skip, palette),
                      refDither(size[0], size[1], colors, skip, palette))
                << size[0] << "x" << size[1] << " round " << round;
        }
    }
    // A smooth picture: long runs of error pushing the same way, and the
    // clamping at black and white.
    const std::uint32_t w = 48;
    const std::uint32_t h = 40;
    std::vector<RGBColor> smooth(std::size_t{w} * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            smooth[std::size_t{y} * w + x] = RGBColor{static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 6),
                                                       static_cast<std::uint8_t>(255 - x * 2)};
        }
    }
    const Palette few = paletteOf({grey(40), RGBColor{200, 30, 30}, RGBColor{30, 30, 200}, grey(220)});
    EXPECT_EQ(ditherToPalette(w, h, smooth, {}, few), refDither(w, h, smooth, {}, few));
}

// A picture wider than 256 pixels, larger than the one above, with skipped
// pixels onto sixteen entries: its indices are the full-frame dither's, on
// the first run and on a second, whatever the memory that the second run
// is given once held (error rows and remembered matches start afresh).
TEST(Dither, Deterministic) {
    std::mt19937 rng(5);
    const std::uint32_t w = 301;
    const std::uint32_t h = 203;
    const std::vector<RGBColor> colors = randomPicture(rng, std::size_t{w} * h);
    const std::vector<bool> skip = randomSkip(rng, colors.size(), 11);
    const Palette palette = randomPalette(rng, 16);
    const std::vector<std::uint8_t> want = refDither(w, h, colors, skip, palette);
    EXPECT_EQ(ditherToPalette(w, h, colors, skip, palette), want) << "the first run";
    {
        std::vector<double> litter(std::size_t{w} * 3 * 64, std::nan(""));
        std::vector<std::uint8_t> bytes(colors.size() * 4, 0xA5);
        volatile double keep = litter[w] + bytes[w];
        (void)keep;
    }
    EXPECT_EQ(ditherToPalette(w, h, colors, skip, palette), want) << "a second run";
}

// With entries past count that are the picture's very colours, every index
// still lies below count.
TEST(Dither, IndicesBelowCount) {
    std::mt19937 rng(31);
    const std::uint32_t w = 64;
    const std::uint32_t h = 64;
    const std::vector<RGBColor> colors = randomPicture(rng, std::size_t{w} * h);
    Palette palette = paletteOf({grey(0), grey(255), grey(128), RGBColor{255, 0, 0}, RGBColor{0, 0, 255}});
    for (std::uint32_t i = palette.count; i < kMaxColors; ++i) palette.colors[i] = colors[i * 97];
    std::array<int, kMaxColors> uses{};
    for (const std::uint8_t index : ditherToPalette(w, h, colors, {}, palette)) {
        ASSERT_LT(index, palette.count);
        ++uses[index];
    }
    for (std::uint32_t i = 0; i < palette.count; ++i) EXPECT_GT(uses[i], 0) << i;
}

// A fully skipped column is a wall: no error crosses it, so either side
// comes out exactly as that side dithered alone. The skipped pixels are 0
// though entry 0 is far from their colour.
TEST(Dither, NoErrorCrossesASkippedColumn) {
    std::mt19937 rng(77);
    const std::uint32_t w = 40;
    const std::uint32_t h = 30;
    const std::uint32_t wall = 17;
    std::vector<RGBColor> colors = randomPicture(rng, std::size_t{w} * h);
    std::vector<bool> skip(colors.size(), false);
    for (std::uint32_t y = 0; y < h; ++y) {
        skip[std::size_t{y} * w + wall] = true;
        colors[std::size_t{y} * w + wall] = grey(255);
    }
    const Palette palette = paletteOf({grey(0), grey(255), RGBColor{200, 40, 40}, RGBColor{40, 180, 60},
                                       RGBColor{50, 60, 210}, grey(128)});
    const std::vector<std::uint8_t> whole = ditherToPalette(w, h, colors, skip, palette);
    ASSERT_EQ(whole.size(), colors.size());

    const std::uint32_t rightWidth = w - wall - 1;
    std::vector<RGBColor> left;
    std::vector<RGBColor> right;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            if (x < wall) left.push_back(colors[std::size_t{y} * w + x]);
            if (x > wall) right.push_back(colors[std::size_t{y} * w + x]);
        }
    }
    const std::vector<std::uint8_t> leftAlone = ditherToPalette(wall, h, left, {}, palette);
    const std::vector<std::uint8_t> rightAlone = ditherToPalette(rightWidth, h, right, {}, palette);
    ASSERT_EQ(leftAlone.size(), left.size());
    ASSERT_EQ(rightAlone.size(), right.size());
    for (std::uint32_t y = 0; y < h; ++y) {
        EXPECT_EQ(whole[std::size_t{y} * w + wall], 0) << y;
        for (std::uint32_t x = 0; x < wall; ++x) {
            EXPECT_EQ(whole[std::size_t{y} * w + x], leftAlone[std::size_t{y} * wall + x]) << x << "," << y;
        }
        for (std::uint32_t x = wall + 1; x < w; ++x) {
            EXPECT_EQ(whole[std::size_t{y} * w + x], rightAlone[std::size_t{y} * rightWidth + (x - wall - 1)])
                << x << "," << y;
        }
    }
}

// What a skipped pixel shows is never looked at: changing it changes no
// index anywhere.
TEST(Dither, SkippedColoursDoNotMatter) {
    std::mt19937 rng(8);
    const std::uint32_t w = 50;
    const std::uint32_t h = 37;
    std::vector<RGBColor> colors = randomPicture(rng, std::size_t{w} * h);
    const std::vector<bool> skip = randomSkip(rng, colors.size(), 5);
    const Palette palette = randomPalette(rng, 8);
    const std::vector<std::uint8_t> before = ditherToPalette(w, h, colors, skip, palette);
    int skipped = 0;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        if (!skip[i]) continue;
        ++skipped;
        EXPECT_EQ(before[i], 0);
        colors[i] = RGBColor{static_cast<std::uint8_t>(255 - colors[i].red), 255, 0};
    }
    EXPECT_GT(skipped, 200);
    EXPECT_EQ(ditherToPalette(w, h, colors, skip, palette), before);
}

TEST(Dither, TinyAndEmptyPictures) {
    const Palette palette = paletteOf({grey(0), RGBColor{255, 0, 0}, grey(255)});
    EXPECT_EQ(ditherToPalette(1, 1, {RGBColor{230, 20, 10}}, {}, palette), std::vector<std::uint8_t>{1});
    EXPECT_EQ(ditherToPalette(1, 1, {RGBColor{250, 250, 250}}, {false}, palette), std::vector<std::uint8_t>{2});
    EXPECT_EQ(ditherToPalette(1, 1, {RGBColor{250, 250, 250}}, {true}, palette), std::vector<std::uint8_t>{0});
    EXPECT_TRUE(ditherToPalette(0, 5, {}, {}, palette).empty());
    EXPECT_TRUE(ditherToPalette(5, 0, {}, {}, palette).empty());
    EXPECT_TRUE(ditherToPalette(0, 0, {}, {}, palette).empty());
    // Colours or skip flags that do not fill the picture give no result.
    EXPECT_TRUE(ditherToPalette(2, 2, std::vector<RGBColor>(3), {}, palette).empty());
    EXPECT_TRUE(ditherToPalette(2, 2, std::vector<RGBColor>(4), std::vector<bool>(3), palette).empty());
}

}  // namespace
