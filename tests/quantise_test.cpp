// SPDX-License-Identifier: MIT
// Palettes made for a set of pictures (colour/quantise.h): the colours a
// depth holds, the counting of a set's colours, and the made palette's
// rules (a set that fits comes back exactly, the count and the spare
// entries, kept and transparent entries, every entry on the depth and
// greys for greys, the order by lightness or by an earlier palette's
// indices, the same palette whatever the order of the pictures), then its
// quality on small pictures against the test's own colour reference and
// a plain median cut written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "colour/dither.h"
#include "colour/match.h"
#include "colour/quantise.h"
#include "colour/refine.h"
#include "colour/spaces.h"
#include "picture/picture.h"
#include "picture/png.h"
#include "support/quality.h"

namespace {

// Packs red into bits 16 to 23, green into 8 to 15 and blue into 0 to 7, so {0x12, 0x34, 0x56}
// becomes 0x123456. Keys therefore sort by red, then green, then blue, and expected sets can be
// written as plain hex colours.
std::uint32_t keyOf(const RGBColor& c) { return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue; }

RGBColor grey(std::uint8_t v) { return RGBColor{v, v, v}; }

// A width of 0 means one row holding all the colours, and an empty list gives a picture of 0 by 0
// without dividing by zero. With a width given, the height is a whole-number division, so the
// number of colours must be a multiple of the width.
Picture pictureOf(const std::vector<RGBColor>& colours, std::uint32_t width = 0) {
    Picture picture;
    picture.width = width == 0 ? static_cast<std::uint32_t>(colours.size()) : width;
    picture.height = picture.width == 0 ? 0 : static_cast<std::uint32_t>(colours.size()) / picture.width;
    picture.colors = colours;
    return picture;
}

ColourCounts countsOf(const std::vector<RGBColor>& colours) {
    ColourCounts counts;
    counts.add(pictureOf(colours));
    return counts;
}

// The standard fixes the sequence mt19937 gives for a seed, so a test draws the same colours on
// each platform. Nothing keeps two draws from being equal, which is why tests compare with sets of
// keys and not with n.
std::vector<RGBColor> randomColours(std::mt19937& rng, std::size_t n) {
    std::vector<RGBColor> colours(n);
    for (RGBColor& c : colours) {
        // The top eight bits of a 32-bit draw make one channel. Braces evaluate left to right, so
        // the draws go to red, green and blue in that order.
        c = RGBColor{static_cast<std::uint8_t>(rng() >> 24), static_cast<std::uint8_t>(rng() >> 24),
                     static_cast<std::uint8_t>(rng() >> 24)};
    }
    return colours;
}

// Equal entries merge in the set, so a size below the palette's count shows that a colour was
// spent twice. The index in except is left out; the default of -1 matches no index. Entries past
// the count are not looked at.
std::set<std::uint32_t> entriesOf(const Palette& palette, int except = -1) {
    std::set<std::uint32_t> keys;
    for (std::uint32_t i = 0; i < palette.count; ++i) {
        if (static_cast<int>(i) != except) keys.insert(keyOf(palette.colors[i]));
    }
    return keys;
}

std::string listed(const Palette& palette) {
    std::string text;
    for (std::uint32_t i = 0; i < palette.count; ++i) text += hexColor(palette.colors[i]) + " ";
    return text;
}

// Compares the whole array and not just the first count entries, so what lies past the count must
// agree as well.
bool samePalette(const Palette& a, const Palette& b) {
    return a.count == b.count && std::equal(a.colors, a.colors + kMaxColors, b.colors);
}

// Uses EXPECT and not ASSERT because a fatal assertion needs a function returning void. A failed
// decode is reported, but the caller still runs on with whatever the picture then holds.
Picture fixture(const std::string& name) {
    std::ifstream file(std::string(PELGEN_FIXTURES) + "/quality/" + name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Picture picture;
    std::string why;
    EXPECT_TRUE(decodePicture(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), picture, why)) << why;
    return picture;
}

// A photograph's worth of colours: 6,000 random ones, each on a few pixels.
std::vector<RGBColor> manyColours() {
    std::mt19937 rng(23);
    std::vector<RGBColor> colours = randomColours(rng, 6000);
    // The bound is the fixed 6000 and not size(), since the vector grows inside the loop. Each
    // third colour gets a second pixel: 2,000 are appended, which makes 8,000 pixels with uneven
    // counts.
    for (std::size_t i = 0; i < 6000; i += 3) colours.push_back(colours[i]);
    return colours;
}

const ColourDepth kDepths[] = {ColourDepth::Rgb888, ColourDepth::Vga6, ColourDepth::Rgb565, ColourDepth::Bgr555,
                               ColourDepth::Rgb444};

// ---- The colours a depth holds ----

TEST(Depths, HoldTheirChannelsWidenedByBitReplication) {
    struct Case {
        ColourDepth depth;
        unsigned bits[3];
        std::size_t colours;
    };
    const Case cases[] = {{ColourDepth::Rgb888, {8, 8, 8}, 16777216}, {ColourDepth::Vga6, {6, 6, 6}, 262144},
                          {ColourDepth::Rgb565, {5, 6, 5}, 65536},     {ColourDepth::Bgr555, {5, 5, 5}, 32768},
                          {ColourDepth::Rgb444, {4, 4, 4}, 4096}};
    const auto widened = [](unsigned v, unsigned bits) -> unsigned {
        // Repeats the top bits of the value in the low bits, so that 0 stays 0 and the largest
        // value becomes 255. With 4 bits 10 gives 170, with 5 bits 16 gives 128 | 4 = 132, and
        // with 6 bits 33 gives 132 | 2 = 134.
        return bits == 8 ? v : bits == 4 ? v * 17 : bits == 5 ? (v << 3) | (v >> 2) : (v << 2) | (v >> 4);
    };
    for (const Case& c : cases) {
        std::set<unsigned> held[3];
        for (int k = 0; k < 3; ++k) {
            for (unsigned v = 0; v < (1u << c.bits[k]); ++v) held[k].insert(widened(v, c.bits[k]));
        }
        // The sets drop equal values, so the product reaches the expected figure only if no two
        // channel values widen to the same code: for rgb565 it is 32 * 64 * 32 = 65536.
        EXPECT_EQ(held[0].size() * held[1].size() * held[2].size(), c.colours);
        for (unsigned v = 0; v < 256; ++v) {
            const std::uint8_t code = static_cast<std::uint8_t>(v);
            // Each channel alone, the others at a held value (0).
            const RGBColor colours[3] = {{code, 0, 0}, {0, code, 0}, {0, 0, code}};
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(depthHolds(c.depth, colours[k]), held[k].count(v) == 1) << v;
                // The nearest held value, the lower on a tie.
                unsigned best = 0;
                // The set is walked in ascending order and a later value must be strictly closer
                // to win, which leaves the lower one on a tie. At 5 bits code 4 lies between the
                // held 0 and 8, four from each, and gives 0. Starting at 0 is sound because each
                // depth holds it.
                for (const unsigned h : held[k]) {
                    // The values are unsigned, so the smaller is taken from the larger; a plain
                    // difference would wrap around.
                    const unsigned gap = h > v ? h - v : v - h, bestGap = best > v ? best - v : v - best;
                    if (gap < bestGap) best = h;
                }
                const RGBColor nearest = nearestHeld(c.depth, colours[k]);
                const std::uint8_t got = k == 0 ? nearest.red : k == 1 ? nearest.green : nearest.blue;
                EXPECT_EQ(got, best) << "channel " << k << " of " << v;
            }
        }
    }
}

// ---- Counting ----

TEST(ColourCounts, CountsOpaquePixelsByColourWhateverTheOrder) {
    // By key the order is navy (0x000080), red (0xFF0000), white (0xFFFFFF), which is the order
    // colours() is expected to list them in below.
    const RGBColor red{255, 0, 0}, navy{0, 0, 128}, white{255, 255, 255};
    Picture first = pictureOf({red, navy, red, white, navy, red}, 3);
    // The last two values pin the threshold: 127 is transparent and 128 opaque. Left to count are
    // two reds, one navy and one white.
    first.alpha = {255, 255, 0, 255, 127, 128};  // the third and fifth transparent
    Picture second;
    second.width = 2;
    second.height = 2;
    second.indexed = true;
    second.table = {white, navy, red};
    second.indices = {0, 0, 1, 2};
    // For an indexed picture alpha belongs to the table's entries, not to the pixels. Index 2 has
    // no alpha value and counts as opaque, so this picture adds two whites and one red, and its
    // navy pixel nothing.
    second.alpha = {255, 0};  // index 1 transparent

    ColourCounts forward, backward;
    forward.add(first);
    forward.add(second);
    backward.add(second);
    // Only white and red are opaque in the second picture. Asking here must not fix the list: the
    // picture added next still has to show up in the counts compared below.
    EXPECT_EQ(backward.colours().size(), 2u);  // asked between two pictures
    backward.add(first);
    for (const ColourCounts* counts : {&forward, &backward}) {
        const auto& colours = counts->colours();
        ASSERT_EQ(colours.size(), 3u);
        EXPECT_EQ(colours[0].colour, navy);
        EXPECT_EQ(colours[0].pixels, 1u);
        EXPECT_EQ(colours[1].colour, red);
        EXPECT_EQ(colours[1].pixels, 3u);
        EXPECT_EQ(colours[2].colour, white);
        EXPECT_EQ(colours[2].pixels, 3u);
        // Three reds, three whites and one navy; the three transparent pixels of the two pictures
        // are left out of the total too.
        EXPECT_EQ(counts->pixels(), 7u);
    }
}

TEST(ColourCounts, SortsAPhotographsColours) {
    const std::vector<RGBColor> colours = manyColours();
    std::vector<std::uint32_t> keys;
    for (const RGBColor& c : colours) keys.push_back(keyOf(c));
    std::sort(keys.begin(), keys.end());
    const ColourCounts counts = countsOf(colours);
    // Position in the sorted keys where the next distinct colour starts. Each counted colour must
    // match the key there, so one that is missing, listed twice or out of order fails at once.
    std::size_t at = 0;
    for (const ColourCounts::Counted& c : counts.colours()) {
        // Fatal, since keys[at] is read next and a list with too many colours would run past the
        // end.
        ASSERT_LT(at, keys.size());
        EXPECT_EQ(keyOf(c.colour), keys[at]);
        const std::size_t run = static_cast<std::size_t>(std::count(keys.begin(), keys.end(), keys[at]));
        EXPECT_EQ(c.pixels, run);
        // Steps over all pixels of this colour. Once the list is done the position must be at the
        // end of the keys, or some colours were never listed.
        at += run;
    }
    EXPECT_EQ(at, keys.size());
}

// ---- The made palette's rules ----

TEST(MakePalette, ASetThatFitsComesBackExactly) {
    std::mt19937 rng(5);
    for (std::uint32_t n = 1; n <= 16; ++n) {
        std::vector<RGBColor> colours = randomColours(rng, n);
        colours.insert(colours.end(), colours.begin(), colours.begin() + n / 2);  // some twice
        MakeRequest request;
        request.colours = 16;
        const MadePalette made = makePalette(countsOf(colours), request);
        std::set<std::uint32_t> wanted;
        for (const RGBColor& c : colours) wanted.insert(keyOf(c));
        EXPECT_EQ(made.palette.count, wanted.size());
        EXPECT_EQ(made.spare, 0u);
        EXPECT_EQ(entriesOf(made.palette), wanted) << listed(made.palette);
    }
}

TEST(MakePalette, ASetThatFitsOnTheDepthComesBackAsTheDepthHoldsIt) {
    // Eleven reds that rgb444 holds as one: one entry, not two that round alike.
    std::vector<RGBColor> reds;
    // These are the codes 12 to 22. The values rgb444 holds around them are 0, 17 and 34, and 17
    // is the nearest for all eleven, hence the single entry 0x11.
    for (std::uint8_t r = 0x0C; r <= 0x16; ++r) reds.push_back(RGBColor{r, 0, 0});
    MakeRequest request;
    request.colours = 2;
    request.depth = ColourDepth::Rgb444;
    const MadePalette made = makePalette(countsOf(reds), request);
    EXPECT_EQ(made.palette.count, 1u) << listed(made.palette);
    EXPECT_EQ(made.palette.colors[0], (RGBColor{0x11, 0, 0}));
    // Three colours that bgr555 holds as two, into two entries.
    request.depth = ColourDepth::Bgr555;
    // At 5 bits the held codes near 64 and 65 are 57 and 66, so both greys become 66, or 0x42.
    // Blue 0xFF is held as it is.
    const MadePalette two = makePalette(countsOf({{0x40, 0x40, 0x40}, {0x41, 0x41, 0x41}, {0, 0, 0xFF}}), request);
    EXPECT_EQ(entriesOf(two.palette), (std::set<std::uint32_t>{0x0000FF, 0x424242})) << listed(two.palette);
}

TEST(MakePalette, HoldsItsCountOrFewerWithTheSpareEntriesBlack) {
    struct Case {
        const char* what;
        std::uint32_t colours;
        std::vector<KeptEntry> kept;
        int transparent;
        std::size_t setColours;
        // One past the highest entry in use, reserved ones included. With five colours and the
        // transparent entry at 9 that is 10.
        std::uint32_t count;
        // Entries below the count that hold neither a colour of the set nor a reserved one. With
        // five colours in 0 to 4 and the transparent entry at 9, entries 5 to 8 are spare, which
        // makes 4.
        std::uint32_t spare;
    };
    const RGBColor kRed{255, 0, 0};
    const Case cases[] = {
        {"fewer colours than entries", 16, {}, -1, 5, 5, 0},
        {"more colours than entries", 8, {}, -1, 40, 8, 0},
        {"one entry", 1, {}, -1, 40, 1, 0},
        {"no colours at all", 16, {}, -1, 0, 1, 1},
        {"the transparent entry past the colours", 16, {}, 9, 5, 10, 4},
        {"the transparent entry among them", 16, {}, 2, 5, 6, 0},
        {"a kept entry past the colours", 16, {{12, kRed}}, -1, 3, 13, 9},
        {"a kept entry and the transparent one, more colours than room", 16, {{0, kRed}}, 15, 60, 16, 0},
        {"nothing but the transparent entry", 4, {}, 3, 0, 4, 3},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        std::vector<RGBColor> colours = randomColours(rng, c.setColours);
        MakeRequest request;
        request.colours = c.colours;
        request.kept = c.kept;
        request.transparent = c.transparent;
        std::string why;
        // Fatal, so that makePalette is not called with a request its own check refuses.
        ASSERT_TRUE(checkMakeRequest(request, why)) << c.what << ": " << why;
        const MadePalette made = makePalette(countsOf(colours), request);
        EXPECT_EQ(made.palette.count, c.count) << c.what;
        EXPECT_EQ(made.spare, c.spare) << c.what;
        // The spare entries are black, and so is everything past the count.
        std::uint32_t black = 0;
        for (std::uint32_t i = 0; i < kMaxColors; ++i) {
            // A kept or transparent entry may be black for its own reasons, so it is not counted
            // as a spare one.
            const bool reserved = static_cast<int>(i) == c.transparent ||
                                  std::any_of(c.kept.begin(), c.kept.end(), [&](const KeptEntry& k) { return k.index == i; });
            if (i >= made.palette.count) {
                EXPECT_EQ(made.palette.colors[i], grey(0)) << c.what << ", entry " << i;
            } else if (!reserved && made.palette.colors[i] == grey(0)) {
                ++black;
            }
        }
        // At least and not exactly, because a colour of the set may itself come out as black in a
        // free entry.
        EXPECT_GE(black, made.spare) << c.what;
    }
}

TEST(MakePalette, KeepsEntriesAtTheirIndexAndMatchesOntoThem) {
    // Sixteen colours, black among them: with black kept, the other fifteen
    // fit the fifteen free entries, since the kept black serves its pixels.
    std::mt19937 rng(11);
    std::vector<RGBColor> colours = randomColours(rng, 15);
    // Black is the sixteenth colour. If the kept black at entry 7 did not serve its pixels,
    // sixteen colours would compete for fifteen free entries and one would be lost.
    colours.push_back(grey(0));
    MakeRequest request;
    request.kept = {{7, grey(0)}};
    const MadePalette made = makePalette(countsOf(colours), request);
    EXPECT_EQ(made.palette.count, 16u);
    EXPECT_EQ(made.palette.colors[7], grey(0));
    std::set<std::uint32_t> wanted;
    for (const RGBColor& c : colours) wanted.insert(keyOf(c));
    EXPECT_EQ(entriesOf(made.palette), wanted) << listed(made.palette);

    // Many colours: the kept colours stay, and no free entry is spent
    // where a kept one already serves (close to a kept pure red).
    std::vector<RGBColor> set = manyColours();
    // 500 pixels on each of the reds 250 to 255, a far heavier weight than the one or two pixels
    // of a random colour. Without regard for the kept red they would draw a free entry to
    // themselves.
    for (int i = 0; i < 3000; ++i) set.push_back(RGBColor{static_cast<std::uint8_t>(250 + i % 6), 0, 0});
    // Both kept colours are ones rgb444 holds, 255 and 17 being multiples of 17, as a kept entry
    // must be on the chosen depth.
    request.kept = {{0, RGBColor{255, 0, 0}}, {15, RGBColor{0, 0, 0x11}}};
    request.depth = ColourDepth::Rgb444;
    const MadePalette many = makePalette(countsOf(set), request);
    EXPECT_EQ(many.palette.colors[0], (RGBColor{255, 0, 0}));
    EXPECT_EQ(many.palette.colors[15], (RGBColor{0, 0, 0x11}));
    for (std::uint32_t i = 1; i < 15; ++i) {
        EXPECT_GT(colourDifference(many.palette.colors[i], RGBColor{255, 0, 0}), 5.0) << listed(many.palette);
    }
}

TEST(MakePalette, ReservesTheTransparentEntry) {
    // Fifteen colours, black among them, and entry 3 kept for transparent
    // pixels: black there is no colour the opaque pixels may take, so the
    // fifteen fill the fifteen other entries, black too.
    std::mt19937 rng(13);
    std::vector<RGBColor> colours = randomColours(rng, 14);
    colours.push_back(grey(0));
    MakeRequest request;
    request.transparent = 3;
    const MadePalette made = makePalette(countsOf(colours), request);
    EXPECT_EQ(made.palette.count, 16u);
    EXPECT_EQ(made.palette.colors[3], grey(0));
    std::set<std::uint32_t> wanted;
    for (const RGBColor& c : colours) wanted.insert(keyOf(c));
    // Entry 3 is left out of the comparison because it is black as well, and would hide it if the
    // set's own black were missing from the other entries.
    EXPECT_EQ(entriesOf(made.palette, 3), wanted) << listed(made.palette);
    // With a kept colour there, it has that colour, and a set of that one
    // colour still gets an entry of its own.
    request.kept = {{3, RGBColor{255, 0, 255}}};
    const MadePalette keyed = makePalette(countsOf({RGBColor{255, 0, 255}}), request);
    EXPECT_EQ(keyed.palette.colors[3], (RGBColor{255, 0, 255}));
    EXPECT_EQ(keyed.palette.colors[0], (RGBColor{255, 0, 255})) << listed(keyed.palette);
    // Entry 0 has the set's one colour, 1 and 2 are spare and 3 is the transparent one, hence a
    // count of 4 with 2 spare.
    EXPECT_EQ(keyed.palette.count, 4u);
    EXPECT_EQ(keyed.spare, 2u);
}

TEST(MakePalette, ChoosesEveryEntryAmongTheDepthsColoursAndGreysForGreys) {
    std::vector<RGBColor> greys;
    for (unsigned v = 0; v < 256; ++v) greys.push_back(grey(static_cast<std::uint8_t>(v)));
    const std::vector<RGBColor> colours = manyColours();
    for (const ColourDepth depth : kDepths) {
        for (const bool ofGreys : {true, false}) {
            MakeRequest request;
            request.depth = depth;
            const MadePalette made = makePalette(countsOf(ofGreys ? greys : colours), request);
            std::set<std::uint32_t> distinct;
            for (std::uint32_t i = 0; i < made.palette.count; ++i) {
                const RGBColor& c = made.palette.colors[i];
                EXPECT_TRUE(depthHolds(depth, c)) << hexColor(c);
                if (ofGreys) {
                    EXPECT_TRUE(c.red == c.green && c.green == c.blue) << hexColor(c);
                }
                distinct.insert(keyOf(c));
            }
            // rgb565 holds only eight greys: the set is those eight.
            const std::size_t most = depth == ColourDepth::Rgb565 && ofGreys ? 8u : 16u;
            // A grey in rgb565 needs a 5-bit and a 6-bit value that widen to the same code. That
            // happens for 0, 8, 16, 24, 231, 239, 247 and 255; for the other 5-bit values green
            // has no equal code.
            EXPECT_EQ(made.palette.count, most);
            EXPECT_EQ(distinct.size(), most) << listed(made.palette);
        }
    }
}

TEST(MakePalette, FillsEveryEntryFromManyColoursCloseTogether) {
    // 7,680 colours within fifteen cells of 8 codes a channel: sixteen
    // entries all the same apart, none spent twice.
    std::vector<RGBColor> set;
    // Red covers three cells of 8 codes, green one and blue five. That makes the fifteen cells,
    // one fewer than the sixteen entries a request asks for by default.
    for (unsigned r = 64; r < 88; ++r) {
        for (unsigned g = 64; g < 72; ++g) {
            for (unsigned b = 64; b < 104; ++b) {
                set.push_back(RGBColor{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)});
            }
        }
    }
    for (const MadeFor madeFor : {MadeFor::Nearest, MadeFor::Dither}) {
        MakeRequest request;
        request.madeFor = madeFor;
        const MadePalette made = makePalette(countsOf(set), request);
        EXPECT_EQ(made.palette.count, 16u);
        EXPECT_EQ(entriesOf(made.palette).size(), 16u) << listed(made.palette);
    }
}

TEST(MakePalette, SpendsNoEntryOnAColourAnotherHas) {
    // The pixel art, the title screen and the skin ramp, alone and beside a
    // flat blue sprite: a palette for a dither keeps the set's extremes, and
    // the rounds must not settle a second entry on one of them.
    for (const std::string name : {"pixel-art.png", "title-screen.png", "skin-ramp.png"}) {
        for (const bool withSprite : {false, true}) {
            for (const MadeFor madeFor : {MadeFor::Nearest, MadeFor::Dither, MadeFor::Ordered}) {
                SCOPED_TRACE(name + (withSprite ? " and a sprite" : "") + ", made for " +
                             std::to_string(static_cast<int>(madeFor)));
                ColourCounts counts;
                counts.add(fixture(name));
                // One colour on 64 pixels, unrelated to the pictures' own, so that an extra
                // extreme has to find its place among the entries.
                if (withSprite) counts.add(pictureOf(std::vector<RGBColor>(64, RGBColor{0x30, 0xA0, 0xF0})));
                MakeRequest request;
                request.madeFor = madeFor;
                const MadePalette made = makePalette(counts, request);
                // Compared with the count and not with 16, so a set that needs fewer entries
                // passes too, as long as no two of them are equal.
                EXPECT_EQ(entriesOf(made.palette).size(), made.palette.count) << listed(made.palette);
            }
        }
    }
}

TEST(MakePalette, OrdersTheFreeEntriesDarkestFirst) {
    MakeRequest request;
    request.kept = {{2, RGBColor{255, 255, 255}}, {5, grey(0)}};
    request.transparent = 9;
    const MadePalette made = makePalette(countsOf(manyColours()), request);
    // Below any lightness, black's 0 included, so the first free entry passes whatever it is.
    double last = -1;
    for (std::uint32_t i = 0; i < made.palette.count; ++i) {
        if (i == 2 || i == 5 || i == 9) continue;
        const double lightness = oklabOf(made.palette.colors[i]).L;
        // Strictly greater, so two free entries of the same lightness fail as well. The kept
        // white, the kept black and the transparent entry are passed over, since they stay at
        // their index whatever their lightness.
        EXPECT_GT(lightness, last) << listed(made.palette);
        last = lightness;
    }
}

// The least total difference of the entries placed at an earlier
// palette's indices, one to one, found by trying every placing.
double leastPlacing(const std::vector<RGBColor>& entries, const Palette& like) {
    // Entry e is tried at index slots[e], so there may be no more entries than the earlier palette
    // has. The slots must start in ascending order, because next_permutation stops after the last
    // arrangement and would miss those before its start. Seven entries mean 5,040 placings.
    std::vector<std::uint32_t> slots(like.count);
    std::iota(slots.begin(), slots.end(), 0u);
    double best = 1e300;
    do {
        double total = 0;
        for (std::size_t e = 0; e < entries.size(); ++e) total += colourDifference(entries[e], like.colors[slots[e]]);
        best = std::min(best, total);
    } while (std::next_permutation(slots.begin(), slots.end()));
    return best;
}

TEST(MakePalette, TakesTheIndicesOfAnEarlierPalette) {
    std::mt19937 rng(3);
    const std::vector<RGBColor> set = randomColours(rng, 12);
    MakeRequest request;
    const MadePalette first = makePalette(countsOf(set), request);
    ASSERT_EQ(first.palette.count, 12u);
    // The same set again, like the earlier palette in another order: that order.
    Palette earlier = first.palette;
    // The permutation std::shuffle makes from a seed may differ between standard libraries, so the
    // test compares with the shuffled palette itself and names no fixed order.
    std::shuffle(earlier.colors, earlier.colors + earlier.count, rng);
    // The request holds a pointer, so the earlier palette has to live and stay unchanged until the
    // last call that uses it, the one for the edited set below.
    request.like = &earlier;
    const MadePalette again = makePalette(countsOf(set), request);
    EXPECT_TRUE(samePalette(again.palette, earlier)) << listed(again.palette) << "\n" << listed(earlier);
    // One colour changed a little: that index alone changes.
    std::vector<RGBColor> edited = set;
    // Flipping bit 3 moves red by 8 codes up or down and cannot leave the range of a byte: 0x40
    // becomes 0x48, and 0xFF becomes 0xF7.
    edited[4].red = static_cast<std::uint8_t>(edited[4].red ^ 8);
    const MadePalette changed = makePalette(countsOf(edited), request);
    std::uint32_t moved = 0;
    // Goes past the twelve entries in use to all sixteen, so a colour put at a new index counts as
    // a move too.
    for (std::uint32_t i = 0; i < 16; ++i) moved += changed.palette.colors[i] != earlier.colors[i] ? 1u : 0u;
    EXPECT_EQ(moved, 1u) << listed(changed.palette) << "\n" << listed(earlier);

    // An earlier palette of fewer entries: its indices first, then the
    // lowest free ones past it; kept entries stay where they are.
    Palette four{};
    four.count = 4;
    const RGBColor fourColours[] = {grey(200), RGBColor{200, 0, 0}, RGBColor{0, 0, 200}, grey(20)};
    std::copy(std::begin(fourColours), std::end(fourColours), four.colors);
    MakeRequest grown;
    grown.like = &four;
    grown.kept = {{1, RGBColor{0, 255, 0}}};
    // Index 1 is taken by the kept green, so the earlier dark red there passes to no one. Grey
    // 200, blue and grey 20 find their own colours at 0, 2 and 3, and yellow and cyan go to the
    // lowest free indices past the four, 4 and 5.
    const MadePalette six = makePalette(
        countsOf({grey(20), RGBColor{0, 0, 200}, grey(200), RGBColor{255, 255, 0}, RGBColor{0, 255, 255}}), grown);
    EXPECT_EQ(six.palette.count, 6u) << listed(six.palette);
    EXPECT_EQ(six.palette.colors[0], grey(200));
    EXPECT_EQ(six.palette.colors[1], (RGBColor{0, 255, 0}));
    EXPECT_EQ(six.palette.colors[2], (RGBColor{0, 0, 200}));
    EXPECT_EQ(six.palette.colors[3], grey(20));
    // Compared as a set because which of yellow and cyan comes first is not laid down.
    EXPECT_EQ(entriesOf(six.palette), (std::set<std::uint32_t>{0xC8C8C8, 0x00FF00, 0x0000C8, 0x141414, 0xFFFF00, 0x00FFFF}))
        << listed(six.palette);
    EXPECT_EQ(six.spare, 0u);

    // The placing is the best one, not each entry's nearest in turn.
    for (int round = 0; round < 20; ++round) {
        Palette like{};
        like.count = 7;
        const std::vector<RGBColor> likeColours = randomColours(rng, 7);
        std::copy(likeColours.begin(), likeColours.end(), like.colors);
        const std::vector<RGBColor> colours = randomColours(rng, 7);
        MakeRequest placing;
        placing.like = &like;
        const MadePalette made = makePalette(countsOf(colours), placing);
        ASSERT_EQ(made.palette.count, 7u);
        std::vector<RGBColor> entries(made.palette.colors, made.palette.colors + 7);
        double total = 0;
        for (std::uint32_t i = 0; i < 7; ++i) total += colourDifference(made.palette.colors[i], like.colors[i]);
        // The first placing leastPlacing tries is the made one, summed in the same order, so its
        // result can't exceed the total. The two agree only if no other placing is better; the few
        // units of rounding EXPECT_DOUBLE_EQ allows do not matter here.
        EXPECT_DOUBLE_EQ(total, leastPlacing(entries, like)) << "round " << round;
    }
}

TEST(MakePalette, IsTheSameWhateverTheOrderOfThePictures) {
    std::mt19937 rng(17);
    const std::vector<RGBColor> colours = manyColours();
    std::vector<Picture> pictures;
    // Cuts the 8,000 pixels into eight pictures of 1,000, so a colour's two pixels may fall into
    // different pictures and must still be added together.
    for (std::size_t at = 0; at < colours.size(); at += 1000) {
        pictures.push_back(pictureOf(std::vector<RGBColor>(colours.begin() + static_cast<std::ptrdiff_t>(at),
                                                           colours.begin() + static_cast<std::ptrdiff_t>(
                                                                                 std::min(at + 1000, colours.size())))));
    }
    MakeRequest request;
    request.depth = ColourDepth::Bgr555;
    ColourCounts inOrder;
    for (const Picture& p : pictures) inOrder.add(p);
    const MadePalette expected = makePalette(inOrder, request);
    for (int round = 0; round < 3; ++round) {
        std::shuffle(pictures.begin(), pictures.end(), rng);
        ColourCounts shuffled;
        for (const Picture& p : pictures) shuffled.add(p);
        // What is compared is the full array, order of entries included, so no choice between
        // equally good colours may hang on which picture came first.
        EXPECT_TRUE(samePalette(makePalette(shuffled, request).palette, expected.palette));
    }
}

TEST(MakePalette, RefusesWhatCannotBeMade) {
    // The last case keeps a pointer to this palette, so it is declared before the list of cases
    // and outlives it.
    const Palette empty{};
    struct Case {
        MakeRequest request;
        const char* why;
    };
    std::vector<Case> cases;
    // One request is changed from case to case and copied into the list each time. What an earlier
    // case set stays in force until it is overwritten or the request is reset: the cases for a
    // doubled entry and for rgb444 still ask for 8 colours.
    MakeRequest r;
    r.colours = 0;
    cases.push_back({r, "a palette holds 1 to 16 colours, not 0"});
    r.colours = 17;
    cases.push_back({r, "a palette holds 1 to 16 colours, not 17"});
    r = MakeRequest{};
    r.kept = {{16, grey(0)}};
    cases.push_back({r, "kept entry 16 lies beyond the palette's 16 colours (0 to 15)"});
    r.colours = 8;
    r.kept = {{8, grey(0)}};
    cases.push_back({r, "kept entry 8 lies beyond the palette's 8 colours (0 to 7)"});
    r.kept = {{3, grey(0)}, {3, grey(255)}};
    cases.push_back({r, "entry 3 is kept twice"});
    // Each channel goes to the nearest multiple of 17: 18 to 17, 52 to 51 and 86 to 85, which is
    // the #113355 the message proposes.
    r.kept = {{1, RGBColor{0x12, 0x34, 0x56}}};
    r.depth = ColourDepth::Rgb444;
    cases.push_back({r, "kept entry 1, #123456, is not a colour rgb444 holds; the nearest it holds is #113355"});
    r = MakeRequest{};
    r.colours = 1;
    r.transparent = 1;
    cases.push_back({r, "the transparent entry 1 lies beyond the palette's 1 colour (0 to 0)"});
    r = MakeRequest{};
    r.like = &empty;
    cases.push_back({r, "the earlier palette has no entries to take the indices of"});
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(checkMakeRequest(c.request, why)) << c.why;
        // The full text is compared, so a change in the wording, or in the singular of "1 colour",
        // has to be made here as well.
        EXPECT_EQ(why, c.why);
    }
    MakeRequest fine;
    fine.kept = {{15, RGBColor{0x11, 0x22, 0x33}}};
    fine.depth = ColourDepth::Rgb444;
    // The same index as the kept entry, which is allowed: the transparent entry then shows the
    // kept colour.
    fine.transparent = 15;
    std::string why;
    EXPECT_TRUE(checkMakeRequest(fine, why)) << why;
}

// ---- Quality ----

// Each pixel onto its nearest entry (by the reference's CIEDE2000): the
// mean difference.
double nearestError(const std::vector<RGBColor>& pixels, const std::vector<RGBColor>& palette) {
    // Tries each pixel against each entry with the test's own formula, so it does not lean on the
    // matching code of the program. There must be at least one pixel, since the sum is divided by
    // their number.
    double total = 0;
    for (const RGBColor& p : pixels) {
        double best = 1e300;
        for (const RGBColor& e : palette) {
            best = std::min(best, ciede2000(Srgb{p.red, p.green, p.blue}, Srgb{e.red, e.green, e.blue}));
        }
        total += best;
    }
    return total / static_cast<double>(pixels.size());
}

// A plain median cut: the box of the widest channel range cut at its
// median pixel, until there are n; each entry its box's mean code.
std::vector<RGBColor> medianCut(std::vector<RGBColor> pixels, std::size_t n) {
    // Starts with one box of all the pixels, repeated colours included, so a colour on many pixels
    // pulls the median its way. There must be at least one pixel, or the mean at the end would
    // divide by zero.
    std::vector<std::vector<RGBColor>> boxes{pixels};
    const auto channel = [](const RGBColor& c, int k) { return k == 0 ? c.red : k == 1 ? c.green : c.blue; };
    const auto range = [&](const std::vector<RGBColor>& box, int& widest) {
        // Starts below 0 so that a box of a single colour, with range 0, still names a channel. On
        // equal ranges the earlier channel stays: red, then green, then blue.
        int best = -1;
        for (int k = 0; k < 3; ++k) {
            int lo = 255, hi = 0;
            for (const RGBColor& c : box) {
                lo = std::min<int>(lo, channel(c, k));
                hi = std::max<int>(hi, channel(c, k));
            }
            if (hi - lo > best) {
                best = hi - lo;
                widest = k;
            }
        }
        return best;
    };
    while (boxes.size() < n) {
        std::size_t pick = 0;
        int axis = 0, widest = -1;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            int k = 0;
            const int r = range(boxes[i], k);
            if (r > widest) {
                widest = r;
                pick = i;
                axis = k;
            }
        }
        // The widest range is 0 when each box holds a single colour. Nothing is left to cut, and
        // the palette comes out with fewer than n entries.
        if (widest <= 0) break;
        // A copy, because boxes[pick] is overwritten from it and emplace_back may move the boxes
        // in memory while the second half is still being read.
        std::vector<RGBColor> box = boxes[pick];
        std::sort(box.begin(), box.end(), [&](const RGBColor& a, const RGBColor& b) { return channel(a, axis) < channel(b, axis); });
        // Cuts by position and not by value: five pixels become two and three, and pixels of the
        // same code may end up on both sides. A box with a range above 0 has at least two pixels,
        // so neither half is empty.
        const std::size_t half = box.size() / 2;
        boxes[pick].assign(box.begin(), box.begin() + static_cast<std::ptrdiff_t>(half));
        boxes.emplace_back(box.begin() + static_cast<std::ptrdiff_t>(half), box.end());
    }
    std::vector<RGBColor> palette;
    for (const auto& box : boxes) {
        double sum[3] = {0, 0, 0};
        for (const RGBColor& c : box) {
            for (int k = 0; k < 3; ++k) sum[k] += channel(c, k);
        }
        const double count = static_cast<double>(box.size());
        // Adding 0.5 before the cast cuts off the fraction rounds the mean to the nearest code; a
        // mean of 255 gives 255.5 and still fits a byte.
        palette.push_back(RGBColor{static_cast<std::uint8_t>(sum[0] / count + 0.5),
                                   static_cast<std::uint8_t>(sum[1] / count + 0.5),
                                   static_cast<std::uint8_t>(sum[2] / count + 0.5)});
    }
    return palette;
}

std::vector<RGBColor> pixelsOf(const Picture& picture) {
    std::vector<RGBColor> pixels(pixelCount(picture));
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = colorAt(picture, i);
    return pixels;
}

// Red to blue across, dark to light down: two hues, 64 by 32.
Picture twoHueGradient() {
    std::vector<RGBColor> colours;
    for (unsigned y = 0; y < 32; ++y) {
        for (unsigned x = 0; x < 64; ++x) {
            // Runs from 40 in the top row to 226 in the bottom one, so no channel overflows its
            // byte. The top left pixel is (40, 8, 0) and the top right one (0, 8, 40).
            const unsigned light = 40 + y * 6;
            colours.push_back(RGBColor{static_cast<std::uint8_t>(light * (63 - x) / 63),
                                       static_cast<std::uint8_t>(light / 5),
                                       static_cast<std::uint8_t>(light * x / 63)});
        }
    }
    return pictureOf(colours, 64);
}

TEST(MakePaletteQuality, NearestBeatsAPlainMedianCut) {
    // Has to come before the cases are built, since building them already decodes two PNG files.
    if (!pngSupported()) GTEST_SKIP() << "this build reads no PNG";
    struct Case {
        const char* what;
        Picture picture;
        std::uint32_t colours;
        double most;  // the mean CIEDE2000 difference it stays below
    };
    const Case cases[] = {
        {"a two-hue gradient", twoHueGradient(), 8, 5.1},
        {"a photograph", fixture("astronaut.png"), 16, 3.5},
        {"pixel art of 20 colours", fixture("pixel-art.png"), 16, 0.5},
    };
    for (const Case& c : cases) {
        const std::vector<RGBColor> pixels = pixelsOf(c.picture);
        ColourCounts counts;
        counts.add(c.picture);
        MakeRequest request;
        request.colours = c.colours;
        request.madeFor = MadeFor::Nearest;
        const Palette made = makePalette(counts, request).palette;
        const double error = nearestError(pixels, std::vector<RGBColor>(made.colors, made.colors + made.count));
        const double cut = nearestError(pixels, medianCut(pixels, c.colours));
        EXPECT_LT(error, c.most) << c.what;
        // The fixed limit catches a slow loss of quality, and the median cut shows that the limit
        // is not merely an easy one. Both sides use the same pixels, entry count and measure.
        EXPECT_LT(error, cut) << c.what;
        std::printf("%s: %.3f, median cut %.3f\n", c.what, error, cut);
    }
}

// The picture gives the size alone. The pixels are passed separately, so that the same function
// serves the original and its dithered drawing; there must be width times height of them.
QualityImage imageOf(const Picture& picture, const std::vector<RGBColor>& pixels) {
    QualityImage image;
    image.width = picture.width;
    image.height = picture.height;
    for (const RGBColor& c : pixels) image.pixels.push_back(Srgb{c.red, c.green, c.blue});
    return image;
}

std::vector<RGBColor> drawn(const std::vector<std::uint8_t>& indices, const Palette& palette) {
    std::vector<RGBColor> pixels;
    for (const std::uint8_t i : indices) pixels.push_back(palette.colors[i]);
    return pixels;
}

// The braces start the count at 0, and it then serves as the index of the next entry. There is no
// check against kMaxColors, so callers pass at most that many colours.
Palette paletteOf(const std::vector<RGBColor>& colours) {
    Palette palette{};
    for (const RGBColor& c : colours) palette.colors[palette.count++] = c;
    return palette;
}

// The blurred error (the reference's, sigma 2) of the picture dithered
// onto the palette, refined or not.
double ditheredError(const Picture& picture, const Palette& palette, bool refined) {
    const std::vector<RGBColor> pixels = pixelsOf(picture);
    // The empty list is the skip mask, so no pixel is held back from the dither.
    std::vector<std::uint8_t> indices = ditherToPalette(picture.width, picture.height, pixels, {}, palette);
    // Refining works in place on the plain dither's indices, so the dither must have run first and
    // the two results differ by this step alone.
    if (refined) refineDither(picture.width, picture.height, pixels, {}, palette, indices);
    // Measured against the original pixels, with the blur standing for the view from a distance.
    // Lower is better.
    return qualityOf(imageOf(picture, pixels), imageOf(picture, drawn(indices, palette))).blurredOklab;
}

TEST(MakePaletteQuality, DitherBeatsAPlainMedianCutFromADistance) {
    if (!pngSupported()) GTEST_SKIP() << "this build reads no PNG";
    struct Case {
        const char* what;
        Picture picture;
        std::uint32_t colours;
        double most;  // the blurred error, refined, it stays below
    };
    const Case cases[] = {
        {"a two-hue gradient", twoHueGradient(), 8, 0.0125},
        {"a photograph", fixture("astronaut.png"), 16, 0.0060},
        {"pixel art of 20 colours", fixture("pixel-art.png"), 16, 0.0030},
    };
    for (const Case& c : cases) {
        ColourCounts counts;
        counts.add(c.picture);
        MakeRequest request;
        request.colours = c.colours;
        // The purpose is left at the request's default here, while the test for nearest colours
        // sets it explicitly.
        const Palette made = makePalette(counts, request).palette;
        const Palette cut = paletteOf(medianCut(pixelsOf(c.picture), c.colours));
        const double error = ditheredError(c.picture, made, true);
        EXPECT_LT(error, c.most) << c.what;
        EXPECT_LT(error, ditheredError(c.picture, cut, true)) << c.what;
        // The comparison is made without refining as well, so the made palette has to win by its
        // colours and not through the refining step.
        EXPECT_LT(ditheredError(c.picture, made, false), ditheredError(c.picture, cut, false)) << c.what;
        std::printf("%s: %.5f, unrefined %.5f, median cut %.5f\n", c.what, error, ditheredError(c.picture, made, false),
                    ditheredError(c.picture, cut, true));
    }
}

// ---- The dither refined against its view from a distance ----

TEST(RefinedDither, ComesCloserFromADistanceAndKeepsItsRules) {
    if (!pngSupported()) GTEST_SKIP() << "this build reads no PNG";
    const Picture photo = fixture("astronaut.png");
    ColourCounts counts;
    counts.add(photo);
    const Palette made = makePalette(counts, MakeRequest{}).palette;
    const double plain = ditheredError(photo, made, false);
    const double refined = ditheredError(photo, made, true);
    // Refining must take at least a fifth off the plain dither's error, not merely avoid making it
    // worse.
    EXPECT_LT(refined, 0.8 * plain) << plain;

    // Skipped pixels keep their entry; greys that the greys bracket stay
    // among them, the rest may take any entry.
    const Palette greysAndColours = paletteOf({grey(0), grey(128), grey(255), RGBColor{200, 40, 40}, RGBColor{40, 40, 200}});
    std::vector<RGBColor> pixels;
    std::vector<bool> skip;
    for (unsigned y = 0; y < 24; ++y) {
        for (unsigned x = 0; x < 64; ++x) {
            // The upper twelve rows are a ramp of greys from 0 to 252, which the palette's black
            // and white enclose. The lower twelve are coloured and free to use any entry.
            pixels.push_back(y < 12 ? grey(static_cast<std::uint8_t>(x * 4)) : RGBColor{static_cast<std::uint8_t>(x * 4), 60, 90});
            // Skips one pixel in seven along diagonals, so skipped pixels occur in both halves, in
            // between ones that may change.
            skip.push_back((x + y) % 7 == 0);
        }
    }
    std::vector<std::uint8_t> indices = ditherToPalette(64, 24, pixels, skip, greysAndColours);
    // Kept for two uses: to see which indices the refining changed, and to start the second run
    // from the same state.
    const std::vector<std::uint8_t> before = indices;
    refineDither(64, 24, pixels, skip, greysAndColours, indices);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (skip[i]) {
            EXPECT_EQ(indices[i], before[i]) << i;
            continue;
        }
        changed += indices[i] != before[i] ? 1u : 0u;
        // The first 768 pixels are the twelve grey rows of 64.
        if (i < 12 * 64) {
            EXPECT_LT(indices[i], 3) << "the grey at " << i;
        }
    }
    // Without this a refining step that did nothing would pass the checks on skipped pixels and
    // greys.
    EXPECT_GT(changed, 0u);
    // The same again: deterministic.
    std::vector<std::uint8_t> again = before;
    // Starts from the plain dither again and not from the refined indices, which would be a
    // different input and could rightly give a different result.
    refineDither(64, 24, pixels, skip, greysAndColours, again);
    EXPECT_EQ(again, indices);
}

}  // namespace
