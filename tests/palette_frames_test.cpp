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
#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "frames/frames.h"
#include "palette/framesout.h"
#include "frames/gif.h"
#include "support/asefile.h"
#include "support/bmpfile.h"
#include "support/giffile.h"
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
    // In a folder of its own: the tables name the source by its file name.
    ASSERT_EQ(mkdir(dir.file("art").c_str(), 0755), 0);
    writeFile(dir.file("art/walk.bmp"), sheetOf({4, 1, 2, 2, 0, 0, 4, "0102"}));
    const RunResult r = run({"frames", "--size", "2x2", "art/walk.bmp", "own", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "out/walk_0.bmp: frame 0 of art/walk.bmp\n"
                     "out/walk_1.bmp: frame 1 of art/walk.bmp\n"
                     "frame 2 of art/walk.bmp is frame 0 again (out/walk_0.bmp)\n"
                     "out/walk_3.bmp: frame 3 of art/walk.bmp\n");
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

// A 15 by 3 coin: pelgen converts even widths alone. --pad gives it a
// 16th column in the transparent index (0 without --transparent), which
// pelgen converts; without it, each command says what mends it.
TEST_F(PaletteFrames, PadGivesAnOddWidthAColumnInTheTransparentIndex) {
    writeFile(dir.file("coin.bmp"), truecolourPicture(15, 3, [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
        return x == 7 && y == 1 ? 0 : 0xFF000000u | cellColour(0, x, y);
    }, true));
    const struct {
        std::vector<std::string> args;
        std::string bmp;
        std::uint8_t column;  // the index of the added column
    } cases[] = {
        {{"remap", "--pad", "--transparent", "0", "coin.bmp", "own", "coin0.bmp"}, "coin0.bmp", 0},
        {{"remap", "--transparent", "9", "coin.bmp", "own", "coin9.bmp", "--pad"}, "coin9.bmp", 9},
        {{"prepare", "--pad", "--transparent", "3", "coin.bmp", "own", "prepared.bmp"}, "prepared.bmp", 3},
        {{"frames", "--pad", "--transparent", "5", "coin.bmp", "own", "out"}, "out/coin_0.bmp", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.bmp);
        const RunResult r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.args[0] == "frames" ? "out/coin_0.bmp: frame 0 of coin.bmp\n" : "");
        const Bytes bmp = readFile(dir.file(c.bmp));
        ASSERT_EQ(getU32(bmp, 18), 16u);
        ASSERT_EQ(getU32(bmp, 22), 3u);
        for (std::uint32_t y = 0; y < 3; ++y) {
            EXPECT_EQ(pixelsOf(bmp)(15, y), c.column) << "row " << y;
            for (std::uint32_t x = 0; x < 15; ++x) {
                if (x == 7 && y == 1) {
                    EXPECT_EQ(pixelsOf(bmp)(x, y), c.column);
                } else {
                    EXPECT_EQ(colourIn(bmp, x, y), cellColour(0, x, y)) << x << "," << y;
                }
            }
        }
        const RunResult pelgen = runPelgen({c.bmp, "coin.c"}, {dir.path()});
        EXPECT_EQ(pelgen.status, 0) << pelgen.out;
    }
    // No index given: the column takes 0.
    writeFile(dir.file("flat.bmp"), truecolourPicture(3, 1, [](std::uint32_t x, std::uint32_t) { return kColours[x + 4]; }));
    ASSERT_EQ(run({"remap", "--pad", "flat.bmp", "own", "flat4.bmp"}).status, 0);
    const Bytes flat = readFile(dir.file("flat4.bmp"));
    ASSERT_EQ(getU32(flat, 18), 4u);
    EXPECT_EQ(pixelsOf(flat)(3, 0), 0u);
    EXPECT_EQ(colourIn(flat, 0, 0), kColours[4]);

    // Without --pad: what says so.
    const auto before = dir.snapshot();
    const RunResult frames = run({"frames", "--transparent", "0", "coin.bmp", "own", "out2"});
    EXPECT_EQ(frames.err, "pelgen-palette: coin.bmp frame 0: it has an odd width (15), which pelgen does not convert; "
                          "--pad adds a column; nothing was written\n");
    EXPECT_EQ(frames.status, 1);
    const RunResult prepare = run({"prepare", "--transparent", "0", "coin.bmp", "own", "p.bmp"});
    EXPECT_EQ(prepare.err, "pelgen-palette: coin.bmp has an odd width (15), which pelgen does not convert; PAD adds a "
                           "column\n");
    EXPECT_EQ(prepare.status, 1);
    const RunResult step = run({"prepare", "--frames", "coin", "--transparent", "0", "coin.bmp", "own", "out2"});
    EXPECT_EQ(step.err, "pelgen-palette: coin.bmp frame 0: it has an odd width (15), which pelgen does not convert; "
                        "PAD adds a column; nothing was written\n");
    EXPECT_EQ(step.status, 1);
    EXPECT_EQ(dir.snapshot(), before);
    const RunResult remap = run({"remap", "--transparent", "0", "coin.bmp", "own", "odd.bmp"});
    EXPECT_EQ(remap.out, "odd.bmp: written, but pelgen will not convert it as it stands: it has an odd width (15), "
                         "which pelgen does not convert; --pad adds a column\n");
    EXPECT_EQ(remap.status, 0);
}

// own takes the colours of every frame together: one palette for all of
// them, the same table in every BMP; more than its entries need a mode,
// which makes one across the frames.
TEST_F(PaletteFrames, OwnIsOnePaletteAcrossEveryFrame) {
    // Two cells of 10 colours each, 20 together.
    writeFile(dir.file("two.bmp"), truecolourPicture(10, 1, [](std::uint32_t x, std::uint32_t) -> std::uint32_t {
        return x < 5 ? kColours[x] + 0x010101u * 0 : 0x101010u * (x + 1);
    }));
    writeFile(dir.file("many.bmp"), truecolourPicture(20, 1, [](std::uint32_t x, std::uint32_t) -> std::uint32_t {
        return x < 10 ? 0x0A0000u * x : 0x00000Au * x;
    }));
    const RunResult refused = run({"frames", "--size", "10x1", "many.bmp", "own", "out"});
    EXPECT_EQ(refused.err, "pelgen-palette: many.bmp's frames have 20 colours; a 4-bit picture holds 16: add --nearest, "
                           "--dither or --ordered for a palette made for it, or name a palette (pelgen-palette make "
                           "makes one for a set of pictures)\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_FALSE(fileExists(dir.file("out")));
    for (const char* mode : {"--nearest", "--dither", "--ordered"}) {
        SCOPED_TRACE(mode);
        TempDir out;
        const RunResult r = run({"frames", mode, "--size", "10x1", "many.bmp", "own", out.path()});
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes first = readFile(out.file("many_0.bmp"));
        const Bytes second = readFile(out.file("many_1.bmp"));
        EXPECT_EQ(Bytes(first.begin() + 54, first.begin() + 118), Bytes(second.begin() + 54, second.begin() + 118))
            << "one table for both frames";
    }
    // Ten colours in all: each frame's colours exactly, one table.
    writeFile(dir.file("few.bmp"), truecolourPicture(12, 1, [](std::uint32_t x, std::uint32_t) { return kColours[x]; }));
    const RunResult few = run({"frames", "--size", "6x1", "few.bmp", "own", "few"});
    ASSERT_EQ(few.status, 0) << few.err;
    const Bytes a = readFile(dir.file("few/few_0.bmp"));
    const Bytes b = readFile(dir.file("few/few_1.bmp"));
    EXPECT_EQ(Bytes(a.begin() + 54, a.begin() + 118), Bytes(b.begin() + 54, b.begin() + 118));
    for (std::uint32_t x = 0; x < 6; ++x) {
        EXPECT_EQ(colourIn(a, x, 0), kColours[x]);
        EXPECT_EQ(colourIn(b, x, 0), kColours[x + 6]);
    }
}

// All or nothing: a frame that fails, or a write that fails, leaves the
// folder exactly as it was (a folder it made is gone again); a failure
// half way through the names says which files have their new bytes.
TEST_F(PaletteFrames, WhateverFailsTheFolderIsAsItWas) {
    // The last cell has a colour that the palette lacks.
    writeFile(dir.file("walk.bmp"), truecolourPicture(8, 2, [](std::uint32_t x, std::uint32_t) -> std::uint32_t {
        return x >= 6 ? 0x123456u : kColours[x];
    }));
    writeFile(dir.file("pal.hex"), std::string("000000\n800000\n008000\n808000\n000080\n800080\n"));
    writeFile(dir.file("old/walk_0.bmp"), std::string("an older frame\n"));
    writeFile(dir.file("old/walk_frames.h"), std::string("an older table\n"));
    const auto before = dir.snapshot();
    for (const char* folder : {"old", "new"}) {
        SCOPED_TRACE(folder);
        const RunResult r = run({"frames", "--size", "2x2", "walk.bmp", "pal.hex", folder});
        EXPECT_EQ(r.err, "pelgen-palette: walk.bmp frame 3: pal.hex lacks colours that the picture uses: #123456 (4 "
                         "pixels); nothing was written\npelgen-palette: --nearest, --dither or --ordered maps them to "
                         "the palette's nearest colours\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.snapshot(), before);
    }
    if (testingWindowsBuild()) return;  // the failing-calls shim is Linux's
    const struct {
        std::string calls;
        std::string err;
        int status;
        bool halfWay;
    } failures[] = {
        {"write:ENOSPC:3", "pelgen-palette: can not write old/walk_2.bmp: No space left on device\n", 2, false},
        {"fsync:EIO:6", "pelgen-palette: can not write old/walk_frames.c: Input/output error\n", 2, false},
        {"close:EDQUOT:1", "pelgen-palette: can not write old/walk_0.bmp: Disk quota exceeded\n", 2, false},
        {"rename:EIO:1", "pelgen-palette: can not write old/walk_0.bmp: Input/output error\n", 2, false},
        {"rename:EIO:3",
         "pelgen-palette: can not write old/walk_2.bmp: Input/output error; old/walk_0.bmp and old/walk_1.bmp were "
         "written already, the rest not\n",
         2, true},
    };
    writeFile(dir.file("walk.bmp"), truecolourPicture(8, 2, [](std::uint32_t x, std::uint32_t) { return kColours[x / 2]; }));
    for (const auto& f : failures) {
        for (const char* folder : {"old", "new"}) {
            SCOPED_TRACE(f.calls + " into " + folder);
            const auto start = dir.snapshot();
            RunOptions options;
            options.failingCalls = f.calls;
            const RunResult r = run({"frames", "--size", "2x2", "walk.bmp", "pal.hex", folder}, options);
            std::string err = f.err;
            for (std::size_t at = err.find("old/"); at != std::string::npos; at = err.find("old/", at + 1)) {
                err.replace(at, 3, folder);
            }
            EXPECT_EQ(r.err, err);
            EXPECT_EQ(r.status, f.status);
            EXPECT_EQ(r.out, "");
            if (!f.halfWay) {
                EXPECT_EQ(dir.snapshot(), start) << "something changed, or was left behind";
                continue;
            }
            // The first two have their new bytes; nothing else changed, no temporary file stays.
            const auto now = TempDir::snapshotOf(dir.file(folder));
            std::vector<std::string> names;
            for (const auto& file : now) names.push_back(file.first);
            const std::vector<std::string> old = {"walk_0.bmp", "walk_1.bmp", "walk_frames.h"};
            const std::vector<std::string> made = {"walk_0.bmp", "walk_1.bmp"};
            EXPECT_EQ(names, std::string(folder) == "old" ? old : made);
            EXPECT_NE(readText(dir.file(std::string(folder) + "/walk_0.bmp")), "an older frame\n");
            if (std::string(folder) == "old") {
                EXPECT_EQ(readText(dir.file("old/walk_frames.h")), "an older table\n");
                writeFile(dir.file("old/walk_0.bmp"), std::string("an older frame\n"));
                std::remove(dir.file("old/walk_1.bmp").c_str());
            } else {
                std::remove(dir.file("new/walk_0.bmp").c_str());
                std::remove(dir.file("new/walk_1.bmp").c_str());
                rmdir(dir.file("new").c_str());
            }
            EXPECT_EQ(dir.snapshot(), start);
        }
    }
}

// An interrupt (Ctrl-C, a build stopped) while the frames are written
// leaves the folder as it was and no temporary file; one while they take
// their names waits until every one has its name, so that the folder
// never holds half a set: the first frame new beside an older table.
TEST_F(PaletteFrames, AnInterruptLeavesNoHalfSet) {
    if (testingWindowsBuild()) return;  // the failing-calls shim is Linux's
    writeFile(dir.file("walk.bmp"), truecolourPicture(8, 2, [](std::uint32_t x, std::uint32_t) { return kColours[x / 2]; }));
    writeFile(dir.file("pal.hex"), std::string("000000\n800000\n008000\n808000\n000080\n800080\n"));
    const std::vector<std::string> names = {"walk_0.bmp", "walk_1.bmp", "walk_2.bmp", "walk_3.bmp", "walk_frames.c",
                                            "walk_frames.h"};
    TempDir made;
    ASSERT_EQ(run({"frames", "--size", "2x2", "walk.bmp", "pal.hex", made.path()}).status, 0);
    const auto madeFiles = TempDir::snapshotOf(made.path());
    const struct {
        std::string calls;
        int signal;
        bool written;  // every file has its new bytes
    } cases[] = {
        {"write:SIGINT:1", SIGINT, false},   {"write:SIGTERM:4", SIGTERM, false},
        {"fsync:SIGHUP:6", SIGHUP, false},   {"rename:SIGTERM:1", SIGTERM, true},
        {"rename:SIGINT:2", SIGINT, true},   {"rename:SIGQUIT:6", SIGQUIT, true},
    };
    for (const auto& c : cases) {
        for (const char* folder : {"old", "new"}) {
            SCOPED_TRACE(c.calls + " into " + folder);
            if (std::string(folder) == "old") {
                for (const std::string& name : names) writeFile(dir.file("old/" + name), "older " + name + "\n");
            }
            const auto start = dir.snapshot();
            RunOptions options;
            options.failingCalls = c.calls;
            const RunResult r = run({"frames", "--size", "2x2", "walk.bmp", "pal.hex", folder}, options);
            EXPECT_EQ(r.status, 128 + c.signal) << r.err;
            EXPECT_EQ(r.out, "");
            if (!c.written) {
                EXPECT_EQ(dir.snapshot(), start) << "something changed, or was left behind";
            } else if (fileExists(dir.file(folder))) {
                EXPECT_EQ(TempDir::snapshotOf(dir.file(folder)), madeFiles) << "half a set, or a temporary file";
            } else {
                ADD_FAILURE() << "no folder, where every frame should be";
            }
            for (const std::string& name : names) std::remove(dir.file(std::string(folder) + "/" + name).c_str());
            rmdir(dir.file(folder).c_str());
        }
    }
}

// Every refusal with its status: 2 for the words and the files, 1 for a
// source refused; nothing is written.
TEST_F(PaletteFrames, RefusalsSayWhyWithTheirStatus) {
    writeFile(dir.file("walk.bmp"), sheetOf({4, 1, 2, 2, 0, 0, 4, nullptr}));
    writeFile(dir.file("gap.bmp"), sheetOf({4, 1, 2, 2, 0, 0, 2, nullptr}));
    writeFile(dir.file("out"), std::string("a file where the folder would go\n"));
    ASSERT_EQ(mkdir(dir.file("taken").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir.file("taken/walk_1.bmp").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir.file("linked").c_str(), 0777), 0);
    ASSERT_EQ(link(dir.file("walk.bmp").c_str(), dir.file("linked/walk_2.bmp").c_str()), 0);
    const std::string usage = "usage: pelgen-palette show <picture>\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;  // its start
    } cases[] = {
        {{"frames", "walk.bmp", "own"}, 2, usage},
        {{"frames", "--size", "2x2", "walk.bmp", "own", "f", "more"}, 2, usage},
        {{"frames", "--size", "2", "walk.bmp", "own", "f"}, 2,
         "pelgen-palette: --size takes a cell's size, <width>x<height>, each 1 to 16777216, not \"2\"\n"},
        {{"frames", "--size", "0x2", "walk.bmp", "own", "f"}, 2, "pelgen-palette: --size takes a cell's size"},
        {{"frames", "walk.bmp", "own", "f", "--size"}, 2,
         "pelgen-palette: --size takes a cell's size, <width>x<height>, each 1 to 16777216\n"},
        {{"frames", "--spacing", "1", "walk.bmp", "own", "f"}, 2,
         "pelgen-palette: --spacing cuts a sheet into cells, and needs --size <w>x<h>\n"},
        {{"frames", "--size", "2x2", "--count", "0", "walk.bmp", "own", "f"}, 2,
         "pelgen-palette: --count takes a number of cells from 1 to 4096, not \"0\"\n"},
        {{"frames", "--size", "2x2", "--margin", "-1", "walk.bmp", "own", "f"}, 2,
         "pelgen-palette: --margin takes a number of pixels from 0 to 16777216, not \"-1\"\n"},
        {{"frames", "--nearest", "--dither", "walk.bmp", "own", "f"}, 2,
         "pelgen-palette: --nearest, --dither and --ordered can not be given together\n"},
        {{"frames", "--remap", "walk.bmp", "own", "f"}, 2, "pelgen-palette: frames has no option --remap\n"},
        {{"frames", "--size", "3x2", "walk.bmp", "own", "f"}, 1,
         "pelgen-palette: walk.bmp is 8x2, which does not hold whole cells of 3x2 with no spacing between them and no margin around them\n"},
        {{"frames", "--size", "2x2", "--count", "5", "walk.bmp", "own", "f"}, 1,
         "pelgen-palette: walk.bmp holds 4 cells of 2x2, not 5\n"},
        {{"frames", "missing.bmp", "own", "f"}, 2, "pelgen-palette: can not read missing.bmp: No such file or directory\n"},
        {{"frames", "--size", "2x2", "walk.bmp", "own", "out"}, 2, "pelgen-palette: can not write into out: Not a directory\n"},
        {{"frames", "--size", "2x2", "walk.bmp", "own", "taken"}, 2,
         "pelgen-palette: can not write taken/walk_1.bmp: Is a directory\n"},
        {{"frames", "--size", "2x2", "walk.bmp", "own", "linked"}, 2,
         "pelgen-palette: linked/walk_2.bmp is also an input; nothing was written\n"},
        {{"frames", "--size", "2x2", ".bmp", "own", "f"}, 2, "pelgen-palette: .bmp has no name before its first '.'"},
        // The build step's: CMake's words.
        {{"prepare", "--frames", "walk", "--size", "3x2", "walk.bmp", "own", "f"}, 1,
         "pelgen-palette: walk.bmp is 8x2, which does not hold whole cells of 3x2 with no spacing between them and no margin around them\n"},
        {{"prepare", "--frames", "walk", "--count", "2", "walk.bmp", "own", "f"}, 2,
         "pelgen-palette: COUNT cuts a sheet into cells, and needs SHEET <w>x<h>\n"},
        {{"prepare", "--frames", "walk", "--size", "x", "walk.bmp", "own", "f"}, 2,
         "pelgen-palette: SHEET takes a cell's size, <width>x<height>, each 1 to 16777216, not \"x\"\n"},
        {{"prepare", "--frames", "a-b", "walk.bmp", "own", "f"}, 2,
         "pelgen-palette: \"a-b\" would not make the C identifiers PX_a-b_frames\n"},
        {{"prepare", "--frames", "walk", "--transparent", "16", "walk.bmp", "own", "f"}, 2,
         "pelgen-palette: TRANSPARENT takes a palette index from 0 to 15\n"},
        {{"prepare", "--frames", "gap", "--size", "2x2", "--count", "3", "gap.bmp", "own", "f"}, 1,
         "pelgen-palette: gap.bmp has 4 transparent pixels; TRANSPARENT <index> says which palette entry they become\n"},
    };
    const auto before = dir.snapshot();
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) line += " " + arg;
        SCOPED_TRACE(line);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.snapshot(), before);
    }
}

// The build step's variant writes the same files, given its root, and says
// nothing but warnings, under the source's name.
TEST_F(PaletteFrames, PrepareFramesWritesTheSameAndSaysOnlyWarnings) {
    writeFile(dir.file("walk.bmp"), sheetOf({4, 1, 2, 2, 0, 0, 4, "0102"}));
    ASSERT_EQ(run({"frames", "--transparent", "0", "--size", "2x2", "walk.bmp", "own", "by-hand"}).status, 0);
    const RunResult step = run({"prepare", "--frames", "hero", "--size", "2x2", "--transparent", "0", "walk.bmp", "own",
                                "built"});
    ASSERT_EQ(step.status, 0) << step.err;
    EXPECT_EQ(step.out + step.err, "");
    for (const char* n : {"0", "1", "3"}) {
        EXPECT_EQ(readFile(dir.file(std::string("built/hero_") + n + ".bmp")),
                  readFile(dir.file(std::string("by-hand/walk_") + n + ".bmp")));
    }
    EXPECT_FALSE(fileExists(dir.file("built/hero_2.bmp")));
    EXPECT_NE(readText(dir.file("built/hero_frames.c")).find("&PX_hero_0, &PX_hero_1, &PX_hero_0, &PX_hero_3,"),
              std::string::npos);
    // A colour moved far is a warning naming the source and the frame.
    writeFile(dir.file("night.bmp"), truecolourPicture(4, 1, [](std::uint32_t x, std::uint32_t) -> std::uint32_t {
        return x < 2 ? 0x000000u : 0x1E3C1Eu;
    }));
    writeFile(dir.file("pal.hex"), std::string("000000\nFFFFFF\n"));
    const RunResult warned = run({"prepare", "--frames", "night", "--nearest", "--size", "2x1", "night.bmp", "pal.hex",
                                  "n"});
    ASSERT_EQ(warned.status, 0) << warned.err;
    EXPECT_EQ(warned.out, "night.bmp: warning: frame 1: NEAREST made #1E3C1E (2 pixels) #000000, a CIEDE2000 "
                          "difference of 23.2\n");
}

// The tables are C that a program compiles beside pelgen's C of each
// frame: as strict C and as C++ by both compilers, clang's every warning
// too, and the program draws every frame through them as the sheet has it.
TEST_F(PaletteFrames, TheTablesCompileAsCAndCxxAndDrawEveryFrame) {
    const std::string gcc = PELGEN_GCC, gxx = PELGEN_GXX, clang = PELGEN_CLANG, clangxx = PELGEN_CLANGXX;
    REQUIRE_TOOL(!gcc.empty() && !gxx.empty(), "gcc and g++");
    REQUIRE_TOOL(!clang.empty() && !clangxx.empty(), "clang and clang++");
    if (testingWindowsBuild()) GTEST_SKIP() << "the program runs here";
    // Frames 0 1 0 2 3: a repeat and a gap.
    const Layout layout{5, 1, 4, 2, 0, 0, 5, "01023"};
    writeFile(dir.file("walk.bmp"), sheetOf(layout));
    ASSERT_EQ(run({"frames", "--size", "4x2", "walk.bmp", "own", "out"}).status, 0);
    const std::string out = dir.file("out");
    std::vector<std::string> pelgenC;
    for (const char* n : {"0", "1", "3", "4"}) {
        const std::string bmp = std::string("walk_") + n + ".bmp";
        const std::string c = std::string("walk_") + n + ".c";
        ASSERT_EQ(runPelgen({bmp, c}, {out}).status, 0);
        pelgenC.push_back(c);
    }
    writeFile(out + "/bitmaps.h", std::string("typedef struct {\n    unsigned short width;\n    unsigned short height;\n"
                                              "    const unsigned char *data;\n} BitmapData;\n"));
    writeFile(out + "/main.c", std::string(
        "#include <stdio.h>\n"
        "#include \"walk_frames.h\"\n"
        "typedef char count_matches[sizeof PX_walk_frames / sizeof PX_walk_frames[0] == PX_walk_frame_count ? 1 : -1];\n"
        "int main(void) {\n"
        "    unsigned f, i;\n"
        "    for (f = 0; f < PX_walk_frame_count; ++f) {\n"
        "        const BitmapData *b = PX_walk_frames[f];\n"
        "        printf(\"%u %u:\", b->width, b->height);\n"
        "        for (i = 0; i < b->width / 2u * b->height; ++i) printf(\" %u\", b->data[i]);\n"
        "        printf(\"\\n\");\n"
        "    }\n"
        "    return 0;\n"
        "}\n"));
    // What the program must print: each frame's values as pelgen writes
    // them, from the indices of the BMP of the cell it shows.
    std::string expected;
    const char* const shown = "01023";
    for (std::uint32_t f = 0; f < 5; ++f) {
        const char* const stored[] = {"0", "1", "0", "3", "4"};
        const Bytes bmp = readFile(out + "/walk_" + stored[f] + ".bmp");
        for (std::uint32_t y = 0; y < 2; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                EXPECT_EQ(colourIn(bmp, x, y), cellColour(static_cast<std::uint32_t>(shown[f] - '0'), x, y));
            }
        }
        expected += "4 2:";
        for (std::uint32_t y = 0; y < 2; ++y) {
            for (std::uint32_t x = 0; x < 4; x += 2) {
                expected += " " + std::to_string(shiftedPair(pixelsOf(bmp)(x, y), pixelsOf(bmp)(x + 1, y)));
            }
        }
        expected += "\n";
    }
    std::vector<std::string> pelgenObjects;
    for (const std::string& c : pelgenC) {
        const std::string object = c + ".o";
        const RunResult built = runProgram(gcc, {"-c", "-w", "-o", object, c}, {out});
        ASSERT_EQ(built.status, 0) << built.err;
        pelgenObjects.push_back(object);
    }
    const struct {
        std::string compiler;
        std::vector<std::string> language;
        std::vector<std::string> warnings;  // the tables'; main.c is the test's own
    } builds[] = {
        {gcc, {"-x", "c", "-std=c99"}, {"-Wall", "-Wextra", "-Werror", "-pedantic"}},
        {gxx, {"-x", "c++"}, {"-Wall", "-Wextra", "-Werror"}},
        // The padding is in the program's own BitmapData, not the tables.
        {clang, {"-x", "c", "-std=c99"}, {"-Weverything", "-Werror", "-Wno-padded"}},
        {clangxx, {"-x", "c++"}, {"-Wall", "-Wextra", "-Werror", "-pedantic"}},
    };
    for (const auto& b : builds) {
        SCOPED_TRACE(b.compiler + " " + b.language[1]);
        std::vector<std::string> args = b.language;
        args.insert(args.end(), b.warnings.begin(), b.warnings.end());
        args.insert(args.end(), {"-c", "-o", "tables.o", "walk_frames.c"});
        RunResult built = runProgram(b.compiler, args, {out});
        ASSERT_EQ(built.status, 0) << built.err;
        args = b.language;
        args.insert(args.end(), {"-c", "-o", "main.o", "main.c"});
        built = runProgram(b.compiler, args, {out});
        ASSERT_EQ(built.status, 0) << built.err;
        std::vector<std::string> link = {"-o", "walk", "tables.o", "main.o"};
        link.insert(link.end(), pelgenObjects.begin(), pelgenObjects.end());
        built = runProgram(b.compiler == gcc || b.compiler == clang ? gcc : gxx, link, {out});
        ASSERT_EQ(built.status, 0) << built.err;
        const RunResult drawn = runProgram(out + "/walk", {}, {out});
        EXPECT_EQ(drawn.status, 0);
        EXPECT_EQ(drawn.out, expected);
    }
}

// A GIF's own frames: its delays become the durations (a delay of 0 stays
// 0), a repeat is stored once, and every command that reads a picture
// takes the frames as it says.
TEST_F(PaletteFrames, AGifsFramesWithTheirDelays) {
    if (testingWindowsBuild() || !gifSupported()) {
        REQUIRE_TOOL(testingWindowsBuild(), "giflib (Debian: libgif-dev) in this build");
        GTEST_SKIP() << "this build reads no GIF";
    }
    GifFile gif;
    gif.width = 4;
    gif.height = 2;
    gif.global = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    const std::vector<std::uint8_t> a = {1, 2, 3, 1, 2, 3, 1, 2}, b = {3, 3, 2, 2, 1, 1, 0, 0};
    for (const auto& [pixels, delay] : std::vector<std::pair<std::vector<std::uint8_t>, std::uint16_t>>{
             {a, 10}, {b, 0}, {a, 25}}) {
        GifImage image;
        image.width = 4;
        image.height = 2;
        image.pixels = pixels;
        image.delay = delay;
        gif.images.push_back(image);
    }
    writeFile(dir.file("blink.gif"), encodeGif(gif));
    const RunResult r = run({"frames", "blink.gif", "own", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "out/blink_0.bmp: frame 0 of blink.gif\nout/blink_1.bmp: frame 1 of blink.gif\n"
                     "frame 2 of blink.gif is frame 0 again (out/blink_0.bmp)\n");
    const std::string tables = readOutput(dir.file("out/blink_frames.c"));
    EXPECT_NE(tables.find("const BitmapData *const PX_blink_frames[3] = {\n    &PX_blink_0, &PX_blink_1, &PX_blink_0,\n};\n"
                          "const unsigned short PX_blink_durations[3] = {\n    100, 0, 250,\n};\n"),
              std::string::npos)
        << tables;
    const Bytes second = readFile(dir.file("out/blink_1.bmp"));
    for (std::uint32_t i = 0; i < 8; ++i) {
        const GifColour& c = gif.global[b[i]];
        EXPECT_EQ(colourIn(second, i % 4, i / 4), std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue);
    }
    // show: a heading a frame, with its delay.
    const RunResult shown = run({"show", "blink.gif"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out.substr(0, shown.out.find('\n') + 1), "blink.gif frame 0 (100 ms):\n");
    EXPECT_NE(shown.out.find("\nblink.gif frame 1 (0 ms):\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\nblink.gif frame 2 (250 ms):\n"), std::string::npos) << shown.out;
    // check names the frame of each line.
    writeFile(dir.file("rgb.hex"), std::string("000000\nFF0000\n00FF00\n"));
    const RunResult checked = run({"check", "blink.gif", "rgb.hex"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out.rfind("blink.gif frame 0: ", 0), 0u) << checked.out;
    EXPECT_NE(checked.out.find("\nblink.gif frame 2: "), std::string::npos) << checked.out;
    // remap and the build step without frames refuse it, naming what takes it.
    const RunResult remap = run({"remap", "blink.gif", "own", "x.bmp"});
    EXPECT_EQ(remap.err, "pelgen-palette: blink.gif has 3 frames; pelgen-palette frames writes each of them as a BMP\n");
    EXPECT_EQ(remap.status, 1);
    const RunResult prepare = run({"prepare", "blink.gif", "own", "x.bmp"});
    EXPECT_EQ(prepare.err, "pelgen-palette: blink.gif has 3 frames; pelgen_add_bitmap takes each of them with FRAMES\n");
    EXPECT_EQ(prepare.status, 1);
    const RunResult cut = run({"frames", "--size", "2x2", "blink.gif", "own", "y"});
    EXPECT_EQ(cut.err, "pelgen-palette: blink.gif has 3 frames of its own; --size cuts one picture into cells, and "
                       "without it frames takes an animation's\n");
    EXPECT_EQ(cut.status, 1);
    EXPECT_FALSE(fileExists(dir.file("x.bmp")));
    // view draws the frame asked for, and names the count beyond it.
    const RunResult view = run({"view", "--text", "--frame", "1", "blink.gif"});
    EXPECT_EQ(view.status, 0) << view.err;
    const RunResult first = run({"view", "--text", "blink.gif"});
    EXPECT_NE(view.out, first.out);
    EXPECT_EQ(run({"view", "--text", "--frame", "2", "blink.gif"}).out, first.out);
    const RunResult beyond = run({"view", "--frame", "3", "blink.gif"});
    EXPECT_EQ(beyond.err, "pelgen-palette: blink.gif has 3 frames; --frame takes 0 to 2\n");
    EXPECT_EQ(beyond.status, 2);
    // Its colour table is a palette.
    ASSERT_EQ(run({"export", "blink.gif", "pal.c", "blink"}).status, 0);
    EXPECT_NE(readText(dir.file("pal.c")).find("PAL_blink"), std::string::npos);
}

// An Aseprite file's frames and tags: a table for each tag in play order.
TEST_F(PaletteFrames, AnAsepriteFilesTagsAreTablesInPlayOrder) {
    AseFile file;
    file.width = 2;
    file.height = 1;
    AseLayer layer;
    layer.name = "art";
    file.layers = {layer};
    for (std::uint32_t colour : {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu}) {
        AseFrame frame;
        frame.duration = colour == 0xFF0000FFu ? 80 : 120;  // the red frame shorter
        AseCel cel;
        cel.kind = AseCelKind::Raw;
        cel.width = 2;
        cel.height = 1;
        cel.pixels = aseRgba({colour, 0xFFFFFFFFu});
        frame.cels = {cel};
        file.frames.push_back(frame);
    }
    file.tags = {{0, 2, 2, "idle"}, {1, 2, 1, "run left"}};
    writeFile(dir.file("hero.aseprite"), encode(file));
    const RunResult r = run({"frames", "hero.aseprite", "own", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "out/hero_0.bmp: frame 0 of hero.aseprite\nout/hero_1.bmp: frame 1 of hero.aseprite\n"
                     "out/hero_2.bmp: frame 2 of hero.aseprite\n");
    const std::string header = readOutput(dir.file("out/hero_frames.h"));
    EXPECT_NE(header.find("enum { PX_hero_idle_frame_count = 4 };\nextern const BitmapData *const PX_hero_idle_frames[4];\n"),
              std::string::npos)
        << header;
    const std::string tables = readOutput(dir.file("out/hero_frames.c"));
    EXPECT_NE(tables.find("const unsigned short PX_hero_durations[3] = {\n    80, 120, 120,\n};\n"
                          "const BitmapData *const PX_hero_idle_frames[4] = {\n"
                          "    &PX_hero_0, &PX_hero_1, &PX_hero_2, &PX_hero_1,\n};\n"
                          "const BitmapData *const PX_hero_run_left_frames[2] = {\n"
                          "    &PX_hero_2, &PX_hero_1,\n};\n"),
              std::string::npos)
        << tables;
    const RunResult shown = run({"show", "hero.aseprite"});
    EXPECT_NE(shown.out.find("\ntag idle: frames 0 to 2, ping-pong\ntag run left: frames 1 to 2, reverse\n"),
              std::string::npos)
        << shown.out;
}

}  // namespace
