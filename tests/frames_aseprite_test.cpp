// SPDX-License-Identifier: MIT
// The Aseprite reader of the frames layer, through decodeFrames: sprites the
// test support writes field by field (RGBA, greyscale and indexed; layers,
// groups, opacity, linked cels, cels beyond the canvas, z-indices, tags,
// durations, raw and compressed cels), each frame compared with pixels the
// test works out itself; then what it refuses, by name, and hostile files:
// every chunk cut at every byte, sizes that run past their container and
// a zlib bomb, all in this one process.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#ifdef PELGEN_TEST_HAVE_ZLIB
#include <zlib.h>
#endif

#include "frames/aseprite.h"
#include "frames/frames.h"
#include "support/asefile.h"
#include "support/bmpfile.h"
#include "support/run.h"

namespace {

// Outcome of one decode. When read is false, why holds the refusal phrase. The tables of cases
// below also rely on why staying empty when the file is read, since they compare it with an empty
// string for accepted files.
struct Result {
    bool read = false;
    Frames frames;
    std::string why;
};

// Builds a fresh Result for each call, so a picture or phrase left from an earlier case cannot
// leak into the next one. Callers must check read before they index pictures.
Result decoded(const Bytes& file) {
    Result r;
    r.read = decodeFrames(file.data(), file.size(), r.frames, r.why);
    return r;
}

// 0xRRGGBBAA of pixel i of a frame, whatever kind of picture it is.
std::uint32_t rgbaAt(const Picture& picture, std::size_t i) {
    const RGBColor c = colorAt(picture, i);
    std::uint32_t alpha = 255;
    // An indexed picture keeps its alpha per palette entry, and that list may be shorter than the
    // table: an index past its end counts as opaque, which is why alpha starts at 255.
    if (picture.indexed) {
        if (picture.indices[i] < picture.alpha.size()) alpha = picture.alpha[picture.indices[i]];
    } else if (!picture.alpha.empty()) {
        // A truecolour picture keeps one alpha per pixel. An empty list means the whole picture is
        // opaque, so it must not be indexed.
        alpha = picture.alpha[i];
    }
    // The braces widen each channel to 32 unsigned bits before the shift. A plain 8-bit value
    // would be promoted to int, and a red of 0x80 or more shifted by 24 would reach the sign bit.
    return (std::uint32_t{c.red} << 24) | (std::uint32_t{c.green} << 16) | (std::uint32_t{c.blue} << 8) | alpha;
}

// Pixels are compared as text so that a failure prints them as colours and not as large decimal
// numbers. Eight digits and the closing zero fit in the 12 characters.
std::string hex(std::uint32_t v) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Every pixel exactly; a transparent pixel (alpha 0) has no colour to compare.
void expectPixels(const Picture& picture, const std::vector<std::uint32_t>& expected, const std::string& what) {
    // The count guards the loop below, which indexes the picture by the expected list's length. A
    // failed ASSERT here returns from this helper alone; the test that called it carries on.
    ASSERT_EQ(pixelCount(picture), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::uint32_t got = rgbaAt(picture, i);
        // The low byte is alpha. An expected 0x33333300 therefore matches any pixel of alpha 0,
        // whatever colour is stored under it, and tests that care about the stored alpha values
        // compare the alpha list themselves.
        if ((expected[i] & 0xFF) == 0) {
            EXPECT_EQ(got & 0xFF, 0u) << what << ", pixel " << i << ": " << hex(got);
        } else {
            EXPECT_EQ(hex(got), hex(expected[i])) << what << ", pixel " << i;
        }
    }
}

// The paint program's normal blending, worked out in real numbers: a colour
// at `opacity` (0 to 1) over another, both straight (not premultiplied).
struct Colour {
    double red = 0, green = 0, blue = 0, alpha = 0;  // 0 to 255
};
// Weights each colour by the share of it that shows, then divides by the resulting alpha because
// colours are kept straight. Opaque red at opacity 0.5 over opaque blue gives sa 0.5, ua 1 and ra
// 1, so red and blue both come to 127.5 and alpha to 255. Over nothing, ra equals sa and the top
// colour comes out unchanged with its reduced alpha.
Colour over(Colour under, Colour top, double opacity) {
    const double sa = top.alpha / 255 * opacity;
    const double ua = under.alpha / 255;
    const double ra = sa + ua * (1 - sa);
    // Both colours are fully transparent here, and mix would divide zero by zero.
    if (ra == 0) return under;
    auto mix = [&](double s, double u) { return (s * sa + u * ua * (1 - sa)) / ra; };
    return Colour{mix(top.red, under.red), mix(top.green, under.green), mix(top.blue, under.blue), ra * 255};
}
// Takes 0xRRGGBBAA apart into real numbers, the inverse of what rgbaAt packs, so that expected and
// decoded pixels go through the same layout.
Colour colour(std::uint32_t rgba) {
    return Colour{double(rgba >> 24), double((rgba >> 16) & 0xFF), double((rgba >> 8) & 0xFF), double(rgba & 0xFF)};
}

// Each channel within one step of the real-number result: rounding is the
// only freedom a blend of 8-bit values has.
void expectNear(const Picture& picture, std::size_t i, Colour expected, const std::string& what) {
    const std::uint32_t got = rgbaAt(picture, i);
    const Colour g = colour(got);
    EXPECT_NEAR(g.alpha, expected.alpha, 1.0) << what << ", pixel " << i << ": " << hex(got);
    // An expected alpha under half a step rounds to 0, and a pixel of alpha 0 has no colour worth
    // comparing. Alpha itself has been checked by then.
    if (expected.alpha < 0.5) return;
    EXPECT_NEAR(g.red, expected.red, 1.0) << what << ", pixel " << i << ": " << hex(got);
    EXPECT_NEAR(g.green, expected.green, 1.0) << what << ", pixel " << i << ": " << hex(got);
    EXPECT_NEAR(g.blue, expected.blue, 1.0) << what << ", pixel " << i << ": " << hex(got);
}

// Cels as the paint program writes them, compressed; raw in a build
// without zlib, so that what does not depend on it is tested there too.
AseCelKind usualKind() { return asepriteCompressedSupported() ? AseCelKind::Compressed : AseCelKind::Raw; }

// Nothing here checks that pixels holds width times height pixels. Tests use that freedom to pass
// an empty list and set the cel's stream themselves. Opacity and z-index keep the defaults of
// AseCel, and callers change them afterwards.
AseCel celOf(std::uint16_t layer, std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height,
             Bytes pixels, AseCelKind kind = usualKind()) {
    AseCel cel;
    cel.layer = layer;
    cel.x = x;
    cel.y = y;
    cel.width = width;
    cel.height = height;
    cel.pixels = std::move(pixels);
    cel.kind = kind;
    return cel;
}

// A link carries no pixels, size or position of its own. What it shows, and where, comes from the
// cel on the same layer in the frame it names, and that frame has to be an earlier one for the
// file to be read.
AseCel linkTo(std::uint16_t layer, std::uint16_t frame) {
    AseCel cel;
    cel.layer = layer;
    cel.kind = AseCelKind::Linked;
    cel.linkedFrame = frame;
    return cel;
}

// Flags of 0 make the layer hidden. The level is the depth under groups: a layer of level 1
// belongs to the nearest group of level 0 before it in the list, so the order of the layers
// matters as much as the level.
AseLayer layerNamed(const std::string& name, std::uint16_t flags = kAseVisible, std::uint16_t level = 0,
                    std::uint8_t opacity = 255) {
    AseLayer layer;
    layer.name = name;
    layer.flags = flags;
    layer.childLevel = level;
    layer.opacity = opacity;
    return layer;
}

// A group takes a number in the layer list like any other layer. Putting one in front of existing
// layers therefore shifts their numbers, and the cels that refer to them have to be shifted too.
AseLayer groupNamed(const std::string& name, std::uint16_t flags = kAseVisible, std::uint16_t level = 0) {
    AseLayer group = layerNamed(name, flags, level);
    group.type = kAseGroup;
    return group;
}

// An RGBA sprite of one layer and one frame holding one cel.
AseFile rgbaSprite(std::uint16_t width, std::uint16_t height, AseCel cel) {
    // The cel has to name layer 0, the one layer there is. The depth is left at the default; a
    // test for another depth sets it after the call and supplies pixels in that depth's layout.
    AseFile file;
    file.width = width;
    file.height = height;
    file.layers = {layerNamed("art")};
    file.frames.resize(1);
    file.frames[0].cels = {std::move(cel)};
    return file;
}

// Sixteen entries whose red, green and blue differ from each other and from
// every other entry's, so that an entry out of place shows.
std::vector<std::array<std::uint8_t, 4>> numberedPalette(std::size_t count = 16) {
    std::vector<std::array<std::uint8_t, 4>> palette;
    for (std::size_t i = 0; i < count; ++i) {
        // Entry 9, for example, is red 145, green 137, blue 129. The red stays below 256 up to
        // entry 15 (241) and would wrap to 1 at entry 16, so larger counts would repeat reds.
        palette.push_back({static_cast<std::uint8_t>(i * 16 + 1), static_cast<std::uint8_t>(200 - i * 7),
                           static_cast<std::uint8_t>(i * 11 + 30), 255});
    }
    return palette;
}

// Packs an entry in the layout rgbaAt uses, with the entry's own alpha in the low byte.
std::uint32_t paletteRgba(const std::vector<std::array<std::uint8_t, 4>>& palette, std::size_t i) {
    const auto& e = palette[i];
    return (std::uint32_t{e[0]} << 24) | (std::uint32_t{e[1]} << 16) | (std::uint32_t{e[2]} << 8) | e[3];
}

// ---------------------------------------------------------------------------
// Sprites read

TEST(AsepriteRead, RgbaPixelsAndAlphaAsStoredInRawAndCompressedCels) {
    // The alphas cover both ends, values on either side of the half, and one near zero. The third
    // pixel has a colour under an alpha of 0, which expectPixels passes over.
    const std::vector<std::uint32_t> art = {0xFF000080, 0x00FF00FF, 0x0000FF00, 0x12345678, 0xFFFFFFFF, 0x01020304};
    struct Case {
        const char* name;
        AseCelKind kind;
        bool stored;  // compressed in stored deflate blocks rather than by zlib
    };
    for (const Case& c : {Case{"raw", AseCelKind::Raw, false}, Case{"compressed", AseCelKind::Compressed, false},
                          Case{"stored blocks", AseCelKind::Compressed, true}}) {
        // Without zlib the reader refuses compressed cels, stored blocks among them, so the raw
        // case is the one that still runs.
        if (c.kind == AseCelKind::Compressed && !asepriteCompressedSupported()) continue;
        AseCel cel = celOf(0, 0, 0, 3, 2, aseRgba(art), c.kind);
        // The stream given here stands for the compressed bytes of the cel. It holds the same
        // pixels in stored blocks, so the picture expected is the same for all three cases.
        if (c.stored) cel.stream = storedZlibStream(cel.pixels);
        const Result r = decoded(encode(rgbaSprite(3, 2, cel)));
        ASSERT_TRUE(r.read) << c.name << ": " << r.why;
        EXPECT_STREQ(r.frames.format, "Aseprite") << c.name;
        ASSERT_EQ(r.frames.pictures.size(), 1u) << c.name;
        const Picture& p = r.frames.pictures[0];
        EXPECT_STREQ(p.format, "Aseprite") << c.name;
        EXPECT_FALSE(p.indexed) << c.name;
        EXPECT_EQ(p.width, 3u);
        EXPECT_EQ(p.height, 2u);
        expectPixels(p, art, c.name);
        // Alpha as stored, not only above or below the half.
        EXPECT_EQ(p.alpha, (std::vector<std::uint8_t>{0x80, 0xFF, 0x00, 0x78, 0xFF, 0x04})) << c.name;
        EXPECT_TRUE(r.frames.table.empty()) << c.name;
        // The sprite sets no duration, so the 100 comes from the defaults the test support gives
        // its files.
        EXPECT_EQ(r.frames.durations, (std::vector<std::uint16_t>{100})) << c.name;
    }
}

TEST(AsepriteRead, GreyscaleValueAndAlpha) {
    // Each 16-bit number is the grey value in its high byte and the alpha in its low byte: 0xFF40
    // becomes white at alpha 0x40. The last one, 0x3300, is fully transparent, so its grey is not
    // compared.
    AseFile file = rgbaSprite(2, 2, celOf(0, 0, 0, 2, 2, aseGrey({0x00FF, 0x80FF, 0xFF40, 0x3300})));
    file.depth = kAseGreyscale;
    const Result r = decoded(encode(file));
    ASSERT_TRUE(r.read) << r.why;
    ASSERT_EQ(r.frames.pictures.size(), 1u);
    EXPECT_FALSE(r.frames.pictures[0].indexed);
    expectPixels(r.frames.pictures[0], {0x000000FF, 0x808080FF, 0xFFFFFF40, 0x33333300}, "greyscale");
    EXPECT_TRUE(r.frames.table.empty());
}

TEST(AsepriteRead, IndexedSpriteKeepsItsIndicesAndPaletteOrder) {
    AseFile file;
    file.width = 4;
    file.height = 2;
    file.depth = kAseIndexed;
    // Index 3 is used rather than 0 so that a reader which took 0 for granted, or ignored the
    // header's index, would give other indices below.
    file.transparentIndex = 3;
    file.palette = numberedPalette();
    file.layers = {layerNamed("ground"), layerNamed("figure")};
    file.frames.resize(1);
    // The figure's index 3 is transparent: the ground shows through.
    file.frames[0].cels = {celOf(0, 0, 0, 4, 2, {1, 2, 3, 4, 5, 6, 7, 3}), celOf(1, 1, 0, 2, 2, {9, 3, 3, 15})};
    const Result r = decoded(encode(file));
    ASSERT_TRUE(r.read) << r.why;
    ASSERT_EQ(r.frames.pictures.size(), 1u);
    const Picture& p = r.frames.pictures[0];
    ASSERT_TRUE(p.indexed);
    // The figure stands at x 1. In the top row its 9 covers the ground's 2 and its 3 lets the
    // ground's 3 stay; in the bottom row its 3 lets 6 show and its 15 covers 7. The ground's own 3
    // at the end stays index 3, the transparent one.
    EXPECT_EQ(p.indices, (std::vector<std::uint8_t>{1, 9, 3, 4, 5, 6, 15, 3}));
    ASSERT_EQ(p.table.size(), 16u);
    ASSERT_EQ(r.frames.table.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        const RGBColor e{file.palette[i][0], file.palette[i][1], file.palette[i][2]};
        EXPECT_EQ(p.table[i], e) << "entry " << i;
        EXPECT_EQ(r.frames.table[i], e) << "entry " << i;
    }
    for (std::uint8_t i = 0; i < 16; ++i) {
        // The cast makes a failure print a number; an 8-bit integer would be streamed as a
        // character.
        EXPECT_EQ(transparentIndex(p, i), i == 3) << int{i};
    }
}

// Each case holds something that no single palette index can express. Three mix two entries into a
// new colour. In the last, the background shows index 3 as a colour, while in an indexed picture
// that index would mean transparent.
TEST(AsepriteRead, IndexedSpriteThatNeedsBlendingComesOutTruecolour) {
    const auto palette = numberedPalette();
    struct Case {
        const char* name;
        std::uint8_t layerOpacity;
        std::uint8_t celOpacity;
        std::uint8_t entryAlpha;  // entry 9's alpha
        bool background;          // the lower layer is the background, and holds index 3
    };
    for (const Case& c : {Case{"layer opacity", 128, 255, 255, false}, Case{"cel opacity", 255, 100, 255, false},
                          Case{"entry alpha", 255, 255, 60, false}, Case{"background index", 255, 255, 255, true}}) {
        AseFile file;
        file.width = 2;
        file.height = 1;
        file.depth = kAseIndexed;
        file.transparentIndex = 3;
        file.palette = palette;
        file.palette[9][3] = c.entryAlpha;
        file.layers = {layerNamed("ground", kAseVisible | (c.background ? kAseBackground : 0)),
                       layerNamed("figure", kAseVisible, 0, c.layerOpacity)};
        file.frames.resize(1);
        // The figure covers the first pixel alone. Pixel 0 therefore tests the blend of entry 9
        // over entry 5, and pixel 1 tests what the lower layer's index 3 turns into.
        file.frames[0].cels = {celOf(0, 0, 0, 2, 1, {5, 3}), celOf(1, 0, 0, 1, 1, {9})};
        file.frames[0].cels[1].opacity = c.celOpacity;
        const Result r = decoded(encode(file));
        ASSERT_TRUE(r.read) << c.name << ": " << r.why;
        const Picture& p = r.frames.pictures[0];
        EXPECT_FALSE(p.indexed) << c.name;
        ASSERT_EQ(r.frames.table.size(), 16u) << c.name;  // still the sprite's palette
        // The two opacities multiply as fractions of 255. With a layer opacity of 128 the factor
        // is about 0.502, so red goes from entry 5's 81 towards entry 9's 145 and ends near 113.
        const double opacity = c.layerOpacity / 255.0 * (c.celOpacity / 255.0);
        Colour top = colour(paletteRgba(palette, 9));
        // The entry's alpha belongs to the colour and not to the opacity factor. The reference
        // blend multiplies the two, so leaving it out here would expect an opaque figure in the
        // entry alpha case.
        top.alpha = c.entryAlpha;
        expectNear(p, 0, over(colour(paletteRgba(palette, 5)), top, opacity), c.name);
        // The background layer shows index 3's colour; any other layer, nothing.
        expectNear(p, 1, c.background ? colour(paletteRgba(palette, 3)) : Colour{}, c.name);
    }
}

// The layers overlap so that each pixel tests another depth: red over blue at pixel 0,
// half-transparent green over that result at pixel 1, and green over nothing at pixel 2, where the
// sky's pixel is transparent.
TEST(AsepriteRead, LayersBlendWithTheirOpacityTimesTheCels) {
    const std::uint32_t blue = 0x0000FFFF, red = 0xFF0000FF, green = 0x00FF0080;
    struct Case {
        const char* name;
        std::uint32_t flags;  // of the header: 1 when the layers' opacity is valid
        double redOpacity;    // what the red layer's opacity comes to
    };
    // With the flag set, the sun's opacity is 0.4 times 0.784, about 0.314, and pixel 0 comes to
    // red 80 and blue 175. With it clear, the layer's 102 must be ignored and the cel's 200 alone
    // counts, giving red 200 and blue 55.
    for (const Case& c : {Case{"opacity valid", 1, 102 / 255.0 * (200 / 255.0)}, Case{"opacity not valid", 0, 200 / 255.0}}) {
        AseFile file;
        file.width = 3;
        file.height = 1;
        file.flags = c.flags;
        file.layers = {layerNamed("sky"), layerNamed("sun", kAseVisible, 0, 102), layerNamed("grass", kAseVisible, 0, 255)};
        file.frames.resize(1);
        file.frames[0].cels = {celOf(0, 0, 0, 3, 1, aseRgba({blue, blue, 0})), celOf(1, 0, 0, 2, 1, aseRgba({red, red})),
                               celOf(2, 1, 0, 2, 1, aseRgba({green, green}))};
        file.frames[0].cels[1].opacity = 200;
        const Result r = decoded(encode(file));
        ASSERT_TRUE(r.read) << c.name << ": " << r.why;
        const Picture& p = r.frames.pictures[0];
        const Colour sunOverSky = over(colour(blue), colour(red), c.redOpacity);
        expectNear(p, 0, sunOverSky, c.name);
        // The expected colour is built in real numbers from the unrounded result below it. The
        // reader may round between layers, and the tolerance of one step in expectNear leaves room
        // for that.
        expectNear(p, 1, over(sunOverSky, colour(green), 1), c.name);
        expectNear(p, 2, over(Colour{}, colour(green), 1), c.name);  // over nothing
    }
}

// Gives each image layer an opaque colour of its own, for example 0x112131FF for number 1, so that
// a layer drawn in another's place shows. The shift binds tighter than the OR that sets the alpha.
std::uint32_t layerColour(std::uint32_t i) { return (0x102030u + i * 0x010101u) << 8 | 0xFF; }

TEST(AsepriteRead, HiddenGroupsHideTheirLayersAndReferenceLayersAreSkipped) {
    // Bottom first: each layer paints the one pixel of its number.
    struct Layout {
        const char* name;
        std::vector<AseLayer> layers;
        // Its length is also the canvas width, so it must hold one entry for each image layer of
        // the layout. A reference layer counts as an image layer here, and a group does not.
        std::vector<bool> painted;  // for each image layer, in order
    };
    const std::vector<Layout> layouts = {
        {"a hidden group", {layerNamed("a"), groupNamed("g", 0), layerNamed("b", kAseVisible, 1), layerNamed("c")},
         {true, false, true}},
        {"a hidden layer in a seen group", {groupNamed("g"), layerNamed("a", 0, 1), layerNamed("b", kAseVisible, 1)},
         {false, true}},
        {"a seen group in a hidden one",
         {groupNamed("outer", 0), groupNamed("inner", kAseVisible, 1), layerNamed("a", kAseVisible, 2),
          layerNamed("b", kAseVisible, 1), layerNamed("c")},
         {false, false, true}},
        {"a reference layer", {layerNamed("a"), layerNamed("sketch", kAseVisible | kAseReference), layerNamed("c")},
         {true, false, true}},
    };
    for (const Layout& layout : layouts) {
        AseFile file;
        file.width = static_cast<std::uint16_t>(layout.painted.size());
        file.height = 1;
        file.layers = layout.layers;
        file.frames.resize(1);
        std::uint16_t image = 0;
        for (std::uint16_t i = 0; i < layout.layers.size(); ++i) {
            // Groups hold no pixels and get no cel, but they still use up a layer number. The cel
            // is given i, the number in the file, while its x position is image, the count without
            // groups: with a hidden group second, the cels sit on layers 0, 2 and 3 at x 0, 1 and
            // 2.
            if (layout.layers[i].type != kAseImageLayer) continue;
            file.frames[0].cels.push_back(celOf(i, static_cast<std::int16_t>(image), 0, 1, 1, aseRgba({layerColour(image)})));
            ++image;
        }
        const Result r = decoded(encode(file));
        ASSERT_TRUE(r.read) << layout.name << ": " << r.why;
        std::vector<std::uint32_t> expected;
        // A layer that must not be drawn leaves its pixel fully transparent, since no other layer
        // paints there.
        for (std::uint32_t i = 0; i < layout.painted.size(); ++i) expected.push_back(layout.painted[i] ? layerColour(i) : 0);
        expectPixels(r.frames.pictures[0], expected, layout.name);
    }
}

TEST(AsepriteRead, LinkedCelsShowTheCelTheyLinkTo) {
    AseFile file;
    file.width = 2;
    file.height = 2;
    file.layers = {layerNamed("body"), layerNamed("eyes")};
    file.frames.resize(4);
    const Bytes body = aseRgba({0x111111FF, 0x222222FF, 0x333333FF, 0x444444FF});
    file.frames[0].cels = {celOf(0, 0, 0, 2, 2, body), celOf(1, 1, 1, 1, 1, aseRgba({0xAA0000FF}))};
    file.frames[1].cels = {linkTo(0, 0), celOf(1, 0, 0, 1, 1, aseRgba({0x00BB00FF}))};
    // The body goes through frame 1 to frame 0. The eyes link straight to frame 0, past frame 1's
    // own cel, so they must return to the lower right in red and not stay at the upper left in
    // green.
    file.frames[2].cels = {linkTo(0, 1), linkTo(1, 0)};  // a link to a link
    // The eyes have no cel here. Nothing carries over from the frame before, so the body's fourth
    // pixel shows again.
    file.frames[3].cels = {linkTo(0, 2)};
    const Result r = decoded(encode(file));
    ASSERT_TRUE(r.read) << r.why;
    ASSERT_EQ(r.frames.pictures.size(), 4u);
    expectPixels(r.frames.pictures[0], {0x111111FF, 0x222222FF, 0x333333FF, 0xAA0000FF}, "frame 0");
    expectPixels(r.frames.pictures[1], {0x00BB00FF, 0x222222FF, 0x333333FF, 0x444444FF}, "frame 1");
    expectPixels(r.frames.pictures[2], {0x111111FF, 0x222222FF, 0x333333FF, 0xAA0000FF}, "frame 2");
    expectPixels(r.frames.pictures[3], {0x111111FF, 0x222222FF, 0x333333FF, 0x444444FF}, "frame 3");
}

TEST(AsepriteRead, CelsBeyondTheCanvasAreClipped) {
    // A 3 by 3 cel numbered 1 to 9 on a 4 by 3 canvas, at several places.
    std::vector<std::uint32_t> numbered;
    // The number goes into the red channel of an opaque pixel, so a failure shows which of the
    // cel's pixels landed there.
    for (std::uint32_t i = 1; i <= 9; ++i) numbered.push_back(i << 24 | 0xFF);
    struct Case {
        std::int16_t x, y;
    };
    // The places cut the cel at different edges and corners. At (-1, -2), for example, its pixels
    // 8 and 9 remain, at the left of the top row. Three places, (4, 0), (0, -3) and (-300, 200),
    // miss the canvas wholly; such a cel is not an error and leaves the frame transparent.
    for (const Case& c : {Case{0, 0}, Case{-1, -2}, Case{2, 1}, Case{-2, 2}, Case{4, 0}, Case{0, -3}, Case{-300, 200},
                          Case{3, -1}}) {
        const Result r = decoded(encode(rgbaSprite(4, 3, celOf(0, c.x, c.y, 3, 3, aseRgba(numbered)))));
        ASSERT_TRUE(r.read) << r.why;
        std::vector<std::uint32_t> expected;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Turns a canvas position into one inside the cel, which may be negative, hence
                // signed numbers. The bounds check has to come before the index is formed.
                const int cx = x - c.x, cy = y - c.y;
                const bool inside = cx >= 0 && cx < 3 && cy >= 0 && cy < 3;
                expected.push_back(inside ? numbered[std::size_t(cy * 3 + cx)] : 0);
            }
        }
        expectPixels(r.frames.pictures[0], expected, "cel at " + std::to_string(c.x) + "," + std::to_string(c.y));
    }
}

// A cel's place is its layer number plus its z-index, and equal sums are ordered by the z-index.
// With z-indices 2, 0, 0 the first layer comes to 2, ties with the third and wins by its larger
// z-index. With 0, 0, -2 the third falls to 0, below the first, which leaves the second on top.
TEST(AsepriteRead, ZIndexMovesACelAmongTheLayers) {
    // Three layers all painting pixel 0; the topmost drawn wins.
    struct Case {
        std::int16_t z[3];
        std::uint32_t shown;
    };
    const std::uint32_t colours[3] = {0x110000FF, 0x002200FF, 0x000033FF};
    for (const Case& c : {Case{{0, 0, 0}, colours[2]}, Case{{2, 0, 0}, colours[0]}, Case{{0, 0, -2}, colours[1]},
                          Case{{0, 1, 0}, colours[1]},  // 1 + 1 is 2's order, and the larger z-index goes on top
                          Case{{1, -1, 0}, colours[2]}}) {
        AseFile file;
        file.width = 1;
        file.height = 1;
        file.layers = {layerNamed("a"), layerNamed("b"), layerNamed("c")};
        file.frames.resize(1);
        for (std::uint16_t l = 0; l < 3; ++l) {
            file.frames[0].cels.push_back(celOf(l, 0, 0, 1, 1, aseRgba({colours[l]})));
            file.frames[0].cels.back().zIndex = c.z[l];
        }
        const Result r = decoded(encode(file));
        ASSERT_TRUE(r.read) << r.why;
        expectPixels(r.frames.pictures[0], {c.shown}, "z " + std::to_string(c.z[0]) + " " + std::to_string(c.z[1]) + " " +
                                                          std::to_string(c.z[2]));
    }
}

TEST(AsepriteRead, DurationsAndTagsOfEveryDirection) {
    AseFile file = rgbaSprite(1, 1, celOf(0, 0, 0, 1, 1, aseRgba({0x000000FF})));
    file.speed = 77;
    // Copies the one frame with its cel, so the six frames differ in duration alone and the tags
    // have enough frames to point at.
    file.frames.resize(6, file.frames[0]);
    // Includes both ends of the 16-bit range. The 0 is the one value that must not come back as it
    // stands.
    const std::uint16_t durations[6] = {10, 0, 65535, 1, 250, 100};
    for (std::size_t f = 0; f < 6; ++f) file.frames[f].duration = durations[f];
    file.tags = {AseTag{1, 4, 0, "walk"}, AseTag{0, 2, 1, "back"}, AseTag{2, 5, 2, "bounce"},
                 AseTag{1, 3, 3, "bounce back"}, AseTag{5, 5, 2, "still"}, AseTag{0, 0, 0, "\x1b]0;x\x07"}};
    const Result r = decoded(encode(file));
    ASSERT_TRUE(r.read) << r.why;
    EXPECT_EQ(r.frames.pictures.size(), 6u);
    // A frame that says 0 takes the header's speed, as the first files had it.
    EXPECT_EQ(r.frames.durations, (std::vector<std::uint16_t>{10, 77, 65535, 1, 250, 100}));
    ASSERT_EQ(r.frames.tags.size(), 6u);
    // A ping-pong tag plays each end once per round: frames 2 to 5 give 2 3 4 5 4 3, and the next
    // round starts with 2 again. Reversed, frames 1 to 3 start at the far end and give 3 2 1 2. A
    // tag of a single frame yields that frame once, whatever its direction.
    const std::vector<std::uint32_t> orders[6] = {{1, 2, 3, 4}, {2, 1, 0}, {2, 3, 4, 5, 4, 3}, {3, 2, 1, 2}, {5}, {0}};
    const TagDirection directions[6] = {TagDirection::Forward,  TagDirection::Reverse,         TagDirection::PingPong,
                                        TagDirection::PingPongReverse, TagDirection::PingPong, TagDirection::Forward};
    for (std::size_t t = 0; t < 6; ++t) {
        const FrameTag& tag = r.frames.tags[t];
        EXPECT_EQ(tag.name, file.tags[t].name);  // as the file has it; messages make it printable
        EXPECT_EQ(tag.from, file.tags[t].from) << tag.name;
        EXPECT_EQ(tag.to, file.tags[t].to) << tag.name;
        EXPECT_EQ(tag.direction, directions[t]) << tag.name;
        EXPECT_EQ(tagPlayOrder(tag), orders[t]) << tag.name;
    }
}

TEST(AsepriteRead, FramesEachTheirOwnCels) {
    // A walk of three frames: the figure moves right a pixel each frame.
    AseFile file;
    file.width = 4;
    file.height = 1;
    file.layers = {layerNamed("ground"), layerNamed("figure")};
    file.frames.resize(3);
    for (std::int16_t f = 0; f < 3; ++f) {
        file.frames[std::size_t(f)].cels = {celOf(0, 0, 0, 4, 1, aseRgba({0x00AA00FF, 0x00AA00FF, 0x00AA00FF, 0x00AA00FF})),
                                           celOf(1, f, 0, 1, 1, aseRgba({0xFF0000FF}))};
        // A different duration for each frame shows that durations stay lined up with their
        // pictures.
        file.frames[std::size_t(f)].duration = static_cast<std::uint16_t>(100 + f);
    }
    const Result r = decoded(encode(file));
    ASSERT_TRUE(r.read) << r.why;
    ASSERT_EQ(r.frames.pictures.size(), 3u);
    for (std::size_t f = 0; f < 3; ++f) {
        std::vector<std::uint32_t> expected(4, 0x00AA00FF);
        expected[f] = 0xFF0000FF;
        expectPixels(r.frames.pictures[f], expected, "frame " + std::to_string(f));
    }
    EXPECT_EQ(r.frames.durations, (std::vector<std::uint16_t>{100, 101, 102}));
}

TEST(AsepriteRead, OldPaletteChunksWhenThereIsNoNewOne) {
    const auto palette = numberedPalette(4);
    struct Case {
        const char* name;
        std::uint16_t type;
        bool alsoNew;  // a new palette chunk (of other colours) beside it
    };
    for (const Case& c : {Case{"0x0004", kAseOldPalette, false}, Case{"0x0011", kAseOldPalette6Bit, false},
                          Case{"0x0004 and a new one", kAseOldPalette, true}}) {
        AseFile file;
        file.width = 4;
        file.height = 1;
        file.depth = kAseIndexed;
        file.transparentIndex = 0;
        file.layers = {layerNamed("art")};
        file.frames.resize(1);
        file.frames[0].cels = {celOf(0, 0, 0, 4, 1, {0, 1, 2, 3})};
        // One packet after skipping an entry: entries 1 to 3.
        Bytes old = {1, 0, 1, 3};
        for (std::size_t i = 1; i < 4; ++i) {
            for (std::size_t ch = 0; ch < 3; ++ch) {
                // The 0x0011 chunk holds channels of 0 to 63, so the 8-bit value is divided by 4
                // to fit. The division drops the low two bits, and the expected value further down
                // starts from the same quotient.
                old.push_back(c.type == kAseOldPalette6Bit ? static_cast<std::uint8_t>(palette[i][ch] / 4) : palette[i][ch]);
            }
        }
        file.frames[0].before = {AseChunk{c.type, old}};
        if (c.alsoNew) file.palette = numberedPalette(8);
        const Result r = decoded(encode(file));
        ASSERT_TRUE(r.read) << c.name << ": " << r.why;
        const Picture& p = r.frames.pictures[0];
        ASSERT_TRUE(p.indexed) << c.name;
        EXPECT_EQ(p.indices, (std::vector<std::uint8_t>{0, 1, 2, 3})) << c.name;
        // The new chunk has to win although the old one stands before the other chunks of the
        // frame. A table of 8 entries can only come from the new one, as the old chunk reaches no
        // further than entry 3.
        if (c.alsoNew) {
            EXPECT_EQ(p.table.size(), 8u) << c.name;
            EXPECT_EQ(p.table[2], (RGBColor{file.palette[2][0], file.palette[2][1], file.palette[2][2]})) << c.name;
            continue;
        }
        ASSERT_EQ(p.table.size(), 4u) << c.name;
        // Entry 0 is skipped because the packet does not set it, though the table still counts it
        // among its 4 entries. For the others, a green of 193 is stored as 48 in six bits and
        // comes back as 48 * 255 / 63, which is 194 in whole numbers.
        for (std::size_t i = 1; i < 4; ++i) {
            for (std::size_t ch = 0; ch < 3; ++ch) {
                const std::uint8_t got = ch == 0 ? p.table[i].red : ch == 1 ? p.table[i].green : p.table[i].blue;
                // Six bits a channel, stretched back to 0-255.
                const int expected = c.type == kAseOldPalette6Bit ? (palette[i][ch] / 4) * 255 / 63 : palette[i][ch];
                EXPECT_EQ(int{got}, expected) << c.name << ", entry " << i << " channel " << ch;
            }
        }
    }
}

TEST(AsepriteRead, ChunksItDoesNotDrawAreSkippedAndEitherChunkCountServes) {
    AseFile file = rgbaSprite(1, 1, celOf(0, 0, 0, 1, 1, aseRgba({0x123456FF})));
    // A colour profile, user data, a slice, a cel extra, and a type no one uses.
    file.frames[0].before = {AseChunk{kAseColourProfileChunk, Bytes(22, 0)}, AseChunk{0x7777, {1, 2, 3}}};
    file.frames[0].after = {AseChunk{kAseCelExtraChunk, Bytes(36, 0)}, AseChunk{kAseUserDataChunk, {0, 0, 0, 0}},
                            AseChunk{kAseSliceChunk, Bytes(20, 0xEE)}};
    // A layer that is hidden may use any blend mode: it is never drawn.
    file.layers.push_back(layerNamed("shadow", 0));
    // The same mode on a visible layer is refused, as the refusals below show, so this file is
    // read only if visibility is looked at before the blend mode.
    file.layers.back().blendMode = 1;
    const Bytes bytes = encode(file);
    const std::size_t frame = 128;
    struct Case {
        const char* name;
        std::uint16_t oldCount;
        std::uint32_t newCount;
    };
    // A frame's header holds the old 16-bit chunk count at byte 6 and the newer 32-bit one at byte
    // 12. The new count stands unless it is 0, in which case the old one is used; an old count of
    // 0xFFFF must not make the reader look for that many chunks.
    const std::uint32_t chunks = getU32(bytes, frame + 12);
    for (const Case& c : {Case{"both", static_cast<std::uint16_t>(chunks), chunks}, Case{"the old one", static_cast<std::uint16_t>(chunks), 0},
                          Case{"the new one past 0xFFFF", 0xFFFF, chunks}}) {
        Bytes file2 = bytes;
        putU16(file2, frame + 6, c.oldCount);
        putU32(file2, frame + 12, c.newCount);
        const Result r = decoded(file2);
        ASSERT_TRUE(r.read) << c.name << ": " << r.why;
        expectPixels(r.frames.pictures[0], {0x123456FF}, c.name);
    }
}

// ---------------------------------------------------------------------------
// Refused by name

struct Refusal {
    const char* name;
    AseFile file;
    // The whole phrase, compared exactly. It starts with a verb because the tool puts the file's
    // name in front of it.
    std::string why;
};

// The base that many cases below bend in one place. Both frames show a red pixel at the upper left
// from "body" and a green one at the lower right from "shadow". Frame 0 holds four chunks, two
// layers and two cels, and the size tests quote that number.
AseFile twoLayers() {
    AseFile file;
    file.width = 2;
    file.height = 2;
    file.layers = {layerNamed("body"), layerNamed("shadow")};
    file.frames.resize(2);
    for (AseFrame& frame : file.frames) {
        frame.cels = {celOf(0, 0, 0, 1, 1, aseRgba({0xFF0000FF})), celOf(1, 1, 1, 1, 1, aseRgba({0x00FF00FF}))};
    }
    return file;
}

std::vector<Refusal> refusals() {
    std::vector<Refusal> cases;
    // The file is taken by value, so each case keeps a copy as it was at that moment. That lets f
    // be changed step by step between calls; a change stays in f until it is built anew or set
    // back.
    auto add = [&](const char* name, AseFile file, std::string why) { cases.push_back({name, std::move(file), std::move(why)}); };
    AseFile f;

    f = twoLayers();
    f.layers[1].blendMode = 1;
    add("multiply", f, "uses the blend mode Multiply on the layer \"shadow\"; pelgen-palette composites the Normal mode only");
    f.layers[1].blendMode = 18;
    add("divide", f, "uses the blend mode Divide on the layer \"shadow\"; pelgen-palette composites the Normal mode only");
    f.layers[1].blendMode = 19;
    add("unknown blend", f, "uses an unknown blend mode (19) on the layer \"shadow\"");
    f = twoLayers();
    f.layers.insert(f.layers.begin(), groupNamed("all"));
    f.layers[1].childLevel = f.layers[2].childLevel = 1;
    for (AseFrame& frame : f.frames) {
        // The group now has number 0 and the two layers have moved up by one. Without this step
        // the cels of "body" would lie on the group, and the file would be wrong in a second way.
        for (AseCel& cel : frame.cels) ++cel.layer;
    }
    f.layers[0].blendMode = 2;
    add("group blend", f, "uses the blend mode Screen on the group \"all\"; pelgen-palette composites the Normal mode only");
    f.layers[0].blendMode = 0;
    f.layers[0].opacity = 128;
    add("group opacity", f, "has the group \"all\" at an opacity of 128 of 255; pelgen-palette composites groups fully opaque only");
    f.frames[1].cels.push_back(celOf(0, 0, 0, 1, 1, aseRgba({0})));
    // The opacity left from the case before is set back, so that the cel on the group is the one
    // thing wrong with the file.
    f.layers[0].opacity = 255;
    add("cel on a group", f, "has a cel in frame 1 on the group \"all\", which holds layers, not pixels");

    f = twoLayers();
    f.layers[1].type = kAseTilemapLayer;
    add("tilemap layer", f, "has the tilemap layer \"shadow\"; pelgen-palette reads no tilemaps");
    f.layers[1].type = 3;
    add("unknown layer type", f, "has the layer \"shadow\" of an unknown type (3)");
    f = twoLayers();
    f.frames[1].cels[1] = celOf(1, 0, 0, 1, 1, aseRgba({0, 0, 0, 0}), AseCelKind::Tilemap);
    add("tilemap cel", f, "has a tilemap cel in frame 1 on the layer \"shadow\"; pelgen-palette reads no tilemaps");
    f.frames[1].cels[1].kind = static_cast<AseCelKind>(9);
    add("unknown cel type", f, "has a cel of an unknown type (9) in frame 1 on the layer \"shadow\"");
    f = twoLayers();
    // The layer before it is "body", an image layer of level 0. A level of 1 needs a group above
    // it, and not just any layer.
    f.layers[1].childLevel = 1;
    add("nesting", f, "has the layer \"shadow\" at child level 1 under no group of level 0");

    f = twoLayers();
    // Layers are numbered from 0, so 2 is the first number past the end of two layers.
    f.frames[1].cels[0].layer = 2;
    add("no such layer", f, "has a cel in frame 1 on layer 2, and it has 2 layers");
    f = twoLayers();
    f.frames[1].cels[1].layer = 0;
    add("two cels on a layer", f, "has two cels in frame 1 on the layer \"body\"");
    f = twoLayers();
    // Links may only point to an earlier frame. That is also what makes a chain of links certain
    // to end.
    f.frames[0].cels[1] = linkTo(1, 1);
    add("link ahead", f, "has a linked cel in frame 0 on the layer \"shadow\" that links to frame 1, not an earlier frame");
    f = twoLayers();
    f.frames[0].cels.pop_back();
    f.frames[1].cels[1] = linkTo(1, 0);
    add("link to nothing", f, "has a linked cel in frame 1 on the layer \"shadow\" that links to frame 0, which has no cel on that layer");
    f = twoLayers();
    // The escape byte in the name must appear as a question mark in the phrase, so that a message
    // never sends control bytes to a terminal. The byte 0x9B in the tag name further down gets the
    // same treatment.
    f.layers[0].name = "a\x1b[2Jb";
    f.frames[1].cels[0].kind = AseCelKind::Raw;
    // Leaves three of the pixel's four bytes. The cel is raw, so the shortage is found without
    // zlib.
    f.frames[1].cels[0].pixels.pop_back();
    add("raw cel short", f, "has a cel in frame 1 on the layer \"a?[2Jb\" whose pixels end early");

    f = twoLayers();
    f.tags = {AseTag{1, 0, 0, "run"}};
    add("tag backwards", f, "has the tag \"run\" from frame 1 back to frame 0");
    f.tags = {AseTag{0, 2, 0, "run\x9b"}};
    add("tag past the end", f, "has the tag \"run?\" up to frame 2, and it has 2 frames (0 to 1)");
    f.tags = {AseTag{0, 1, 4, "run"}};
    add("tag direction", f, "has the tag \"run\" of an unknown direction (4)");

    f = twoLayers();
    f.frames.clear();
    add("no frames", f, "has no frames");
    f = twoLayers();
    f.frames.resize(4097, f.frames[0]);
    add("frames", f, "has 4097 frames, more than the 4096 pelgen-palette takes");
    f = twoLayers();
    f.width = 0;
    add("no width", f, "is 0 by 2 pixels: a frame has one pixel at least");
    f = twoLayers();
    f.height = 0;
    add("no height", f, "is 2 by 0 pixels: a frame has one pixel at least");
    f = twoLayers();
    // At 2048 rows, two frames would come to exactly the 16777216 pixels allowed. One row more
    // exceeds that, though either frame alone would fit: the limit is on the product.
    f.width = 4096;
    f.height = 2049;
    f.frames.resize(2);
    add("canvas times frames", f,
        "claims 4096 by 2049 pixels in 2 frames (16785408 pixels); pelgen-palette reads at most 16777216 in all");
    f = twoLayers();
    f.depth = 24;
    add("depth", f, "has a colour depth of 24 bits per pixel; an Aseprite file has 8 (indexed), 16 (greyscale) or 32 (RGBA)");
    f = twoLayers();
    f.depth = kAseIndexed;
    add("indexed without palette", f, "is an indexed sprite without a palette");

    // Sizes claimed, refused before a byte is inflated: these streams are one byte.
    if (!asepriteCompressedSupported()) return cases;
    // The cel has 16781312 pixels, one column of 4096 above the limit, and still covers the 1 by 1
    // canvas. In a build without zlib these cases are left out, since compressed cels are refused
    // there for another reason.
    f = rgbaSprite(1, 1, celOf(0, -4000, 0, 4097, 4096, {}));
    f.frames[0].cels[0].stream = Bytes{0};
    add("cel too large", f, "has a cel of 4097 by 4096 pixels on the layer \"art\"; pelgen-palette reads at most 16777216 a cel");
    f = rgbaSprite(1, 1, celOf(0, 0, 0, 4096, 4096, {}));
    f.frames[0].cels[0].stream = Bytes{0};
    // Each cel is exactly at the limit for one cel. Eight of them would come to 134217728, the
    // limit for all; the ninth frame takes the sum to 150994944.
    f.frames.resize(9, f.frames[0]);
    add("cels too many", f, "has cels of 150994944 pixels in all to draw; pelgen-palette draws at most 134217728");
    return cases;
}

TEST(AsepriteRefused, WhatItDoesNotDrawByName) {
    for (const Refusal& c : refusals()) {
        const Result r = decoded(encode(c.file));
        EXPECT_FALSE(r.read) << c.name;
        EXPECT_EQ(r.why, c.why) << c.name;
        // A refused file must leave no pictures behind, not even the frames that could have been
        // drawn.
        EXPECT_TRUE(r.frames.pictures.empty()) << c.name;
    }
}

TEST(AsepriteRefused, CompressedPixelsThatAreNotTheCelsSize) {
    if (!asepriteCompressedSupported()) GTEST_SKIP() << "built without zlib";
    const Bytes four = aseRgba({1, 2, 3, 4});
    struct Case {
        const char* name;
        Bytes stream;
        std::string why;
    };
    // The first block's type made the reserved one.
    Bytes damaged = zlibStream(four);
    // Byte 2 is the first after the two-byte zlib header. Its lowest bit marks the last block and
    // the next two give the block's type; setting both makes type 3, which deflate reserves.
    damaged[2] |= 0x06;
    Bytes cut = zlibStream(four);
    // The four bytes dropped are the Adler-32 at the end. All the pixels can still be inflated,
    // yet the stream counts as damaged because it never reaches its end.
    cut.resize(cut.size() - 4);  // no checksum
    Bytes badCheck = zlibStream(four);
    badCheck.back() ^= 1;
    Bytes more = four;
    // A single byte past the 16 expected, not a whole pixel, so a check that counted in whole
    // pixels would miss it.
    more.push_back(5);
    Bytes withTail = zlibStream(four);
    // Bytes after the end of a complete stream are not part of it. They are ignored, which is why
    // this case expects an empty phrase and a file that is read.
    withTail.insert(withTail.end(), {9, 9, 9});
    const std::string where = "has a cel in frame 0 on the layer \"art\" whose compressed pixels ";
    for (const Case& c : {Case{"less", zlibStream(aseRgba({1, 2, 3})), where + "hold less than its 2 by 2 pixels"},
                          Case{"more", zlibStream(aseRgba({1, 2, 3, 4, 5})), where + "hold more than its 2 by 2 pixels"},
                          Case{"a byte more", zlibStream(more), where + "hold more than its 2 by 2 pixels"},
                          Case{"none", Bytes{}, where + "hold less than its 2 by 2 pixels"},
                          Case{"cut", cut, where + "are damaged"},
                          Case{"damaged", damaged, where + "are damaged"},
                          Case{"checksum", badCheck, where + "are damaged"},
                          Case{"not zlib", Bytes{1, 2, 3, 4, 5, 6, 7, 8}, where + "are damaged"},
                          Case{"bytes after it", withTail, ""}}) {
        AseCel cel = celOf(0, 0, 0, 2, 2, four);
        cel.stream = c.stream;
        const Result r = decoded(encode(rgbaSprite(2, 2, cel)));
        // An empty phrase marks the case that must be read. This and the comparison below hold
        // both halves of the outcome together.
        EXPECT_EQ(r.read, c.why.empty()) << c.name << ": " << r.why;
        EXPECT_EQ(r.why, c.why) << c.name;
    }
}

#ifdef PELGEN_TEST_HAVE_ZLIB
// A stream of `size` zero bytes, made a megabyte at a time.
Bytes zerosStream(std::size_t size) {
    // Zeroing the structure leaves the allocator pointers null, which tells zlib to use its own.
    z_stream s{};
    EXPECT_EQ(deflateInit(&s, 9), Z_OK);
    const Bytes block(1 << 20, 0);
    Bytes out;
    std::uint8_t buffer[1 << 16];
    // Counts in whole blocks, so a size that is not a multiple of a megabyte would be rounded up.
    // The same block is fed each time, which keeps the memory needed small however large the
    // stream inflates.
    for (std::size_t done = 0; done < size; done += block.size()) {
        s.next_in = const_cast<Bytef*>(block.data());
        s.avail_in = static_cast<uInt>(block.size());
        // The last block has to carry Z_FINISH, or the stream would lack its final block and
        // checksum and be refused as damaged rather than as too large.
        const int flush = done + block.size() >= size ? Z_FINISH : Z_NO_FLUSH;
        // A buffer filled to its end may mean more output is waiting, so deflate is called again
        // until it leaves room. At that point the block's input has been used up and the next one
        // can be set.
        do {
            s.next_out = buffer;
            s.avail_out = sizeof buffer;
            deflate(&s, flush);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - s.avail_out));
        } while (s.avail_out == 0);
    }
    deflateEnd(&s);
    return out;
}

TEST(AsepriteRefused, ZlibBombIsRefusedAtTheCelsSize) {
    // A 64 by 64 cel (16 KB of pixels) whose 300 KB stream inflates to 300 MB.
    AseCel cel = celOf(0, 0, 0, 64, 64, {});
    cel.stream = zerosStream(std::size_t{300} << 20);
    // Checks the premise: the file must be small while its content is not. The stream inflates to
    // 314572800 bytes, 19200 times the 16384 the cel has room for.
    ASSERT_LT(cel.stream->size(), std::size_t{400} << 10);
    const Result r = decoded(encode(rgbaSprite(64, 64, cel)));
    EXPECT_FALSE(r.read);
    // The same phrase as for a stream one byte too long. It tells that the excess was noticed, not
    // how much more was to come.
    EXPECT_EQ(r.why, "has a cel in frame 0 on the layer \"art\" whose compressed pixels hold more than its 64 by 64 pixels");
}
#endif

TEST(AsepriteRead, CompressedCelsAreWhatTheBuildSays) {
    AseFile file = rgbaSprite(1, 1, celOf(0, 0, 0, 1, 1, aseRgba({0x0A0B0CFF}), AseCelKind::Compressed));
    const Result r = decoded(encode(file));
#ifdef PELGEN_TEST_HAVE_ZLIB
    EXPECT_TRUE(asepriteCompressedSupported());
    // The reader must report the version of the zlib this test runs with, asked for at run time
    // and not taken from a header.
    EXPECT_STREQ(zlibLibraryVersion(), zlibVersion());
    EXPECT_TRUE(r.read) << r.why;
#else
    // The macro speaks of the test's own build, so the reader may still have zlib when the test
    // does not. In that case nothing is claimed about the compressed file.
    if (!asepriteCompressedSupported()) {
        EXPECT_STREQ(zlibLibraryVersion(), "");
        EXPECT_EQ(r.why, "has compressed cels, which this build of pelgen-palette does not read (it was built without zlib)");
    }
#endif
    // Raw cels need no zlib.
    file.frames[0].cels[0].kind = AseCelKind::Raw;
    const Result raw = decoded(encode(file));
    ASSERT_TRUE(raw.read) << raw.why;
    expectPixels(raw.frames.pictures[0], {0x0A0B0CFF}, "raw");
}

// ---------------------------------------------------------------------------
// Hostile files

// Sprites with every kind of chunk this reader reads.
std::vector<AseFile> everyChunk() {
    std::vector<AseFile> files;
    AseFile rgba = twoLayers();
    rgba.layers.insert(rgba.layers.begin(), groupNamed("group"));
    rgba.layers[1].childLevel = rgba.layers[2].childLevel = 1;
    for (AseFrame& frame : rgba.frames) {
        for (AseCel& cel : frame.cels) ++cel.layer;
    }
    // Layer 1 is "body" once the group is in front. Together with the raw cel set next, this file
    // holds compressed cels (where the build has zlib), a linked one and a raw one.
    rgba.frames[1].cels[0] = linkTo(1, 0);
    rgba.frames[1].cels[1].kind = AseCelKind::Raw;
    rgba.tags = {AseTag{0, 1, 2, "loop"}, AseTag{1, 1, 0, "end"}};
    rgba.layers.push_back(layerNamed("tiles", 0));  // hidden, so never drawn, but read
    rgba.layers.back().type = kAseTilemapLayer;
    files.push_back(rgba);
    AseFile indexed = twoLayers();
    indexed.depth = kAseIndexed;
    indexed.palette = numberedPalette(5);
    indexed.frames[0].cels = {celOf(0, 0, 0, 2, 1, {1, 2}), celOf(1, 0, 1, 2, 1, {3, 4}, AseCelKind::Raw)};
    indexed.frames[1].cels = {linkTo(0, 0)};
    files.push_back(indexed);
    AseFile old = indexed;
    old.oldPalette = true;
    files.push_back(old);
    AseFile old11 = indexed;
    // With no new palette, the old chunk is the only one and sets two entries. The cels use
    // indices up to 4, and the file must still be read: an index past the palette is no ground for
    // refusal.
    old11.palette.clear();
    old11.frames[0].before = {AseChunk{kAseOldPalette6Bit, {1, 0, 0, 2, 1, 2, 3, 4, 5, 6}}};
    files.push_back(old11);
    AseFile grey = twoLayers();
    grey.depth = kAseGreyscale;
    grey.frames[0].cels = {celOf(0, 0, 0, 1, 1, aseGrey({0x80FF}), AseCelKind::Raw), celOf(1, 1, 0, 1, 1, aseGrey({0x40FF}))};
    grey.frames[1].cels = {linkTo(1, 0)};
    files.push_back(grey);
    return files;
}

// Names the chunk types whose content the reader parses. Others are skipped by their size alone,
// so a shorter one would still be read and must not be counted as a cut that has to fail.
bool drawnHere(std::uint16_t type) {
    return type == kAseLayerChunk || type == kAseCelChunk || type == kAsePaletteChunk || type == kAseOldPalette ||
           type == kAseOldPalette6Bit || type == kAseTagsChunk;
}

TEST(AsepriteHostile, EveryChunkCutAtEveryByte) {
    std::size_t cuts = 0;
    for (const AseFile& file : everyChunk()) {
        std::vector<AseSpan> spans;
        const Bytes whole = encode(file, &spans);
        // The whole file has to be read first; otherwise a refusal of the cut file would prove
        // nothing about the cut.
        const Result r = decoded(whole);
        ASSERT_TRUE(r.read) << r.why;
        for (const AseSpan& span : spans) {
            if (!drawnHere(span.type)) continue;
            // A span's size includes the chunk's 6-byte header, while keep counts the bytes after
            // it. The loop runs from no content at all to one byte short of the full content.
            for (std::size_t keep = 0; keep < span.size - 6; ++keep) {
                const Result cut = decoded(withChunkCut(whole, span, keep));
                ++cuts;
                ASSERT_FALSE(cut.read) << "chunk 0x" << std::hex << span.type << std::dec << " of frame " << span.frame
                                       << " cut to " << keep << " bytes";
                // Every phrase names the frame the chunk is in, or the layer or tag cut.
                EXPECT_NE(cut.why.find("frame " + std::to_string(span.frame)), std::string::npos)
                    << "chunk 0x" << std::hex << span.type << std::dec << " cut to " << keep << ": " << cut.why;
                EXPECT_TRUE(cut.frames.pictures.empty());
            }
        }
    }
    // Guards against an empty run: if the spans came back empty or the filter let nothing through,
    // the loops above would pass without testing anything.
    EXPECT_GT(cuts, 400u);
}

TEST(AsepriteHostile, CutAtEveryByte) {
    for (const AseFile& file : everyChunk()) {
        const Bytes whole = encode(file);
        for (std::size_t size = 0; size < whole.size(); ++size) {
            Frames frames;
            std::string why;
            // Straight into the reader: a cut before the magic number is no
            // Aseprite file to decodeFrames. Past the header the file's size
            // is made the cut's, so that the frames and chunks run past it.
            Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            if (size >= 128) putU32(cut, 0, static_cast<std::uint32_t>(size));
            ASSERT_FALSE(decodeAseprite(cut.data(), cut.size(), frames, why)) << size;
            EXPECT_TRUE(frames.pictures.empty()) << size;
            // Below 128 bytes the header itself is incomplete, and the phrase gives the exact
            // size. From 128 on, the header is whole and the refusal must name a frame; at exactly
            // 128 not one frame byte is there.
            if (size < 128) {
                EXPECT_EQ(why, "is cut short: an Aseprite file's header is 128 bytes, and it has " + std::to_string(size));
            } else {
                EXPECT_NE(why.find("frame "), std::string::npos) << size << ": " << why;
            }
        }
    }
}

TEST(AsepriteHostile, SizesThatRunPastTheirContainer) {
    std::vector<AseSpan> spans;
    const Bytes whole = encode(twoLayers(), &spans);
    const std::size_t frame0 = 128;
    // A frame starts with its own size in bytes, so the next one lies that far from its start.
    const std::size_t frame1 = frame0 + getU32(whole, frame0);
    const std::size_t chunk = spans[0].start;  // frame 0's first chunk
    const auto frame0Bytes = getU32(whole, frame0);
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
        bool word;
        std::string why;
    };
    const std::string wholeSize = std::to_string(whole.size());
    const std::string left1 = std::to_string(whole.size() - frame1);
    // What is left of the frame counts from the chunk's start, the chunk's own header included. A
    // chunk claiming the size of the whole frame is therefore too long, as the frame's header and
    // nothing else stands before it.
    const std::string chunkLeft = std::to_string(frame0Bytes - (chunk - frame0));
    // Sizes just past the limit test the exact boundary. The value 0xFFFFFFFF tests that the
    // comparison does not wrap: added to an offset in 32 bits, it would come out small and seem to
    // fit.
    const std::vector<Case> cases = {
        {"file size short of the header", 0, 127, false, "says it has 127 bytes, fewer than its 128-byte header"},
        {"file size past the end", 0, std::uint32_t(whole.size() + 1), false,
         "is cut short: its header says it has " + std::to_string(whole.size() + 1) + " bytes, and it has " + wholeSize},
        {"frame short of its header", frame1, 15, false, "has frame 1 of 15 bytes, fewer than its 16-byte header"},
        {"frame past the end", frame1, std::uint32_t(whole.size() - frame1 + 1), false,
         "is cut short: frame 1 says it has " + std::to_string(whole.size() - frame1 + 1) + " bytes, and " + left1 +
             " are left"},
        {"frame size huge", frame1, 0xFFFFFFFF, false,
         "is cut short: frame 1 says it has 4294967295 bytes, and " + left1 + " are left"},
        {"frame magic", frame1 + 4, 0xF1FB, true, "has no frame's magic number (0xF1FA) at the start of frame 1"},
        {"chunk short of its header", chunk, 5, false, "has a chunk in frame 0 of 5 bytes, fewer than a chunk's 6-byte header"},
        {"chunk past its frame", chunk, frame0Bytes, false,
         "has a chunk in frame 0 of " + std::to_string(frame0Bytes) + " bytes that runs past the end of the frame (" +
             chunkLeft + " are left)"},
        {"chunk huge", chunk, 0xFFFFFFFF, false,
         "has a chunk in frame 0 of 4294967295 bytes that runs past the end of the frame (" + chunkLeft + " are left)"},
        {"more chunks than the frame holds", frame0 + 12, 5, false, "says frame 0 has 5 chunks, and its bytes end after 4"},
        {"the old count too", frame0 + 6, 0xFFFF, true, ""},  // the new count stands
    };
    for (const Case& c : cases) {
        Bytes bent = whole;
        // Fields of 16 bits must be written as such. A 32-bit write at the frame's magic number
        // would also overwrite the old chunk count behind it.
        if (c.word) {
            putU16(bent, c.offset, static_cast<std::uint16_t>(c.value));
        } else {
            putU32(bent, c.offset, c.value);
        }
        const Result r = decoded(bent);
        EXPECT_EQ(r.read, c.why.empty()) << c.name;
        EXPECT_EQ(r.why, c.why) << c.name;
    }
    // Frame 0 with its new count 0 and the old one too many.
    Bytes bent = whole;
    // A new count of 0 hands the decision to the old one. The case above it in the table shows
    // that the old count is ignored while the new one stands; here its 9 is taken at its word and
    // found to be too many.
    putU32(bent, frame0 + 12, 0);
    putU16(bent, frame0 + 6, 9);
    EXPECT_EQ(decoded(bent).why, "says frame 0 has 9 chunks, and its bytes end after 4");
}

TEST(AsepriteHostile, PaletteChunksThatSayTooMuch) {
    AseFile file;
    file.width = 1;
    file.height = 1;
    file.depth = kAseIndexed;
    file.layers = {layerNamed("art")};
    file.frames.resize(1);
    file.frames[0].cels = {celOf(0, 0, 0, 1, 1, {1})};
    // Builds a new palette chunk whose claims and content can disagree. The header is 20 bytes:
    // size, first and last entry, then 8 bytes left at 0. Each entry takes 6 bytes, two of flags
    // and four of colour, and entries says how many are really there.
    auto palette = [](std::uint32_t size, std::uint32_t first, std::uint32_t last, std::size_t entries) {
        Bytes data(20, 0);
        putU32(data, 0, size);
        putU32(data, 4, first);
        putU32(data, 8, last);
        for (std::size_t i = 0; i < entries; ++i) data.insert(data.end(), {0, 0, 9, 9, 9, 255});
        return data;
    };
    // Entries with a name (flag 1): "sky", "sea".
    Bytes named = palette(2, 0, 1, 0);
    // Each entry here is its flags, four colour bytes, a 16-bit length of 3 and the letters. The
    // names have to be stepped over for the second entry to be found at the right place.
    named.insert(named.end(), {1, 0, 90, 150, 250, 255, 3, 0, 's', 'k', 'y', 1, 0, 0, 50, 200, 255, 3, 0, 's', 'e', 'a'});
    struct Case {
        const char* name;
        Bytes chunk;
        std::uint16_t type;
        std::string why;
    };
    // With last at 0xFFFFFFFE the chunk claims over four billion entries and holds two, so the
    // refusal has to come from the bytes running out. A huge size alone is accepted when the
    // entries set are there. In the old chunk, skipping 250 and setting 10 would reach entry 259.
    for (const Case& c : {
             Case{"first after last", palette(4, 2, 1, 0), kAsePaletteChunk,
                  "has a palette chunk in frame 0 that sets entries 2 to 1 of a palette of 4"},
             Case{"last beyond the size", palette(4, 0, 4, 5), kAsePaletteChunk,
                  "has a palette chunk in frame 0 that sets entries 0 to 4 of a palette of 4"},
             Case{"billions of entries", palette(0xFFFFFFFF, 0, 0xFFFFFFFE, 2), kAsePaletteChunk,
                  "has a palette chunk in frame 0 that ends early"},
             Case{"a huge palette of two entries set", palette(0xFFFFFFFF, 0, 1, 2), kAsePaletteChunk, ""},
             Case{"named entries", named, kAsePaletteChunk, ""},
             Case{"a name cut short", Bytes(named.begin(), named.end() - 1), kAsePaletteChunk,
                  "has a palette chunk in frame 0 that ends early"},
             Case{"old past 255", Bytes{1, 0, 250, 10}, kAseOldPalette,
                  "has an old palette chunk in frame 0 that sets entries past 255"},
         }) {
        AseFile f = file;
        // The sprite has no other palette, so the chunk under test decides alone whether this
        // indexed file can be read.
        f.frames[0].before = {AseChunk{c.type, c.chunk}};
        const Result r = decoded(encode(f));
        EXPECT_EQ(r.read, c.why.empty()) << c.name << ": " << r.why;
        EXPECT_EQ(r.why, c.why) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Through the built pelgen-palette (the Windows build too, under wine)

TEST(AsepriteTool, ShowReadsEveryFrameOfCompressedCels) {
    AseFile file = twoLayers();
    // Frame 1 gets a colour and a duration of its own, so output that repeated frame 0 would not
    // match.
    file.frames[1].cels[0].pixels = aseRgba({0x123456FF});
    file.frames[1].duration = 250;
    TempDir dir;
    writeFile(dir.file("hero.aseprite"), encode(file));
    const RunResult r = runPaletteTool({"show", "hero.aseprite"}, {dir.path()});
    // The error output is compared first because it says the most when the run fails. The listing
    // follows the canvas: of the 2 by 2 pixels the two cels paint one each, and two stay
    // transparent.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "hero.aseprite frame 0 (100 ms):\n#FF0000  1 pixel\n#00FF00  1 pixel\ntransparent  2 pixels\n"
              "hero.aseprite frame 1 (250 ms):\n#123456  1 pixel\n#00FF00  1 pixel\ntransparent  2 pixels\n");
}

TEST(AsepriteTool, ARefusalFollowsTheFilesName) {
    AseFile file = twoLayers();
    file.layers[1].blendMode = 1;
    TempDir dir;
    writeFile(dir.file("hero.aseprite"), encode(file));
    const RunResult r = runPaletteTool({"show", "hero.aseprite"}, {dir.path()});
    EXPECT_EQ(r.out, "");
    // The tool writes its own name, the file's name, and then the reader's phrase unchanged. This
    // is where the wording of the phrases has to form a sentence.
    EXPECT_EQ(r.err,
              "pelgen-palette: hero.aseprite uses the blend mode Multiply on the layer \"shadow\"; pelgen-palette "
              "composites the Normal mode only\n");
    // A refusal also has to show in the exit status, for scripts that do not read the message.
    EXPECT_EQ(r.status, 1);
}

}  // namespace
