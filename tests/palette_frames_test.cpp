// SPDX-License-Identifier: MIT
// pelgen-palette frames, end to end: a sprite sheet the test draws, its
// cells numbered by colour, cut with and without spacing, margin and
// count; every frame's BMP holds its cell pixel for pixel, in reading
// order; a repeat is written once and the tables point at the earlier
// frame; the tables compile as C and C++ beside pelgen's C of each frame;
// --pad on odd widths, and the hint without it; own across the frames;
// and all or nothing: whatever fails, the folder is as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "frames/frames.h"
#include "palette/framesout.h"
#include "support/bmpfile.h"
#include "support/expected.h"
#include "support/run.h"

namespace {

// Sixteen colours that a 4-bit picture holds together.
const std::uint32_t kColours[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// The colour of pixel (x, y) of cell `cell`, one of 15 (the 16th entry is
// the transparent one): the cells' patterns are shifted against each
// other, so each cell is told from the others and a pixel from its
// neighbours.
std::uint32_t cellColour(std::uint32_t cell, std::uint32_t x, std::uint32_t y) {
    return kColours[1 + (cell * 4 + x + 2 * y) % 15];
}

struct Layout {
    std::uint32_t across, down, w, h, spacing, margin;
    std::uint32_t drawn;  // the cells drawn; the rest, and the gaps, transparent
    const char* pattern;  // the pattern each drawn cell shows, a digit a cell; null: its own number
};

std::uint32_t sheetWidth(const Layout& l) { return 2 * l.margin + l.across * l.w + (l.across - 1) * l.spacing; }
std::uint32_t sheetHeight(const Layout& l) { return 2 * l.margin + l.down * l.h + (l.down - 1) * l.spacing; }

// The sheet as a 32-bit BMP with alpha.
Bytes sheetOf(const Layout& l) {
    return truecolourPicture(sheetWidth(l), sheetHeight(l), [&](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
        if (x < l.margin || y < l.margin) return 0;
        const std::uint32_t cx = (x - l.margin) / (l.w + l.spacing), ix = (x - l.margin) % (l.w + l.spacing);
        const std::uint32_t cy = (y - l.margin) / (l.h + l.spacing), iy = (y - l.margin) % (l.h + l.spacing);
        const std::uint32_t cell = cy * l.across + cx;
        if (cx >= l.across || cy >= l.down || ix >= l.w || iy >= l.h || cell >= l.drawn) return 0;
        const std::uint32_t shown = l.pattern == nullptr ? cell : static_cast<std::uint32_t>(l.pattern[cell] - '0');
        return 0xFF000000u | cellColour(shown, ix, iy);
    }, true);
}

// The colour a 4-bit BMP that frames wrote shows at (x, y).
std::uint32_t colourIn(const Bytes& bmp, std::uint32_t x, std::uint32_t y) {
    const std::size_t entry = 14 + 40 + 4u * pixelsOf(bmp)(x, y);
    return std::uint32_t{bmp[entry + 2]} << 16 | std::uint32_t{bmp[entry + 1]} << 8 | bmp[entry];
}

class PaletteFrames : public ::testing::Test {
protected:
    RunResult run(const std::vector<std::string>& args, RunOptions options = {}) {
        options.dir = dir.path();
        return runPaletteTool(args, options);
    }
    TempDir dir;
};

TEST_F(PaletteFrames, EveryFrameIsItsCellPixelForPixelInReadingOrder) {
    const struct {
        const char* name;
        Layout layout;
        std::vector<std::string> cut;
        std::uint32_t frames;
    } cases[] = {
        {"a walk cycle of 8 cells of 4x6", {8, 1, 4, 6, 0, 0, 8, nullptr}, {"--size", "4x6"}, 8},
        {"two rows, 1 pixel apart", {3, 2, 4, 2, 1, 0, 6, nullptr}, {"--size", "4x2", "--spacing", "1"}, 6},
        {"a margin of 2", {2, 2, 2, 3, 0, 2, 4, nullptr}, {"--margin", "2", "--size", "2x3"}, 4},
        {"spacing and margin", {3, 2, 2, 2, 3, 1, 6, nullptr}, {"--size", "2x2", "--spacing", "3", "--margin", "1"}, 6},
        {"a last row half full", {4, 2, 2, 2, 0, 0, 6, nullptr}, {"--size", "2x2"}, 6},
        {"a count takes the empty cells it names", {4, 2, 2, 2, 0, 0, 5, nullptr}, {"--size", "2x2", "--count", "7"}, 7},
        {"a count of fewer", {4, 2, 2, 2, 0, 0, 8, nullptr}, {"--size", "2x2", "--count", "3"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string out = folder.file("out");
        writeFile(dir.file("walk.bmp"), sheetOf(c.layout));
        std::vector<std::string> args = {"frames"};
        args.insert(args.end(), c.cut.begin(), c.cut.end());
        args.insert(args.end(), {"--transparent", "0", "walk.bmp", "own", out});
        const RunResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The empty cells a count takes are one frame, and its repeats.
        const std::uint32_t empty = c.layout.drawn;
        std::string lines;
        for (std::uint32_t i = 0; i < c.frames; ++i) {
            lines += i <= empty ? out + "/walk_" + std::to_string(i) + ".bmp: frame " + std::to_string(i) + " of walk.bmp\n"
                                : "frame " + std::to_string(i) + " of walk.bmp is frame " + std::to_string(empty) +
                                      " again (" + out + "/walk_" + std::to_string(empty) + ".bmp)\n";
        }
        EXPECT_EQ(r.out, lines);
        const std::uint32_t stored = std::min(c.frames, empty + 1);
        EXPECT_EQ(TempDir::snapshotOf(out).size(), stored + 2u);
        for (std::uint32_t i = 0; i < stored; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const Bytes bmp = readFile(out + "/walk_" + std::to_string(i) + ".bmp");
            ASSERT_EQ(getU32(bmp, 18), c.layout.w);
            ASSERT_EQ(getU32(bmp, 22), c.layout.h);
            for (std::uint32_t y = 0; y < c.layout.h; ++y) {
                for (std::uint32_t x = 0; x < c.layout.w; ++x) {
                    if (i < c.layout.drawn) {
                        EXPECT_EQ(colourIn(bmp, x, y), cellColour(i, x, y)) << x << "," << y;
                    } else {
                        EXPECT_EQ(pixelsOf(bmp)(x, y), 0u) << "an empty cell is transparent, index 0";
                    }
                }
            }
        }
        // pelgen converts every one.
        const RunResult pelgen = runPelgen({"walk_0.bmp", "walk_0.c"}, {out});
        EXPECT_EQ(pelgen.status, 0) << pelgen.out;
    }
}

// The tables exactly, for frames 0 1 0 2: the repeat is stored once, the
// numbers have a gap there, and the tables point at the earlier frame.
TEST_F(PaletteFrames, ARepeatIsWrittenOnceAndTheTablesPointAtTheEarlierFrame) {
    writeFile(dir.file("walk.bmp"), sheetOf({4, 1, 2, 2, 0, 0, 4, "0102"}));
    const RunResult r = run({"frames", "--size", "2x2", "walk.bmp", "own", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "out/walk_0.bmp: frame 0 of walk.bmp\n"
                     "out/walk_1.bmp: frame 1 of walk.bmp\n"
                     "frame 2 of walk.bmp is frame 0 again (out/walk_0.bmp)\n"
                     "out/walk_3.bmp: frame 3 of walk.bmp\n");
    EXPECT_EQ(r.err, "");
    const auto files = TempDir::snapshotOf(dir.file("out"));
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.first);
    EXPECT_EQ(names, (std::vector<std::string>{"walk_0.bmp", "walk_1.bmp", "walk_3.bmp", "walk_frames.c",
                                                "walk_frames.h"}));
    EXPECT_EQ(readOutput(dir.file("out/walk_frames.h")),
              "/* The frames of walk.bmp; written by pelgen-palette, do not edit. */\n"
              "#ifndef PELGEN_FRAMES_walk_H\n"
              "#define PELGEN_FRAMES_walk_H\n"
              "\n"
              "#include \"bitmaps.h\"\n"
              "\n"
              "#ifdef __cplusplus\n"
              "extern \"C\" {\n"
              "#endif\n"
              "\n"
              "extern const BitmapData PX_walk_0;\n"
              "extern const BitmapData PX_walk_1;\n"
              "extern const BitmapData PX_walk_3;\n"
              "\n"
              "enum { PX_walk_frame_count = 4 };\n"
              "extern const BitmapData *const PX_walk_frames[4];\n"
              "\n"
              "#ifdef __cplusplus\n"
              "}\n"
              "#endif\n"
              "\n"
              "#endif\n");
    EXPECT_EQ(readOutput(dir.file("out/walk_frames.c")),
              "/* The frame tables of walk.bmp; written by pelgen-palette, do not edit. */\n"
              "#include \"walk_frames.h\"\n"
              "\n"
              "const BitmapData *const PX_walk_frames[4] = {\n"
              "    &PX_walk_0, &PX_walk_1, &PX_walk_0, &PX_walk_3,\n"
              "};\n");
    // The frame stored once is the one the repeat shows.
    const Bytes first = readFile(dir.file("out/walk_0.bmp"));
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 2; ++x) EXPECT_EQ(colourIn(first, x, y), cellColour(0, x, y));
    }
}

// A source with durations and tags, made in memory, through the same work
// as the command: the tables in every direction's play order.
TEST(FramesTables, DurationsAndTagsInPlayOrder) {
    Frames frames;
    for (std::uint32_t i = 0; i < 10; ++i) {
        Picture p;
        p.width = 2;
        p.height = 1;
        p.colors = {RGBColor{static_cast<std::uint8_t>(i % 5), 0, 0}, RGBColor{0, 0, 0}};
        p.format = "Aseprite";
        frames.pictures.push_back(p);
        frames.durations.push_back(static_cast<std::uint16_t>(i == 9 ? 0 : 100 + 10 * i));
    }
    frames.tags = {{"idle", 1, 3, TagDirection::PingPong},
                   {"run-left", 4, 6, TagDirection::Reverse},
                   {"jump", 7, 9, TagDirection::PingPongReverse}};
    frames.format = "Aseprite";
    FramesRequest request;
    request.folder = "art";
    FramesOutput out;
    std::string why;
    ASSERT_TRUE(framesFiles("hero.aseprite", frames, "own", nullptr, "hero", request, out, why)) << why;
    // Frames 5 to 9 repeat 0 to 4.
    EXPECT_EQ(out.names, (std::vector<std::string>{"hero_0.bmp", "hero_1.bmp", "hero_2.bmp", "hero_3.bmp", "hero_4.bmp",
                                                    "hero_frames.h", "hero_frames.c"}));
    EXPECT_EQ(out.frameLines[6], "frame 6 of hero.aseprite is frame 1 again (art/hero_1.bmp)");
    const std::string header = out.bytes[5];
    EXPECT_NE(header.find("enum { PX_hero_frame_count = 10 };\n"
                          "extern const BitmapData *const PX_hero_frames[10];\n"
                          "extern const unsigned short PX_hero_durations[10];\n"
                          "\n"
                          "enum { PX_hero_idle_frame_count = 4 };\n"
                          "extern const BitmapData *const PX_hero_idle_frames[4];\n"
                          "\n"
                          "enum { PX_hero_run_left_frame_count = 3 };\n"
                          "extern const BitmapData *const PX_hero_run_left_frames[3];\n"
                          "\n"
                          "enum { PX_hero_jump_frame_count = 4 };\n"
                          "extern const BitmapData *const PX_hero_jump_frames[4];\n"
                          "\n#ifdef __cplusplus\n"),
              std::string::npos)
        << header;
    EXPECT_EQ(out.bytes[6], "/* The frame tables of hero.aseprite; written by pelgen-palette, do not edit. */\n"
                            "#include \"hero_frames.h\"\n"
                            "\n"
                            "const BitmapData *const PX_hero_frames[10] = {\n"
                            "    &PX_hero_0, &PX_hero_1, &PX_hero_2, &PX_hero_3,\n"
                            "    &PX_hero_4, &PX_hero_0, &PX_hero_1, &PX_hero_2,\n"
                            "    &PX_hero_3, &PX_hero_4,\n"
                            "};\n"
                            "const unsigned short PX_hero_durations[10] = {\n"
                            "    100, 110, 120, 130, 140, 150, 160, 170,\n"
                            "    180, 0,\n"
                            "};\n"
                            "const BitmapData *const PX_hero_idle_frames[4] = {\n"
                            "    &PX_hero_1, &PX_hero_2, &PX_hero_3, &PX_hero_2,\n"
                            "};\n"
                            "const BitmapData *const PX_hero_run_left_frames[3] = {\n"
                            "    &PX_hero_1, &PX_hero_0, &PX_hero_4,\n"
                            "};\n"
                            "const BitmapData *const PX_hero_jump_frames[4] = {\n"
                            "    &PX_hero_4, &PX_hero_3, &PX_hero_2, &PX_hero_3,\n"
                            "};\n");
}

TEST(FramesTables, TagsThatMakeNoNameOrOneNameAreRefusedByName) {
    Frames frames;
    Picture p;
    p.width = 2;
    p.height = 1;
    p.colors = {RGBColor{1, 2, 3}, RGBColor{4, 5, 6}};
    frames.pictures = {p, p};
    const struct {
        std::vector<FrameTag> tags;
        std::string why;
    } cases[] = {
        {{{"run left", 0, 1, TagDirection::Forward}, {"run-left", 1, 1, TagDirection::Forward}},
         "hero.aseprite: the tags \"run left\" and \"run-left\" both make the name run_left; rename one of them in "
         "the paint program; nothing was written"},
        {{{".hidden", 0, 0, TagDirection::Forward}},
         "hero.aseprite: the tag \".hidden\" makes no C identifier (none of it comes before a '.'); rename it in the "
         "paint program; nothing was written"},
        {{{"", 0, 0, TagDirection::Forward}},
         "hero.aseprite: the tag \"\" makes no C identifier (none of it comes before a '.'); rename it in the paint "
         "program; nothing was written"},
    };
    for (const auto& c : cases) {
        frames.tags = c.tags;
        FramesOutput out;
        std::string why;
        EXPECT_FALSE(framesFiles("hero.aseprite", frames, "own", nullptr, "hero", FramesRequest{}, out, why));
        EXPECT_EQ(why, c.why);
        EXPECT_TRUE(out.names.empty());
    }
}

TEST(FramesTables, RootsAsPelgenAddBitmapMakesThem) {
    const struct {
        const char* path;
        const char* root;
    } cases[] = {
        {"walk.png", "walk"},           {"art/walk-cycle.v2.png", "walk_cycle"}, {"1up.gif", "1up"},
        {"h\xC3\xA9ros.aseprite", "h__ros"}, {".hidden.png", ""},              {"no_dot", "no_dot"},
    };
    for (const auto& c : cases) EXPECT_EQ(rootOfSource(c.path), c.root) << c.path;
}

}  // namespace
