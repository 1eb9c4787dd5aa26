// SPDX-License-Identifier: MIT
// The commands' findings on pictures made in memory, where the counts and
// the order of the colours can be set up exactly: an indexed picture's
// colours are taken an index at a time and its pixels counted only for the
// texts, so every count must still cover every pixel, and the colours come
// in the order their first pixels do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "palette/commands.h"
#include "palette/palettefile.h"
#include "picture/picture.h"

namespace {

RGBColor grey(std::uint8_t level) { return RGBColor{level, level, level}; }

// An indexed picture of `bits` bits per pixel, one row of these indices.
Picture indexedRow(unsigned bits, const std::vector<RGBColor>& table, const std::vector<std::uint8_t>& indices) {
    Picture picture;
    picture.width = static_cast<std::uint32_t>(indices.size());
    picture.height = 1;
    picture.indexed = true;
    picture.table = table;
    picture.indices = indices;
    picture.format = "BMP";
    picture.bitsPerPixel = bits;
    return picture;
}

Palette paletteOf(const std::vector<RGBColor>& colors) {
    Palette palette{};
    for (const RGBColor& c : colors) palette.colors[palette.count++] = c;
    return palette;
}

std::vector<RGBColor> sixteenGreys() {
    std::vector<RGBColor> greys;
    for (unsigned i = 0; i < 16; ++i) greys.push_back(grey(static_cast<std::uint8_t>(i * 17)));
    return greys;
}

TEST(PaletteCommands, EveryPixelIsCountedAfterEveryIndexHasTurnedUp) {
    // All 16 indices in the first 16 pixels, then 24 more of index 15.
    std::vector<std::uint8_t> indices;
    for (std::uint8_t i = 0; i < 16; ++i) indices.push_back(i);
    indices.insert(indices.end(), 24, 15);
    const Picture picture = indexedRow(4, sixteenGreys(), indices);
    std::vector<RGBColor> other = sixteenGreys();
    other[15] = grey(0xFE);
    EXPECT_EQ(checkPicture("pic", picture, "pal", paletteOf(other)),
              "pic: index 15 is #FFFFFF in the picture but #FEFEFE in pal (25 pixels)\n");
    EXPECT_EQ(checkPicture("pic", picture, "pal", paletteOf(sixteenGreys())), "");
    std::string shown;
    for (unsigned i = 0; i < 15; ++i) {
        const std::string index = (i < 10 ? " " : "") + std::to_string(i);
        shown += index + "  " + hexColor(grey(static_cast<std::uint8_t>(i * 17))) + "  1 pixel\n";
    }
    EXPECT_EQ(showPicture(picture, false), shown + "15  #FFFFFF  25 pixels\n");
}

TEST(PaletteCommands, AnIndexFirstUsedByTheLastPixelIsFound) {
    // 8 bits per pixel: sixteen indices turn up at once, but only a full
    // pass sees index 200 in the last pixel.
    std::vector<std::uint8_t> indices;
    for (std::uint8_t i = 0; i < 16; ++i) indices.push_back(i);
    indices.insert(indices.end(), 14, 0);
    indices.push_back(200);
    const Picture picture = indexedRow(8, sixteenGreys(), indices);
    const Palette palette = paletteOf(sixteenGreys());
    EXPECT_EQ(checkPicture("pic", picture, "pal", palette),
              "pic: index 200 is used by 1 pixel but lies beyond the picture's 16 colours\n");
    Remapped out;
    std::string why;
    EXPECT_FALSE(remapPicture("pic", picture, "pal", palette, RemapRequest{}, out, why));
    EXPECT_EQ(why, "pic: index 200 is used by 1 pixel but lies beyond the picture's 16 colours; nothing was written");
}

TEST(PaletteCommands, IndicesOfOneColourAreOneColourInTheOrderOfTheirFirstPixels) {
    // Indices 0 and 2 are both red; green's first pixel comes first.
    const RGBColor red{255, 0, 0}, green{0, 255, 0};
    const Picture picture = indexedRow(4, {red, green, red}, {1, 2, 0, 2, 1, 1, 0});
    Remapped out;
    std::string why;
    EXPECT_FALSE(remapPicture("pic", picture, "pal", paletteOf({grey(0)}), RemapRequest{}, out, why));
    EXPECT_EQ(why,
              "pic: pal lacks colours that the picture uses: #00FF00 (3 pixels), #FF0000 (4 pixels); nothing was "
              "written\n--nearest, --dither or --ordered maps them to the palette's nearest colours");
    // Onto a palette that has both, each pixel takes its colour's entry.
    ASSERT_TRUE(remapPicture("pic", picture, "pal", paletteOf({grey(0), green, red}), RemapRequest{}, out, why));
    const std::size_t pixelsStart = 14 + 40 + 4 * 16;
    ASSERT_EQ(out.bmp.size(), pixelsStart + 4);
    EXPECT_EQ(out.bmp.substr(pixelsStart), std::string("\x12\x22\x11\x20", 4));
}

}  // namespace
