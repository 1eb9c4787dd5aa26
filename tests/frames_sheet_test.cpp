// SPDX-License-Identifier: MIT
// The frames layer's sheet cutter and tags' play order, on pictures made in
// memory: every cell of a sheet whose cells are numbered by colour comes
// out pixel for pixel from where it lies, in reading order, with and
// without spacing, margin and count; the empty cells of a last row half
// full are no frames; and each sheet that does not hold its cells is
// refused naming both sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frames/frames.h"

namespace {

// A pixel's colour that says which cell it is in and where: red the cell's
// number, green and blue the place within it.
RGBColor cellColour(std::uint32_t cell, std::uint32_t x, std::uint32_t y) {
    // Red is one more than the cell number, so cell 0 starts at (1, 0, 0) and not at black. The
    // casts keep only the low 8 bits: places past 255 repeat, as in the 4097-wide sheet below,
    // whose pixels are not compared.
    return RGBColor{static_cast<std::uint8_t>(cell + 1), static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)};
}

// A truecolour sheet of `across` by `down` cells of w by h, `spacing` apart
// within `margin`; the first `drawn` cells are drawn (cellColour), the rest
// and the gaps transparent (when `clear`) or grey.
Picture sheetOf(std::uint32_t across, std::uint32_t down, std::uint32_t w, std::uint32_t h, std::uint32_t spacing,
                std::uint32_t margin, std::uint32_t drawn, bool clear) {
    Picture sheet;
    // Gaps lie only between cells, hence one fewer than the cells. Three cells of 2, spacing 2 and
    // margin 1 give 2 + 6 + 4 = 12. Both across and down must be at least 1, as the subtraction is
    // unsigned.
    sheet.width = 2 * margin + across * w + (across - 1) * spacing;
    sheet.height = 2 * margin + down * h + (down - 1) * spacing;
    sheet.format = "BMP";
    sheet.colors.assign(pixelCount(sheet), RGBColor{128, 128, 128});
    // A solid sheet keeps alpha empty, which the cut's frames are expected to mirror.
    if (clear) sheet.alpha.assign(pixelCount(sheet), 0);
    for (std::uint32_t cell = 0; cell < drawn; ++cell) {
        // Column times pitch, then row times pitch. In the 3 by 3 case with cells of 2x3, spacing
        // 2 and margin 1, cell 4 is in column 1, row 1, so left is 1 + 4 = 5 and top is 1 + 5 = 6.
        const std::uint32_t left = margin + cell % across * (w + spacing);
        const std::uint32_t top = margin + cell / across * (h + spacing);
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::size_t at = std::size_t{top + y} * sheet.width + left + x;
                sheet.colors[at] = cellColour(cell, x, y);
                if (clear) sheet.alpha[at] = 255;
            }
        }
    }
    return sheet;
}

// Cuts each sheet with the measures it was built from and compares every pixel with cellColour for
// the frame's own number, so a cell taken from the wrong place or in the wrong order shows in the
// colours.
TEST(SheetCut, EveryCellComesOutFromWhereItLiesInReadingOrder) {
    const struct {
        const char* name;
        std::uint32_t across, down, w, h, spacing, margin, drawn;
        bool clear;
        // With 0 the cut finds the number itself: 5 cells drawn of 8 on a clear sheet give 5
        // frames. A count of 7 on such a sheet gives 7, the last two empty.
        std::uint32_t count;     // the cut's
        std::uint32_t frames;    // what comes out
    } cases[] = {
        {"eight cells in a row", 8, 1, 3, 4, 0, 0, 8, false, 0, 8},
        {"two rows, spacing", 4, 2, 3, 2, 1, 0, 8, false, 0, 8},
        {"a margin", 3, 2, 2, 2, 0, 2, 6, false, 0, 6},
        {"spacing and margin", 3, 3, 2, 3, 2, 1, 9, false, 0, 9},
        {"a last row half full", 4, 2, 3, 2, 0, 0, 6, true, 0, 6},
        {"a last row half full, spacing and margin", 4, 2, 3, 2, 1, 1, 5, true, 0, 5},
        {"an empty cell between drawn ones stays", 4, 1, 2, 2, 0, 0, 4, true, 0, 4},
        {"a count on a solid background", 4, 2, 3, 2, 0, 0, 6, false, 6, 6},
        {"a count takes empty cells too", 4, 2, 3, 2, 0, 0, 5, true, 7, 7},
        {"one cell", 1, 1, 5, 5, 0, 0, 1, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture sheet = sheetOf(c.across, c.down, c.w, c.h, c.spacing, c.margin, c.drawn, c.clear);
        SheetCut cut;
        cut.width = c.w;
        cut.height = c.h;
        cut.spacing = c.spacing;
        cut.margin = c.margin;
        cut.count = c.count;
        Frames frames;
        std::string why;
        // A failed ASSERT leaves the whole test, so the cases after it do not run. Here and on the
        // sizes below that is needed, because the loops index by the expected counts.
        ASSERT_TRUE(cutSheet(sheet, cut, frames, why)) << why;
        ASSERT_EQ(frames.pictures.size(), c.frames);
        EXPECT_TRUE(frames.durations.empty());
        EXPECT_TRUE(frames.tags.empty());
        for (std::uint32_t cell = 0; cell < c.frames; ++cell) {
            const Picture& frame = frames.pictures[cell];
            ASSERT_EQ(frame.width, c.w);
            ASSERT_EQ(frame.height, c.h);
            ASSERT_EQ(frame.colors.size(), std::size_t{c.w} * c.h);
            EXPECT_EQ(frame.alpha.size(), c.clear ? frame.colors.size() : 0u);
            for (std::uint32_t y = 0; y < c.h; ++y) {
                for (std::uint32_t x = 0; x < c.w; ++x) {
                    const std::size_t at = std::size_t{y} * c.w + x;
                    // False only where the count asks for more cells than were drawn: frames 5 and
                    // 6 of the count of 7. Their colours must still be the sheet's grey, although
                    // alpha hides them.
                    const bool drawn = cell < c.drawn;
                    const RGBColor grey{128, 128, 128};
                    EXPECT_EQ(frame.colors[at], drawn ? cellColour(cell, x, y) : grey)
                        << "cell " << cell << " at " << x << "," << y;
                    if (c.clear) {
                        EXPECT_EQ(transparentAt(frame, at), !drawn) << "cell " << cell;
                    }
                }
            }
        }
    }
}

// An indexed sheet must stay indexed when cut, with no conversion to colours.
TEST(SheetCut, AnIndexedSheetsCellsKeepItsTableAndIndices) {
    Picture sheet;
    sheet.width = 4;
    sheet.height = 2;
    sheet.indexed = true;
    sheet.table = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}};
    // Alpha here has one entry for each table entry, not one for each pixel as in a truecolour
    // sheet.
    sheet.alpha = {0, 255, 255};  // index 0 transparent
    // Two rows of four. The left halves, 1 2 and 2 1, make the first cell; the right halves make
    // the second.
    sheet.indices = {1, 2, 0, 0, 2, 1, 0, 0};
    sheet.format = "PNG";
    sheet.bitsPerPixel = 2;
    SheetCut cut;
    cut.width = 2;
    cut.height = 2;
    Frames frames;
    std::string why;
    // The second cell is all index 0, transparent: no frame.
    ASSERT_TRUE(cutSheet(sheet, cut, frames, why)) << why;
    ASSERT_EQ(frames.pictures.size(), 1u);
    EXPECT_EQ(frames.table, sheet.table);
    const Picture& frame = frames.pictures[0];
    EXPECT_TRUE(frame.indexed);
    // Table and alpha must come over whole, since the copied indices still point into them.
    EXPECT_EQ(frame.table, sheet.table);
    EXPECT_EQ(frame.alpha, sheet.alpha);
    EXPECT_EQ(frame.indices, (std::vector<std::uint8_t>{1, 2, 2, 1}));
    EXPECT_EQ(frame.bitsPerPixel, 2u);
}

// Every refusal must return false, give exactly this text and leave no pictures behind. The texts
// begin at the verb, without naming the sheet.
TEST(SheetCut, WhatDoesNotHoldItsCellsIsRefusedNamingBothSizes) {
    const struct {
        const char* name;
        Picture sheet;
        // Filled by position: width, height, spacing, margin, count. Reordering the members of
        // SheetCut would change these cases. With {3, 2, 1, 0, 0}, three cells need 11 pixels and
        // four need 15, so a width of 12 fits neither.
        SheetCut cut;
        std::string why;
    } cases[] = {
        {"not whole cells across", sheetOf(4, 1, 3, 2, 0, 0, 4, false), {5, 2, 0, 0, 0},
         "is 12x2, which does not hold whole cells of 5x2 with no spacing between them and no margin around them"},
        {"not whole cells down", sheetOf(4, 1, 3, 2, 0, 0, 4, false), {3, 3, 0, 0, 0},
         "is 12x2, which does not hold whole cells of 3x3 with no spacing between them and no margin around them"},
        {"a spacing that does not fit", sheetOf(4, 1, 3, 2, 0, 0, 4, false), {3, 2, 1, 0, 0},
         "is 12x2, which does not hold whole cells of 3x2, 1 pixel apart"},
        {"a margin that does not fit", sheetOf(2, 1, 3, 2, 1, 0, 2, false), {3, 2, 1, 1, 0},
         "is 7x2, which does not hold whole cells of 3x2, 1 pixel apart, within a margin of 1 pixel"},
        {"a cell larger than the sheet", sheetOf(1, 1, 3, 2, 0, 0, 1, false), {4, 2, 0, 0, 0},
         "is 3x2, which does not hold whole cells of 4x2 with no spacing between them and no margin around them"},
        {"a cell of no pixels", sheetOf(1, 1, 3, 2, 0, 0, 1, false), {0, 2, 0, 0, 0},
         "can not be cut into cells of 0x2: a cell has one pixel at least"},
        {"a count beyond the cells", sheetOf(4, 2, 3, 2, 0, 0, 8, false), {3, 2, 0, 0, 9},
         "holds 8 cells of 3x2, not 9"},
        {"nothing drawn", sheetOf(2, 2, 3, 2, 0, 0, 0, true), {3, 2, 0, 0, 0},
         "has no cell of 3x2 that is not entirely transparent"},
        {"more cells than frames taken", sheetOf(1, 1, 4097, 1, 0, 0, 1, false), {1, 1, 0, 0, 0},
         "holds 4097 cells of 1x1, more than the 4096 frames pelgen-palette takes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Frames frames;
        frames.pictures.resize(3);  // left over from before: cleared
        std::string why;
        EXPECT_FALSE(cutSheet(c.sheet, c.cut, frames, why));
        EXPECT_EQ(why, c.why);
        EXPECT_TRUE(frames.pictures.empty());
    }
}

// Ping-pong shows neither end twice: 1 to 3 gives 1, 2, 3, 2, so a repeat goes on with 1. A single
// frame plays once in every direction. The last case ends at the largest 32-bit value, where a
// loop counting up while not past the end would wrap and never stop.
TEST(TagPlayOrder, OnePassOfEveryDirection) {
    const struct {
        std::uint32_t from, to;
        TagDirection direction;
        std::vector<std::uint32_t> order;
    } cases[] = {
        {1, 3, TagDirection::Forward, {1, 2, 3}},
        {1, 3, TagDirection::Reverse, {3, 2, 1}},
        {1, 3, TagDirection::PingPong, {1, 2, 3, 2}},
        {1, 3, TagDirection::PingPongReverse, {3, 2, 1, 2}},
        {0, 4, TagDirection::PingPong, {0, 1, 2, 3, 4, 3, 2, 1}},
        {2, 3, TagDirection::PingPong, {2, 3}},
        {2, 3, TagDirection::PingPongReverse, {3, 2}},
        {5, 5, TagDirection::Forward, {5}},
        {5, 5, TagDirection::Reverse, {5}},
        {5, 5, TagDirection::PingPong, {5}},
        {5, 5, TagDirection::PingPongReverse, {5}},
        {4294967294u, 4294967295u, TagDirection::Forward, {4294967294u, 4294967295u}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + ", direction " +
                     std::to_string(static_cast<int>(c.direction)));
        FrameTag tag;
        tag.name = "walk";
        tag.from = c.from;
        tag.to = c.to;
        tag.direction = c.direction;
        EXPECT_EQ(tagPlayOrder(tag), c.order);
    }
}

}  // namespace
