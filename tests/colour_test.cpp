// SPDX-License-Identifier: MIT
// The colour layer against the test's own colour reference
// (support/quality.h, itself checked against Sharma, Wu and Dalal's pairs):
// the functions built from arithmetic alone, the sRGB tables, the CIEDE2000
// difference and its lower bound, the nearest entry on the 16-step grid,
// greys and the dark green case on VGA and CGA, and the two dithers at 1:1
// (the entries used, each channel's mean error) and from a distance (the
// blurred error of a photograph), with what skipped pixels may and may not
// do and ordered dithering's frame stability; and which moves of a colour,
// or of a block's mean, are far.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "colour/difference.h"
#include "colour/dither.h"
#include "colour/ieeemath.h"
#include "colour/match.h"
#include "colour/moves.h"
#include "colour/ordered.h"
#include "colour/spaces.h"
#include "colour/srgb.h"
#include "picture/picture.h"
#include "support/quality.h"

namespace {

// ---- Pictures, palettes and the reference ----

std::uint8_t randomByte(std::mt19937& rng) { return static_cast<std::uint8_t>(rng() >> 24); }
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

Srgb srgb(const RGBColor& c) { return Srgb{c.red, c.green, c.blue}; }

Palette shipped(const std::string& name) {
    std::ifstream file(std::string(PELGEN_PALETTES) + "/" + name + ".gpl", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Palette palette{};
    std::string why;
    EXPECT_TRUE(readPalette(name + ".gpl", text, palette, why)) << why;
    return palette;
}

// The reference's nearest: every entry tried, the first of the nearest.
std::uint32_t refNearest(const RGBColor& c, const Palette& palette, double* difference = nullptr) {
    std::uint32_t best = 0;
    double bestDifference = ciede2000(srgb(c), srgb(palette.colors[0]));
    for (std::uint32_t i = 1; i < palette.count; ++i) {
        const double d = ciede2000(srgb(c), srgb(palette.colors[i]));
        if (d < bestDifference) {
            best = i;
            bestDifference = d;
        }
    }
    if (difference != nullptr) *difference = bestDifference;
    return best;
}

// A mapped picture in the reference's terms.
QualityImage imageOf(std::uint32_t width, std::uint32_t height, const std::vector<RGBColor>& colors) {
    QualityImage image;
    image.width = width;
    image.height = height;
    for (const RGBColor& c : colors) image.pixels.push_back(srgb(c));
    return image;
}

QualityImage mappedImage(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& indices,
                         const Palette& palette) {
    std::vector<RGBColor> colors;
    for (const std::uint8_t i : indices) colors.push_back(palette.colors[i]);
    return imageOf(width, height, colors);
}

// ---- Arithmetic alone ----

// Each against the C library's, over its whole range: they differ only
// in the last bits, which is what they are for.
TEST(IeeeMath, AgreesWithTheCLibrary) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> any(-1000.0, 1000.0);
    for (int n = 0; n < 20000; ++n) {
        const double x = any(rng);
        const double y = any(rng);
        EXPECT_NEAR(cubeRoot(x), std::cbrt(x), 1e-14 * std::fabs(std::cbrt(x)) + 1e-300) << x;
        EXPECT_NEAR(atan2Degrees(y, x), std::atan2(y, x) * 180.0 / 3.14159265358979323846, 1e-11) << y << " " << x;
        const double small = x / 1000.0 * 1.1;
        EXPECT_NEAR(sineOfSmall(small), std::sin(small), 1e-15) << small;
        const double negative = -std::fabs(x) / 10.0;
        EXPECT_NEAR(expOfNegative(negative), std::exp(negative), 1e-13 * std::exp(negative)) << negative;
    }
    EXPECT_EQ(atan2Degrees(0.0, 0.0), 0.0);
    EXPECT_NEAR(atan2Degrees(1.0, -1.0), 135.0, 1e-12);
    EXPECT_NEAR(atan2Degrees(-1.0, 0.0), -90.0, 1e-12);
    EXPECT_EQ(cubeRoot(0.0), 0.0);
    EXPECT_EQ(cubeRoot(-8.0), -2.0);
    EXPECT_EQ(expOfNegative(0.0), 1.0);
    EXPECT_EQ(expOfNegative(-800.0), 0.0);
}

// The tables written in the source against the transfer function, and
// every code back to itself; the halfway points round up.
TEST(Srgb, TablesFollowTheTransferFunction) {
    for (unsigned v = 0; v < 256; ++v) {
        const std::uint8_t code = static_cast<std::uint8_t>(v);
        EXPECT_NEAR(lightOf(code), linearOf(code), 1e-15) << v;
        EXPECT_EQ(codeOf(lightOf(code)), code);
        if (v == 255) continue;
        const double half = (lightOf(code) + lightOf(static_cast<std::uint8_t>(v + 1))) / 2.0;
        const double c = half <= 0.0031308 ? 12.92 * half : 1.055 * std::pow(half, 1.0 / 2.4) - 0.055;
        EXPECT_EQ(codeOf(half), static_cast<std::uint8_t>(std::lround(c * 255.0))) << v;
    }
    EXPECT_EQ(codeOf(-0.3), 0);
    EXPECT_EQ(codeOf(1.7), 255);
}

// OKLab stays as it was: the chroma that says which entries are greys.
TEST(Spaces, OklabAndCielabAgreeWithTheReference) {
    std::mt19937 rng(20240607);
    for (int n = 0; n < 2000; ++n) {
        const RGBColor c = randomColor(rng);
        const LabColour ok = oklabOf(c);
        const Lab wantOk = oklabOf(srgb(c));
        EXPECT_NEAR(ok.L, wantOk.L, 1e-12) << hexColor(c);
        EXPECT_NEAR(ok.a, wantOk.a, 1e-12) << hexColor(c);
        EXPECT_NEAR(ok.b, wantOk.b, 1e-12) << hexColor(c);
        const LabColour lab = cielabOf(c);
        const Lab want = cielabOf(srgb(c));
        EXPECT_NEAR(lab.L, want.L, 1e-10) << hexColor(c);
        EXPECT_NEAR(lab.a, want.a, 1e-10) << hexColor(c);
        EXPECT_NEAR(lab.b, want.b, 1e-10) << hexColor(c);
    }
}

// ---- The difference ----

TEST(ColourDifference, AgreesWithTheReference) {
    std::mt19937 rng(7);
    for (int n = 0; n < 20000; ++n) {
        const RGBColor p = randomColor(rng);
        // Near colours too, where the hue terms are most delicate.
        const RGBColor q = n % 3 == 0 ? RGBColor{static_cast<std::uint8_t>(p.red ^ (rng() & 3)),
                                                 static_cast<std::uint8_t>(p.green ^ (rng() & 3)), p.blue}
                                      : randomColor(rng);
        const double want = ciede2000(srgb(p), srgb(q));
        EXPECT_NEAR(colourDifference(p, q), want, 1e-9) << hexColor(p) << " " << hexColor(q);
        const LabPoint a = labPointOf(cielabOf(p));
        const LabPoint b = labPointOf(cielabOf(q));
        EXPECT_LE(ciede2000LowerBoundSquared(a, b), ciede2000Squared(a, b) * (1.0 + 1e-12) + 1e-24)
            << hexColor(p) << " " << hexColor(q);
        EXPECT_NEAR(hueDifference(p, q), ::hueDifference(srgb(p), srgb(q)), 1e-9) << hexColor(p) << " " << hexColor(q);
    }
    // The published pairs, given as L*a*b*.
    EXPECT_NEAR(colourDifference(LabColour{50.0, 2.6772, -79.7751}, LabColour{50.0, 0.0, -82.7485}), 2.0425, 0.00005);
    EXPECT_NEAR(colourDifference(LabColour{50.0, 2.49, -0.001}, LabColour{50.0, -2.49, 0.0011}), 7.2195, 0.00005);
    EXPECT_NEAR(colourDifference(LabColour{22.7233, 20.0904, -46.694}, LabColour{23.0331, 14.973, -42.5619}), 2.0373,
                0.00005);
    EXPECT_NEAR(colourDifference(RGBColor{0x1E, 0x3C, 0x1E}, RGBColor{0, 0, 0}), 23.2, 0.05);
    EXPECT_EQ(colourDifference(RGBColor{9, 99, 199}, RGBColor{9, 99, 199}), 0.0);
}

// ---- The nearest entry ----

// Random palettes with copies of their own entries, random colours and the
// entries themselves: the exact search gives the reference's nearest, or
// an entry the reference finds as near to within rounding, whatever entry
// it is told to try first.
TEST(MatchNearest, AgreesWithBruteForce) {
    std::mt19937 rng(1234567);
    for (int p = 0; p < 300; ++p) {
        const std::uint32_t count = 1 + below(rng, 16);
        Palette palette = randomPalette(rng, count);
        for (int copies = 0; copies < 3 && count > 1; ++copies) palette.colors[below(rng, count)] = palette.colors[below(rng, count)];
        for (std::uint32_t i = count; i < kMaxColors; ++i) palette.colors[i] = randomColor(rng);
        const PaletteMatcher matcher(palette);
        for (int n = 0; n < 20; ++n) {
            const RGBColor c = n % 5 == 0 ? palette.colors[below(rng, count)] : randomColor(rng);
            double want = 0;
            const std::uint32_t ref = refNearest(c, palette, &want);
            const std::uint8_t got = matcher.nearest(c);
            ASSERT_LT(got, count);
            EXPECT_EQ(nearestEntry(c, palette), got);
            // A hint, right or wrong, changes no answer.
            for (std::uint32_t hint = 0; hint < count; ++hint) {
                EXPECT_EQ(matcher.nearest(c, kEveryEntry, static_cast<std::uint8_t>(hint)), got) << hexColor(c) << " " << hint;
            }
            if (got == ref) continue;
            EXPECT_NEAR(ciede2000(srgb(c), srgb(palette.colors[got])), want, 1e-9) << hexColor(c);
        }
    }
}

// The light a dither owes can lie far outside the colours: L* of -400 or
// 130. The search stays exact there too.
TEST(MatchNearest, ExactFarOutsideTheColours) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> lightness(-450.0, 140.0);
    std::uniform_real_distribution<double> ab(-160.0, 160.0);
    for (int p = 0; p < 100; ++p) {
        const Palette palette = p % 2 == 0 ? shipped(p % 4 == 0 ? "vga" : "cga") : randomPalette(rng, 1 + below(rng, 16));
        const PaletteMatcher matcher(palette);
        for (int n = 0; n < 50; ++n) {
            const LabColour wanted{lightness(rng), ab(rng), ab(rng)};
            const Lab ref{wanted.L, wanted.a, wanted.b};
            double best = 0;
            std::uint32_t want = 0;
            for (std::uint32_t i = 0; i < palette.count; ++i) {
                const double d = ciede2000(ref, cielabOf(srgb(palette.colors[i])));
                if (i == 0 || d < best) {
                    best = d;
                    want = i;
                }
            }
            const std::uint8_t got = matcher.nearest(wanted);
            if (got == want) continue;
            EXPECT_NEAR(ciede2000(ref, cielabOf(srgb(palette.colors[got]))), best, 1e-9)
                << wanted.L << " " << wanted.a << " " << wanted.b;
        }
    }
}

TEST(MatchNearest, TiesGoToTheLowestIndex) {
    const RGBColor olive{120, 130, 40};
    Palette palette = paletteOf({grey(0), grey(255), RGBColor{255, 0, 0}, olive, RGBColor{0, 0, 255}, grey(128),
                                 olive, RGBColor{0, 255, 0}, olive});
    EXPECT_EQ(nearestEntry(olive, palette), 3);
    EXPECT_EQ(nearestEntry(RGBColor{118, 133, 45}, palette), 3);
    palette = paletteOf({grey(0), grey(255), RGBColor{200, 60, 60}, RGBColor{0, 0, 255}, RGBColor{0, 255, 0},
                         RGBColor{200, 60, 60}});
    EXPECT_EQ(nearestEntry(RGBColor{190, 70, 66}, palette), 2);
    Palette same{};
    same.count = 16;
    for (RGBColor& c : same.colors) c = RGBColor{10, 200, 90};
    EXPECT_EQ(nearestEntry(RGBColor{10, 200, 90}, same), 0);
    EXPECT_EQ(nearestEntry(RGBColor{250, 0, 3}, same), 0);
}

TEST(MatchNearest, OnlyEntriesBelowCountAndInTheSet) {
    Palette palette = paletteOf({grey(0), grey(255), RGBColor{255, 0, 0}});
    for (std::uint32_t i = 3; i < kMaxColors; ++i) palette.colors[i] = RGBColor{40, 200, 220};
    EXPECT_EQ(nearestEntry(RGBColor{40, 200, 220}, palette), 1);
    const PaletteMatcher matcher(palette);
    EXPECT_EQ(matcher.nearest(RGBColor{250, 10, 10}), 2);
    EXPECT_EQ(matcher.nearest(RGBColor{250, 10, 10}, 0x3), 1) << "red is not in the set";
    EXPECT_EQ(matcher.nearest(RGBColor{250, 10, 10}, 0x8000), 2) << "a set of entries past the count is all of them";
    EXPECT_EQ(matcher.greys(), 0x3);
    palette.count = 1;
    EXPECT_EQ(nearestEntry(RGBColor{255, 255, 255}, palette), 0);
    palette.count = 0;
    EXPECT_EQ(nearestEntry(RGBColor{255, 255, 255}, palette), 0);
}

// The 16-step grid (0, 17, ..., 255 a channel, 4096 colours) onto VGA and
// CGA against the reference's nearest. The search is exact, so the only
// disagreements it may have are colours whose two nearest entries the
// reference puts within 1e-9 of each other, where rounding decides;
// there are none on these palettes. The figure: 4096 of 4096 (100 %),
// against 2,884 (70.4 %) for the OKLab distance this replaced on VGA.
TEST(MatchNearest, TheGridAgreesWithCiede2000) {
    struct Disagreement {
        const char* palette;
        RGBColor colour;
        const char* reason;
    };
    const Disagreement allowed[] = {
        // None: every colour of the grid has a nearest entry more than
        // 1e-9 nearer than the next.
        {"", RGBColor{0, 0, 0}, ""},
    };
    for (const std::string name : {"vga", "cga"}) {
        SCOPED_TRACE(name);
        const Palette palette = shipped(name);
        const PaletteMatcher matcher(palette);
        int agree = 0;
        for (unsigned r = 0; r < 256; r += 17) {
            for (unsigned g = 0; g < 256; g += 17) {
                for (unsigned b = 0; b < 256; b += 17) {
                    const RGBColor c{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
                    const std::uint8_t got = matcher.nearest(c);
                    if (got == refNearest(c, palette)) {
                        ++agree;
                        continue;
                    }
                    const bool listed = std::any_of(std::begin(allowed), std::end(allowed), [&](const Disagreement& d) {
                        return name == d.palette && d.colour == c;
                    });
                    EXPECT_TRUE(listed) << hexColor(c) << " went to " << hexColor(palette.colors[got]);
                }
            }
        }
        EXPECT_GE(agree, 4096 * 97 / 100);
        EXPECT_EQ(agree, 4096);
    }
}

// Every grey goes to a grey entry (OKLab chroma under 0.02) on palettes
// that have greys; #1E3C1E goes to black on VGA, not to maroon.
TEST(MatchNearest, GreysToGreysAndTheDarkGreenToBlack) {
    for (const std::string name : {"vga", "cga"}) {
        SCOPED_TRACE(name);
        const Palette palette = shipped(name);
        const PaletteMatcher matcher(palette);
        for (unsigned v = 0; v < 256; ++v) {
            const std::uint8_t entry = matcher.nearest(grey(static_cast<std::uint8_t>(v)));
            EXPECT_LT(oklabChroma(oklabOf(srgb(palette.colors[entry]))), 0.02)
                << v << " went to " << hexColor(palette.colors[entry]);
        }
    }
    const Palette vga = shipped("vga");
    EXPECT_EQ(hexColor(vga.colors[nearestEntry(RGBColor{0x1E, 0x3C, 0x1E}, vga)]), "#000000");
}

// ---- The dithers at 1:1 ----

struct Ramp {
    std::uint32_t width, height;
    std::vector<RGBColor> colors;
};

// Left to right from one colour to the other, each column one colour.
Ramp ramp(std::uint32_t width, std::uint32_t height, RGBColor from, RGBColor to) {
    Ramp r{width, height, {}};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto mix = [&](std::uint8_t a, std::uint8_t b) {
                return static_cast<std::uint8_t>(a + (static_cast<int>(b) - a) * static_cast<int>(x) / static_cast<int>(width - 1));
            };
            r.colors.push_back(RGBColor{mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue)});
        }
    }
    return r;
}

typedef std::vector<std::uint8_t> (*Mapping)(std::uint32_t, std::uint32_t, const std::vector<RGBColor>&,
                                             const std::vector<bool>&, const Palette&);
const struct {
    const char* name;
    Mapping map;
} kDithers[] = {{"dither", ditherToPalette}, {"ordered", orderedToPalette}};

// Each channel's mean error in linear light over columns [from, to).
std::array<double, 3> channelError(const Ramp& r, const std::vector<std::uint8_t>& indices, const Palette& palette,
                                   std::uint32_t from, std::uint32_t to) {
    std::array<double, 3> sum{};
    double n = 0;
    for (std::uint32_t y = 0; y < r.height; ++y) {
        for (std::uint32_t x = from; x < to; ++x) {
            const std::size_t i = std::size_t{y} * r.width + x;
            const LinearRgb want = linearOf(srgb(r.colors[i]));
            const LinearRgb got = linearOf(srgb(palette.colors[indices[i]]));
            sum[0] += got.r - want.r;
            sum[1] += got.g - want.g;
            sum[2] += got.b - want.b;
            ++n;
        }
    }
    for (double& s : sum) s /= n;
    return sum;
}

// Flat greys onto VGA and CGA, by both dithers: greys only (a flat #646464
// onto VGA: black, grey and silver alone; OKLab's dither made it 82 %
// maroon and teal), each channel's mean light kept.
TEST(Dithers, FlatGreysTakeGreysAlone) {
    for (const auto& dither : kDithers) {
        for (const std::string name : {"vga", "cga"}) {
            const Palette palette = shipped(name);
            for (const std::uint8_t level : {std::uint8_t{0x08}, std::uint8_t{0x30}, std::uint8_t{0x64},
                                             std::uint8_t{0x9A}, std::uint8_t{0xB0}, std::uint8_t{0xE8}}) {
                SCOPED_TRACE(std::string(dither.name) + " " + name + " " + hexColor(grey(level)));
                const Ramp flat = ramp(64, 64, grey(level), grey(level));
                const std::vector<std::uint8_t> indices = dither.map(64, 64, flat.colors, {}, palette);
                ASSERT_EQ(indices.size(), flat.colors.size());
                for (const std::uint8_t i : indices) {
                    ASSERT_LT(oklabChroma(oklabOf(srgb(palette.colors[i]))), 0.02) << hexColor(palette.colors[i]);
                }
                for (const double e : channelError(flat, indices, palette, 0, 64)) EXPECT_LT(std::fabs(e), 0.01);
            }
        }
        const Palette vga = shipped("vga");
        std::set<std::uint32_t> used;
        const Ramp flat = ramp(64, 64, grey(0x64), grey(0x64));
        for (const std::uint8_t i : dither.map(64, 64, flat.colors, {}, vga)) used.insert(i);
        for (const std::uint32_t i : used) {
            EXPECT_TRUE(vga.colors[i] == grey(0) || vga.colors[i] == grey(128) || vga.colors[i] == grey(192))
                << dither.name << ": " << hexColor(vga.colors[i]);
        }
    }
}

// Two tints whose mix is a grey lie nearer to it than the greys around
// it, so the cheapest mixture would take them; a grey that the greys
// bracket is drawn with the greys all the same.
TEST(Dithers, GreysAreNotMixedFromTints) {
    const Palette palette = paletteOf({grey(0), grey(0x80), grey(0xFF), RGBColor{0x98, 0x88, 0x90}, RGBColor{0x88, 0x98, 0x90}});
    ASSERT_GE(oklabChroma(oklabOf(srgb(palette.colors[3]))), 0.02);
    ASSERT_GE(oklabChroma(oklabOf(srgb(palette.colors[4]))), 0.02);
    const Ramp flat = ramp(32, 32, grey(0x90), grey(0x90));
    for (const auto& dither : kDithers) {
        for (const std::uint8_t i : dither.map(32, 32, flat.colors, {}, palette)) {
            ASSERT_LT(i, 3) << dither.name << ": " << hexColor(palette.colors[i]);
        }
    }
}

// The light warm tones #E8B89C to #F4C3A6 keep their red: each channel's
// mean error under 0.01 in every eighth of the ramp, onto VGA and CGA, by
// both dithers (OKLab's dither came out silver, red short by 0.07 to 0.17).
TEST(Dithers, TheSkinRampKeepsItsRed) {
    const Ramp skin = ramp(256, 32, RGBColor{0xE8, 0xB8, 0x9C}, RGBColor{0xF4, 0xC3, 0xA6});
    for (const auto& dither : kDithers) {
        for (const std::string name : {"vga", "cga"}) {
            const Palette palette = shipped(name);
            const std::vector<std::uint8_t> indices = dither.map(skin.width, skin.height, skin.colors, {}, palette);
            ASSERT_EQ(indices.size(), skin.colors.size());
            for (std::uint32_t eighth = 0; eighth < 8; ++eighth) {
                const std::array<double, 3> e = channelError(skin, indices, palette, eighth * 32, eighth * 32 + 32);
                for (std::size_t c = 0; c < 3; ++c) {
                    EXPECT_LT(std::fabs(e[c]), 0.01) << dither.name << " " << name << " eighth " << eighth << " channel " << c;
                }
            }
        }
    }
}

// A grey ramp keeps its brightness in every eighth of it, as the skin ramp
// does, where pixel by pixel nearest cannot, and stays grey.
TEST(Dithers, GreyRampKeepsItsBrightness) {
    const Ramp greys = ramp(256, 64, grey(0), grey(255));
    for (const auto& dither : kDithers) {
        for (const Palette& palette : {paletteOf({grey(0), grey(255)}), paletteOf({grey(0), grey(85), grey(170), grey(255)}),
                                       shipped("vga")}) {
            SCOPED_TRACE(std::string(dither.name) + " " + std::to_string(palette.count));
            const std::vector<std::uint8_t> indices = dither.map(256, 64, greys.colors, {}, palette);
            double worst = 0, nearestWorst = 0;
            std::vector<std::uint8_t> nearest;
            for (const RGBColor& c : greys.colors) nearest.push_back(nearestEntry(c, palette));
            for (std::uint32_t eighth = 0; eighth < 8; ++eighth) {
                worst = std::max(worst, std::fabs(channelError(greys, indices, palette, eighth * 32, eighth * 32 + 32)[1]));
                nearestWorst = std::max(nearestWorst, std::fabs(channelError(greys, nearest, palette, eighth * 32, eighth * 32 + 32)[1]));
            }
            EXPECT_LT(worst, 0.01);
            EXPECT_LT(worst * 4, nearestWorst);
            for (const std::uint8_t i : indices) ASSERT_LT(oklabChroma(oklabOf(srgb(palette.colors[i]))), 0.02);
        }
    }
}

// ---- From a distance: a photograph ----

// A 96 by 64 crop of scikit-image's astronaut (public domain; see
// fixtures/README.md) onto VGA: the blurred error (sigma 2, OKLab) and each
// channel's mean error. The figures when this was written, dither 0.00748
// and ordered 0.0146, are held with 5 % to spare (OKLab's dither, which
// this replaced: 0.01095, with red short by 0.021).
TEST(Dithers, APhotographFromADistance) {
    std::ifstream file(std::string(PELGEN_FIXTURES) + "/astronaut-96x64.bmp", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Picture picture;
    std::string why;
    ASSERT_TRUE(decodePicture(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), picture, why)) << why;
    ASSERT_EQ(picture.width, 96u);
    ASSERT_EQ(picture.height, 64u);
    const Palette vga = shipped("vga");
    const struct {
        Mapping map;
        double blurred;
    } cases[] = {{ditherToPalette, 0.00748 * 1.05}, {orderedToPalette, 0.0146 * 1.05}};
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> indices = c.map(96, 64, picture.colors, {}, vga);
        const QualityFigures q = qualityOf(imageOf(96, 64, picture.colors), mappedImage(96, 64, indices, vga));
        EXPECT_LT(q.blurredOklab, c.blurred);
        for (const double e : q.channelError) EXPECT_LT(std::fabs(e), 0.01);
    }
}

// ---- Ordered: frame stability ----

// Two frames of an animation: a sprite moves by one pixel over a
// photograph-like background. Every pixel outside the rectangle the sprite
// covers in either frame is the same in both; error diffusion, for
// contrast, changes pixels far outside it.
TEST(Ordered, FramesDifferOnlyWhereThePicturesDo) {
    std::mt19937 rng(3);
    const std::uint32_t w = 80, h = 48;
    std::vector<RGBColor> first(std::size_t{w} * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            first[std::size_t{y} * w + x] = RGBColor{static_cast<std::uint8_t>(x * 3 + (rng() & 7)),
                                                      static_cast<std::uint8_t>(y * 5), static_cast<std::uint8_t>(140 - x)};
        }
    }
    std::vector<RGBColor> second = first;
    const auto sprite = [&](std::vector<RGBColor>& frame, std::uint32_t left) {
        for (std::uint32_t y = 20; y < 30; ++y) {
            for (std::uint32_t x = left; x < left + 10; ++x) frame[std::size_t{y} * w + x] = RGBColor{240, 200, 40};
        }
    };
    sprite(first, 30);
    sprite(second, 31);
    const Palette vga = shipped("vga");
    const std::vector<std::uint8_t> a = orderedToPalette(w, h, first, {}, vga);
    const std::vector<std::uint8_t> b = orderedToPalette(w, h, second, {}, vga);
    ASSERT_EQ(a.size(), first.size());
    ASSERT_EQ(b.size(), first.size());
    int outsideDiffused = 0;
    const std::vector<std::uint8_t> da = ditherToPalette(w, h, first, {}, vga);
    const std::vector<std::uint8_t> db = ditherToPalette(w, h, second, {}, vga);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t{y} * w + x;
            const bool inside = y >= 20 && y < 30 && x >= 30 && x < 41;
            if (inside) continue;
            EXPECT_EQ(a[i], b[i]) << x << "," << y;
            outsideDiffused += da[i] != db[i] ? 1 : 0;
        }
    }
    EXPECT_GT(outsideDiffused, 100) << "the picture is one on which frames of error diffusion differ";
}

// ---- What both dithers do with skipped pixels and sizes ----

TEST(Dithers, IndicesBelowCountAndEveryRunTheSame) {
    std::mt19937 rng(31);
    const std::uint32_t w = 301, h = 64;
    const std::vector<RGBColor> colors = randomPicture(rng, std::size_t{w} * h);
    const std::vector<bool> skip = randomSkip(rng, colors.size(), 11);
    Palette palette = paletteOf({grey(0), grey(255), grey(128), RGBColor{255, 0, 0}, RGBColor{0, 0, 255}});
    for (std::uint32_t i = palette.count; i < kMaxColors; ++i) palette.colors[i] = colors[i * 97];
    for (const auto& dither : kDithers) {
        SCOPED_TRACE(dither.name);
        const std::vector<std::uint8_t> once = dither.map(w, h, colors, skip, palette);
        ASSERT_EQ(once.size(), colors.size());
        std::array<int, kMaxColors> uses{};
        for (std::size_t i = 0; i < once.size(); ++i) {
            ASSERT_LT(once[i], palette.count);
            if (skip[i]) {
                EXPECT_EQ(once[i], 0);
            }
            ++uses[once[i]];
        }
        for (std::uint32_t i = 0; i < palette.count; ++i) EXPECT_GT(uses[i], 0) << i;
        EXPECT_EQ(dither.map(w, h, colors, skip, palette), once);
    }
}

// A fully skipped column is a wall: no error crosses it, so either side
// comes out exactly as that side dithered alone.
TEST(Dither, NoErrorCrossesASkippedColumn) {
    std::mt19937 rng(77);
    const std::uint32_t w = 40, h = 30, wall = 17;
    std::vector<RGBColor> colors = randomPicture(rng, std::size_t{w} * h);
    std::vector<bool> skip(colors.size(), false);
    for (std::uint32_t y = 0; y < h; ++y) {
        skip[std::size_t{y} * w + wall] = true;
        colors[std::size_t{y} * w + wall] = grey(255);
    }
    const Palette palette = paletteOf({grey(0), grey(255), RGBColor{200, 40, 40}, RGBColor{40, 180, 60},
                                       RGBColor{50, 60, 210}, grey(128)});
    for (const auto& dither : kDithers) {
        SCOPED_TRACE(dither.name);
        const std::vector<std::uint8_t> whole = dither.map(w, h, colors, skip, palette);
        ASSERT_EQ(whole.size(), colors.size());
        const std::uint32_t rightWidth = w - wall - 1;
        std::vector<RGBColor> left, right;
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                if (x < wall) left.push_back(colors[std::size_t{y} * w + x]);
                if (x > wall) right.push_back(colors[std::size_t{y} * w + x]);
            }
        }
        const std::vector<std::uint8_t> leftAlone = dither.map(wall, h, left, {}, palette);
        // The ordered pattern is anchored to the picture's corner, so the
        // right side alone starts its pattern wall + 1 columns early.
        if (dither.map == ditherToPalette) {
            const std::vector<std::uint8_t> rightAlone = dither.map(rightWidth, h, right, {}, palette);
            for (std::uint32_t y = 0; y < h; ++y) {
                for (std::uint32_t x = wall + 1; x < w; ++x) {
                    EXPECT_EQ(whole[std::size_t{y} * w + x], rightAlone[std::size_t{y} * rightWidth + (x - wall - 1)]);
                }
            }
        }
        for (std::uint32_t y = 0; y < h; ++y) {
            EXPECT_EQ(whole[std::size_t{y} * w + wall], 0) << y;
            for (std::uint32_t x = 0; x < wall; ++x) {
                EXPECT_EQ(whole[std::size_t{y} * w + x], leftAlone[std::size_t{y} * wall + x]) << x << "," << y;
            }
        }
    }
}

// What a skipped pixel shows is never looked at.
TEST(Dithers, SkippedColoursDoNotMatter) {
    std::mt19937 rng(8);
    const std::uint32_t w = 50, h = 37;
    std::vector<RGBColor> colors = randomPicture(rng, std::size_t{w} * h);
    const std::vector<bool> skip = randomSkip(rng, colors.size(), 5);
    const Palette palette = randomPalette(rng, 8);
    for (const auto& dither : kDithers) {
        const std::vector<std::uint8_t> before = dither.map(w, h, colors, skip, palette);
        std::vector<RGBColor> changed = colors;
        for (std::size_t i = 0; i < changed.size(); ++i) {
            if (skip[i]) changed[i] = RGBColor{static_cast<std::uint8_t>(255 - colors[i].red), 255, 0};
        }
        EXPECT_EQ(dither.map(w, h, changed, skip, palette), before) << dither.name;
    }
}

// One pixel near a colour of the palette is that colour when diffused;
// ordered, it is what the pattern's first threshold takes of its plan.
TEST(Dither, OnePixelTakesItsNearestColour) {
    const Palette palette = paletteOf({grey(0), RGBColor{255, 0, 0}, grey(255)});
    EXPECT_EQ(ditherToPalette(1, 1, {RGBColor{230, 20, 10}}, {}, palette), std::vector<std::uint8_t>{1});
    EXPECT_EQ(ditherToPalette(1, 1, {RGBColor{250, 250, 250}}, {}, palette), std::vector<std::uint8_t>{2});
}

TEST(Dithers, TinyAndEmptyPictures) {
    const Palette palette = paletteOf({grey(0), RGBColor{255, 0, 0}, grey(255)});
    for (const auto& dither : kDithers) {
        SCOPED_TRACE(dither.name);
        EXPECT_EQ(dither.map(1, 1, {RGBColor{255, 0, 0}}, {}, palette), std::vector<std::uint8_t>{1});
        EXPECT_EQ(dither.map(1, 1, {RGBColor{255, 255, 255}}, {false}, palette), std::vector<std::uint8_t>{2});
        EXPECT_EQ(dither.map(1, 1, {RGBColor{250, 250, 250}}, {true}, palette), std::vector<std::uint8_t>{0});
        EXPECT_TRUE(dither.map(0, 5, {}, {}, palette).empty());
        EXPECT_TRUE(dither.map(5, 0, {}, {}, palette).empty());
        EXPECT_TRUE(dither.map(2, 2, std::vector<RGBColor>(3), {}, palette).empty());
        EXPECT_TRUE(dither.map(2, 2, std::vector<RGBColor>(4), std::vector<bool>(3), palette).empty());
    }
}

// ---- Moves far from a colour ----

// The reference's CIE chroma.
double refChroma(const RGBColor& c) {
    const Lab lab = cielabOf(srgb(c));
    return std::sqrt(lab.a * lab.a + lab.b * lab.b);
}

// The rule as the reference states it: far above 20, or above 10 with the
// hues more than 90 degrees apart between colours of chroma 10 or more.
bool refFar(const RGBColor& from, const RGBColor& to) {
    const double d = ciede2000(srgb(from), srgb(to));
    return d > 20.0 || (d > 10.0 && hueDifference(srgb(from), srgb(to)) > 90.0 && refChroma(from) >= 10.0 &&
                        refChroma(to) >= 10.0);
}

bool far(const RGBColor& from, const RGBColor& to) {
    return movedFar(cielabOf(from), cielabOf(to), colourDifference(from, to));
}

// Named pairs on either side of each part of the rule, and random pairs
// against the reference (but those within a hair of a bound, where the two
// computations may round apart).
TEST(FarMoves, TheRuleAgainstTheReference) {
    const struct {
        const char* name;
        RGBColor from, to;
        bool far;
    } cases[] = {
        {"the dark green made black: 23.2", {0x1E, 0x3C, 0x1E}, {0, 0, 0}, true},
        {"a dark grey made black: 19.5", {0x46, 0x46, 0x46}, {0, 0, 0}, false},
        {"18.2, the same hue", {0xC7, 0x9D, 0x05}, {0x90, 0x93, 0x5E}, false},
        {"18.1 across 102 degrees", {0x3D, 0x57, 0x5C}, {0x74, 0x3C, 0x8D}, true},
        {"15.6 across 122 degrees from a near-grey", {0x49, 0x50, 0x4F}, {0x64, 0x5B, 0x6E}, false},
        {"a colour the palette has", {0x80, 0x00, 0x00}, {0x80, 0x00, 0x00}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refFar(c.from, c.to), c.far) << "the case is not what it says";
        EXPECT_EQ(far(c.from, c.to), c.far);
    }
    std::mt19937 rng(22);
    int farOnes = 0;
    for (int n = 0; n < 200000; ++n) {
        const RGBColor from = randomColor(rng);
        const RGBColor to = randomColor(rng);
        const double d = ciede2000(srgb(from), srgb(to));
        const double h = hueDifference(srgb(from), srgb(to));
        if (std::fabs(d - 20.0) < 1e-6 || std::fabs(d - 10.0) < 1e-6 || std::fabs(h - 90.0) < 1e-6 ||
            std::fabs(refChroma(from) - 10.0) < 1e-6 || std::fabs(refChroma(to) - 10.0) < 1e-6) {
            continue;
        }
        farOnes += refFar(from, to) ? 1 : 0;
        ASSERT_EQ(far(from, to), refFar(from, to)) << hexColor(from) << " -> " << hexColor(to) << ": " << d << ", " << h;
    }
    EXPECT_GT(farOnes, 1000);
}

// At the bounds themselves, with the difference given: at or below 10
// nothing is far, opposite hues and all; the hue rule needs a chroma of
// 10 on both sides and more than 90 degrees; above 20 anything is far.
TEST(FarMoves, TheBoundsOfTheRule) {
    const LabColour red{50, 12, 0}, green{50, -12, 0}, greyish{50, -9.9, 0}, yellow{50, 0, 12};
    const LabColour nearlyOpposite{50, -12, 0.5}, justBeyond{50, -0.01, 12};
    EXPECT_FALSE(movedFar(red, green, 10.0));
    EXPECT_TRUE(movedFar(red, green, 10.001));
    EXPECT_TRUE(movedFar(red, nearlyOpposite, 19.9));
    EXPECT_FALSE(movedFar(red, greyish, 19.9));
    EXPECT_FALSE(movedFar(greyish, red, 19.9));
    EXPECT_FALSE(movedFar(red, yellow, 19.9));  // 90 degrees: not more
    EXPECT_TRUE(movedFar(red, justBeyond, 19.9));
    EXPECT_FALSE(movedFar(red, red, 20.0));
    EXPECT_TRUE(movedFar(red, red, 20.001));
    EXPECT_NEAR(farHueDifference(red, nearlyOpposite), 180.0 - std::atan2(0.5, 12.0) * 180.0 / 3.14159265358979323846,
                1e-9);
    EXPECT_EQ(farHueDifference(red, greyish), 0.0);
}

// A picture of a few colours, some far moved, some near, some kept, and
// transparent pixels whose move would be the farthest of all.
TEST(FarMoves, EachColourOnceTheFarthestWithItsPixels) {
    const RGBColor darkGreen{0x1E, 0x3C, 0x1E}, orange{0xFF, 0x80, 0x00}, nearMaroon{0x7C, 0x04, 0x02};
    const Palette palette = shipped("vga");
    std::vector<RGBColor> colours;
    std::vector<std::uint8_t> indices;
    std::vector<bool> skip;
    const auto add = [&](const RGBColor& c, std::uint8_t entry, int times, bool clear = false) {
        for (int i = 0; i < times; ++i) {
            colours.push_back(c);
            indices.push_back(entry);
            skip.push_back(clear);
        }
    };
    add(nearMaroon, 1, 4);
    add(darkGreen, 0, 3);
    add(palette.colors[9], 9, 5);
    add(orange, 11, 2);   // yellow
    add(darkGreen, 0, 4);
    add(grey(255), 0, 6, true);
    add(orange, 11, 1);
    ASSERT_TRUE(refFar(darkGreen, palette.colors[0]));
    ASSERT_TRUE(refFar(orange, palette.colors[11]));
    ASSERT_FALSE(refFar(nearMaroon, palette.colors[1]));
    const double greenMove = ciede2000(srgb(darkGreen), srgb(palette.colors[0]));
    const double orangeMove = ciede2000(srgb(orange), srgb(palette.colors[11]));
    ASSERT_GT(orangeMove, greenMove);

    const FarMoves moves = colourMoves(colours, skip, indices, palette);
    EXPECT_EQ(moves.moves, 2u);
    EXPECT_EQ(moves.pixels, 10u);
    EXPECT_EQ(moves.farthest.from, orange);
    EXPECT_EQ(moves.farthest.to, palette.colors[11]);
    EXPECT_EQ(moves.farthest.pixels, 3u);
    EXPECT_NEAR(moves.farthest.difference, orangeMove, 1e-6);
    // The same without the orange: the dark green, all of its pixels.
    for (std::size_t i = 0; i < colours.size(); ++i) {
        if (colours[i] == orange) {
            indices[i] = 0;
            colours[i] = palette.colors[0];
        }
    }
    const FarMoves green = colourMoves(colours, skip, indices, palette);
    EXPECT_EQ(green.moves, 1u);
    EXPECT_EQ(green.pixels, 7u);
    EXPECT_EQ(green.farthest.from, darkGreen);
    EXPECT_EQ(green.farthest.pixels, 7u);
    EXPECT_NEAR(green.farthest.difference, greenMove, 1e-6);
    // Without the skip, the white made black is the farthest.
    EXPECT_EQ(colourMoves(colours, {}, indices, palette).farthest.from, grey(255));
    EXPECT_EQ(colourMoves(colours, std::vector<bool>(3), indices, palette).moves, 0u);
}

// Blocks of 8 by 8 from the top-left corner, the edges' partial ones over
// the pixels they have, each block's mean light against its mean after:
// a 20 by 20 picture of mid grey drawn as a black and white checker (the
// same light: near), but for a partial corner block drawn black and a
// full block drawn mostly navy. Transparent pixels of white in the corner
// count for nothing.
TEST(FarMoves, BlocksByTheirMeanLight) {
    const std::uint32_t w = 20, h = 20;
    const Palette palette = paletteOf({grey(0), grey(255), RGBColor{0, 0, 128}});
    // The grey whose light is half white's.
    const RGBColor mid = grey(codeOfLight(0.5));
    std::vector<RGBColor> colours(std::size_t{w} * h, mid);
    std::vector<std::uint8_t> indices(colours.size());
    std::vector<bool> skip(colours.size(), false);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t{y} * w + x;
            indices[i] = (x + y) % 2 == 0 ? 0 : 1;
            if (x >= 16 && y >= 16) {
                indices[i] = 0;
                if (x == 19) {
                    skip[i] = true;
                    colours[i] = grey(255);
                    indices[i] = 1;
                }
            }
            if (x < 8 && y >= 8 && y < 14) indices[i] = 2;
        }
    }
    // The reference's figures for a block: its difference, and the colour
    // of its mean after.
    QualityImage source = imageOf(w, h, colours);
    source.transparent = skip;
    const std::vector<BlockMeans> means = blockMeans(source, mappedImage(w, h, indices, palette), 8);
    const auto refBlock = [&](std::uint32_t x, std::uint32_t y) {
        for (const BlockMeans& block : means) {
            if (block.x != x || block.y != y) continue;
            return std::make_pair(ciede2000(cielabOf(block.source), cielabOf(block.result)),
                                  RGBColor{codeOfLight(block.result.r), codeOfLight(block.result.g),
                                           codeOfLight(block.result.b)});
        }
        ADD_FAILURE() << "no block at " << x << ", " << y;
        return std::make_pair(0.0, RGBColor{});
    };
    const auto corner = refBlock(16, 16);
    const auto navy = refBlock(0, 8);
    ASSERT_GT(navy.first, 20.0);
    ASSERT_GT(corner.first, navy.first);

    const FarMoves moves = blockMoves(w, h, colours, skip, indices, palette);
    EXPECT_EQ(moves.moves, 2u);
    EXPECT_EQ(moves.pixels, 12u + 64u);
    // The corner: 4 by 4 pixels, 4 of them transparent.
    EXPECT_EQ(moves.farthest.x, 16u);
    EXPECT_EQ(moves.farthest.y, 16u);
    EXPECT_EQ(moves.farthest.pixels, 12u);
    EXPECT_EQ(moves.farthest.from, mid);
    EXPECT_EQ(moves.farthest.to, grey(0));
    EXPECT_NEAR(moves.farthest.difference, corner.first, 1e-6);
    // The corner drawn as a checker too: the navy block.
    for (std::uint32_t y = 16; y < h; ++y) {
        for (std::uint32_t x = 16; x < w; ++x) {
            if (x < 19) indices[std::size_t{y} * w + x] = (x + y) % 2 == 0 ? 0 : 1;
        }
    }
    const FarMoves navyOnly = blockMoves(w, h, colours, skip, indices, palette);
    EXPECT_EQ(navyOnly.moves, 1u);
    EXPECT_EQ(navyOnly.pixels, 64u);
    EXPECT_EQ(navyOnly.farthest.x, 0u);
    EXPECT_EQ(navyOnly.farthest.y, 8u);
    EXPECT_EQ(navyOnly.farthest.pixels, 64u);
    EXPECT_EQ(navyOnly.farthest.from, mid);
    EXPECT_EQ(navyOnly.farthest.to, navy.second);
    EXPECT_NEAR(navyOnly.farthest.difference, navy.first, 1e-6);
    // Sizes that do not match move nothing.
    EXPECT_EQ(blockMoves(w, h + 1, colours, skip, indices, palette).moves, 0u);
    EXPECT_EQ(blockMoves(w, h, colours, std::vector<bool>(3), indices, palette).moves, 0u);
}
}  // namespace
