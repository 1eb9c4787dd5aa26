// SPDX-License-Identifier: MIT
// pelgen-palette end to end with pictures as artists save them: PNGs of
// every kind and BMPs of other depths, shown, checked and remapped onto a
// palette or onto their own colours, with --nearest, --dither and
// --transparent, and the warning of a colour moved far; and pelgen
// converts what remap writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/bmpfile.h"
#include "support/expected.h"
#include "support/quality.h"
#include "support/run.h"

namespace {

const std::string kImageMagick = PELGEN_IMAGEMAGICK;

struct Rgb {
    unsigned red, green, blue;
    bool operator<(const Rgb& o) const {
        return red != o.red ? red < o.red : green != o.green ? green < o.green : blue < o.blue;
    }
    bool operator==(const Rgb& o) const { return red == o.red && green == o.green && blue == o.blue; }
};

class PalettePictures : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_TOOL(!kImageMagick.empty(), "ImageMagick (Debian: imagemagick)"); }
    RunResult run(const std::vector<std::string>& args) { return runPaletteTool(args, {dir.path()}); }
    // Writes a picture with ImageMagick: its arguments, then the output.
    void make(const std::vector<std::string>& args) {
        const RunResult r = runProgram(kImageMagick, args, {dir.path()});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // ImageMagick's decoding: red, green, blue for every pixel, top row first.
    std::vector<Rgb> decoded(const std::string& file) {
        const RunResult r = runProgram(kImageMagick, {file, "-depth", "8", "rgb:-"}, {dir.path()});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<Rgb> pixels;
        for (std::size_t i = 0; i + 2 < r.out.size(); i += 3) {
            pixels.push_back(Rgb{static_cast<unsigned char>(r.out[i]), static_cast<unsigned char>(r.out[i + 1]),
                                 static_cast<unsigned char>(r.out[i + 2])});
        }
        return pixels;
    }
    // What pelgen converts a remapped BMP to, and that it converts it at all.
    void expectPelgenConverts(const std::string& bmp) {
        const RunResult r = runPelgen({bmp, "out.c"}, {dir.path()});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(readOutput(dir.file("out.c")), expectedCText("out", width(bmp), height(bmp), pixelsOf(readFile(dir.file(bmp)))));
    }
    std::uint32_t width(const std::string& bmp) { return getU32(readFile(dir.file(bmp)), 18); }
    std::uint32_t height(const std::string& bmp) { return getU32(readFile(dir.file(bmp)), 22); }
    bool pngBuild() { return !testingWindowsBuild(); }
    TempDir dir;
};

// The eight colours of the test pictures, all in the shipped VGA palette.
const char* const kDrawing[] = {"-size", "8x4", "xc:#000080", "-fill", "#FF0000", "-draw", "rectangle 0,0 3,1",
                                "-fill", "#FFFFFF", "-draw", "point 6,3", "-fill", "#00FF00", "-draw", "point 7,0"};
std::vector<std::string> drawing(std::vector<std::string> tail) {
    std::vector<std::string> args(std::begin(kDrawing), std::end(kDrawing));
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
}

TEST_F(PalettePictures, EveryEncodersPictureRemapsToItsOwnColoursPixelForPixel) {
    const struct {
        const char* file;
        std::vector<std::string> encode;
        bool png;
    } cases[] = {
        {"p8.png", {"PNG8:p8.png"}, true},
        {"p24.png", {"PNG24:p24.png"}, true},
        {"p32.png", {"PNG32:p32.png"}, true},
        {"p48.png", {"PNG48:p48.png"}, true},
        {"interlaced.png", {"-interlace", "PNG", "PNG24:interlaced.png"}, true},
        {"grey.png", {"-colorspace", "Gray", "-depth", "4", "PNG:grey.png"}, true},
        {"b2.bmp", {"-type", "Palette", "BMP2:b2.bmp"}, false},
        {"b3.bmp", {"-type", "Palette", "BMP3:b3.bmp"}, false},
        {"b24.bmp", {"-type", "TrueColor", "BMP3:b24.bmp"}, false},
        {"rle.bmp", {"-type", "Palette", "-compress", "RLE", "BMP3:rle.bmp"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        make(drawing(c.encode));
        const RunResult r = run({"remap", c.file, "own", "own.bmp"});
        if (c.png && !pngBuild()) {
            EXPECT_EQ(r.err, std::string("pelgen-palette: ") + c.file +
                                 " is a PNG file; this build of pelgen-palette reads no PNG\n");
            EXPECT_EQ(r.status, 1);
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(decoded("own.bmp"), decoded(c.file)) << "remap own changed a colour";
        expectPelgenConverts("own.bmp");
        // And onto the shipped palette by name, which has every colour (but
        // the greys).
        if (std::string(c.file) == "grey.png") continue;
        const RunResult vga = run({"remap", c.file, "vga", "vga.bmp"});
        ASSERT_EQ(vga.status, 0) << vga.err;
        EXPECT_EQ(decoded("vga.bmp"), decoded(c.file)) << "remap to vga changed a colour";
    }
}

TEST_F(PalettePictures, OwnKeepsAnIndexedPicturesTableAndIndices) {
    // A 4-bit BMP whose table is in the artist's order, not sorted.
    BmpFile bmp = withPixelData(4, 2, packRows(4, 2, [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>((x + y) % 3);
    }));
    bmp.biClrUsed = 3;
    bmp.palette = {0, 0, 255, 0, 255, 255, 255, 0, 0, 128, 0, 0};  // red, white, green (BGR0)
    // An 8-bit BMP of the same, which pelgen itself does not read.
    BmpFile deep = bmp;
    deep.biBitCount = 8;
    deep.pixelData = {};
    for (std::uint32_t y = 2; y-- > 0;) {
        for (std::uint32_t x = 0; x < 4; ++x) deep.pixelData.push_back(static_cast<std::uint8_t>((x + y) % 3));
    }
    for (const auto& [name, file] : {std::pair<std::string, BmpFile>{"four.bmp", bmp}, {"eight.bmp", deep}}) {
        SCOPED_TRACE(name);
        writeFile(dir.file(name), encode(file));
        const RunResult r = run({"remap", name, "own", "own.bmp"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes out = readFile(dir.file("own.bmp"));
        EXPECT_EQ(Bytes(out.begin() + 54, out.begin() + 66), bmp.palette) << "the table in the artist's order";
        const auto index = pixelsOf(out);
        for (std::uint32_t y = 0; y < 2; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(index(x, y), (x + y) % 3) << x << "," << y;
        }
        const RunResult shown = run({"show", name});
        EXPECT_EQ(shown.out, " 0  #FF0000  3 pixels\n 1  #FFFFFF  3 pixels\n 2  #008000  2 pixels\n");
    }
}

TEST_F(PalettePictures, TruecolourPicturesAreShownCheckedAndRefusedByName) {
    if (!pngBuild()) GTEST_SKIP() << "this build reads no PNG";
    make(drawing({"PNG24:art.png"}));
    const RunResult shown = run({"show", "art.png"});
    // Most used first; of two as used, the one that comes first (top row first).
    EXPECT_EQ(shown.out, "#000080  22 pixels\n#FF0000  8 pixels\n#00FF00  1 pixel\n#FFFFFF  1 pixel\n");
    EXPECT_EQ(shown.status, 0);

    writeFile(dir.file("two.hex"), std::string("FF0000\n000080\n"));
    const RunResult checked = run({"check", "art.png", "two.hex"});
    EXPECT_EQ(checked.out, "art.png: #00FF00 is not in two.hex (1 pixel)\nart.png: #FFFFFF is not in two.hex (1 pixel)\n");
    EXPECT_EQ(checked.status, 1);

    const RunResult exact = run({"remap", "art.png", "two.hex", "out.bmp"});
    EXPECT_EQ(exact.err, "pelgen-palette: art.png: two.hex lacks colours that the picture uses: #00FF00 (1 pixel), "
                         "#FFFFFF (1 pixel); nothing was written\n"
                         "pelgen-palette: --nearest, --dither or --ordered maps them to the palette's nearest colours\n");
    EXPECT_EQ(exact.status, 1);
    EXPECT_FALSE(fileExists(dir.file("out.bmp")));

    // 37 colours, more than a 4-bit picture holds.
    make({"-size", "37x1", "gradient:#000000-#FFFFFF", "PNG24:many.png"});
    ASSERT_EQ(decoded("many.png").size(), 37u);
    const std::set<Rgb> distinct = [&] {
        const std::vector<Rgb> all = decoded("many.png");
        return std::set<Rgb>(all.begin(), all.end());
    }();
    const RunResult many = run({"remap", "many.png", "own", "out.bmp"});
    EXPECT_EQ(many.err, "pelgen-palette: many.png has " + std::to_string(distinct.size()) +
                            " colours; a 4-bit picture holds 16: add --nearest, --dither or --ordered for a palette "
                            "made for it, or name a palette (pelgen-palette make makes one for a set of pictures)\n");
    EXPECT_EQ(many.status, 1);
    EXPECT_FALSE(fileExists(dir.file("out.bmp")));
    // The build step's own command names pelgen_add_bitmap's options.
    const RunResult manyStep = run({"prepare", "many.png", "own", "out.bmp"});
    EXPECT_EQ(manyStep.err, "pelgen-palette: many.png has " + std::to_string(distinct.size()) +
                                " colours; a 4-bit picture holds 16: add NEAREST, DITHER or ORDERED for a palette "
                                "made for it, or give pelgen_add_bitmap a PALETTE (pelgen_make_palette makes one for "
                                "a set of pictures)\n");
    EXPECT_EQ(manyStep.status, 1);
    const RunResult exactStep = run({"prepare", "--remap", "art.png", "two.hex", "out.bmp"});
    EXPECT_EQ(exactStep.err, "pelgen-palette: art.png: two.hex lacks colours that the picture uses: #00FF00 (1 pixel), "
                             "#FFFFFF (1 pixel); nothing was written\n"
                             "pelgen-palette: NEAREST, DITHER or ORDERED maps them to the palette's nearest colours\n");
    EXPECT_EQ(exactStep.status, 1);
    EXPECT_FALSE(fileExists(dir.file("out.bmp")));

    // A picture of many colours: check names the first 64 it lacks and
    // counts the rest; remap's one line names 16.
    make({"-size", "100x1", "gradient:#000000-#FFFFFF", "PNG24:grey.png"});
    const std::vector<Rgb> greys = decoded("grey.png");
    ASSERT_EQ(std::set<Rgb>(greys.begin(), greys.end()).size(), 100u) << "one colour a pixel";
    const auto hex = [](const Rgb& c) {
        char text[8];
        std::snprintf(text, sizeof text, "#%02X%02X%02X", unsigned{c.red}, unsigned{c.green}, unsigned{c.blue});
        return std::string(text);
    };
    std::string listed, named;
    for (std::size_t i = 0; i < 64; ++i) listed += "grey.png: " + hex(greys[i]) + " is not in two.hex (1 pixel)\n";
    for (std::size_t i = 0; i < 16; ++i) named += (i == 0 ? "" : ", ") + hex(greys[i]) + " (1 pixel)";
    const RunResult checkedMany = run({"check", "grey.png", "two.hex"});
    EXPECT_EQ(checkedMany.out, listed + "grey.png: and 36 more colours are not in two.hex (36 pixels)\n");
    EXPECT_EQ(checkedMany.status, 1);
    const RunResult exactMany = run({"remap", "grey.png", "two.hex", "out.bmp"});
    EXPECT_EQ(exactMany.err, "pelgen-palette: grey.png: two.hex lacks colours that the picture uses: " + named +
                                 ", and 84 more (84 pixels); nothing was written\n"
                                 "pelgen-palette: --nearest, --dither or --ordered maps them to the palette's nearest colours\n");
    EXPECT_EQ(exactMany.status, 1);
    EXPECT_FALSE(fileExists(dir.file("out.bmp")));
}

TEST_F(PalettePictures, NearestAndDitherMapEveryPixelOntoThePalette) {
    // Dark to light, left to right.
    make({"-size", "8x64", "gradient:#E0E0E0-#202020", "-rotate", "-90", "-type", "TrueColor", "BMP3:ramp.bmp"});
    ASSERT_EQ(width("ramp.bmp"), 64u);
    writeFile(dir.file("bw.hex"), std::string("000000\nFFFFFF\n"));
    const RunResult nearest = run({"remap", "--nearest", "ramp.bmp", "bw.hex", "nearest.bmp"});
    ASSERT_EQ(nearest.status, 0) << nearest.err;
    // The line names how many pixels changed and the largest change.
    EXPECT_EQ(nearest.out.rfind("ramp.bmp: 512 pixels changed colour; the largest change is #", 0), 0u) << nearest.out;
    EXPECT_NE(nearest.out.find(" (CIEDE2000 difference "), std::string::npos) << nearest.out;

    // The bytes a dither writes are pinned by the reviewed golden files
    // (RemapOutputIsTheReviewedGolden); here, what any good dither shows.
    const RunResult first = run({"remap", "ramp.bmp", "--dither", "bw.hex", "first.bmp"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out + first.err, "");
    for (const std::string bmp : {"nearest.bmp", "first.bmp"}) {
        SCOPED_TRACE(bmp);
        std::set<Rgb> colours;
        for (const Rgb& c : decoded(bmp)) colours.insert(c);
        EXPECT_TRUE(colours.size() <= 2 && (colours.count({0, 0, 0}) + colours.count({255, 255, 255})) == colours.size());
        expectPelgenConverts(bmp);
    }
    // In a dark block of the ramp the nearest colour is black throughout;
    // dithering mixes in white, as much as the block's light needs.
    const auto mixed = [&](const std::string& bmp) {
        const std::vector<Rgb> pixels = decoded(bmp);
        std::set<unsigned> block;
        for (std::uint32_t y = 0; y < 8; ++y) {
            for (std::uint32_t x = 8; x < 16; ++x) block.insert(pixels[y * 64 + x].red);
        }
        return block.size();
    };
    EXPECT_EQ(mixed("nearest.bmp"), 1u);
    EXPECT_EQ(mixed("first.bmp"), 2u);
}

// ---- Reviewed output of --nearest and --dither ----

// A colour and its alpha, a pixel.
struct Rgba {
    unsigned red, green, blue, alpha;
};
// The support's truecolour BMP of these pixels: 32 bits with alpha, else 24.
Bytes truecolourBmp(std::uint32_t width, std::uint32_t height, Rgba (*pixel)(std::uint32_t x, std::uint32_t y),
                    bool alpha) {
    return truecolourPicture(
        width, height,
        [pixel](std::uint32_t x, std::uint32_t y) {
            const Rgba c = pixel(x, y);
            return (c.alpha << 24) | (c.red << 16) | (c.green << 8) | c.blue;
        },
        alpha);
}

// 24 by 16: red across, green down, blue falling the other way, with dark
// and light corners; transparent pixels in a corner and in a pair inside,
// one of alpha 100, short of opaque, and one of 128, the least that is.
Rgba skyPixel(std::uint32_t x, std::uint32_t y) {
    const bool clear = (x + y < 2) || (y == 8 && (x == 12 || x == 13));
    const unsigned alpha = clear ? 0 : (x == 20 && y == 3) ? 100 : (x == 5 && y == 12) ? 128 : 255;
    return Rgba{x * 255 / 23, y * 255 / 15, 255 - (x + y) * 255 / 38, alpha};
}

// 10 by 24, taller than wide, so that width and height taken for each other
// show: warm at the top, cool at the bottom, with a band of dark greens.
// Rows of 30 bytes pad to 32.
Rgba towerPixel(std::uint32_t x, std::uint32_t y) {
    if (y >= 10 && y < 13) return Rgba{10, 40 + x * 9, 20, 255};
    return Rgba{255 - y * 10, x * 25, (x + y) * 7, 255};
}

const char kRegenerate[] =
    "  PELGEN_UPDATE_GOLDEN=1 ctest --preset release -R PalettePictures.RemapOutputIsTheReviewedGolden\n"
    "then view the new BMPs and review the diff of tests/golden/ before committing it";

// The output of remap --nearest, --dither and --ordered onto the shipped
// palettes, byte for byte, and what it prints. The pictures are made here, byte for
// byte, so that no encoder's version moves them; the goldens were written
// by pelgen-palette and reviewed by eye (the gradients kept, the dithers
// mixing neighbouring colours, the transparent pixels at their entry), and
// the Windows build must write the same bytes. A change of the colour
// matching changes them: it shows as a diff of tests/golden/ to review,
// and a change that was not meant, however deterministic, fails here.
TEST_F(PalettePictures, RemapOutputIsTheReviewedGolden) {
    writeFile(dir.file("sky.bmp"), truecolourBmp(24, 16, skyPixel, true));
    writeFile(dir.file("tower.bmp"), truecolourBmp(10, 24, towerPixel, false));
    // The entries kept for the transparent pixels differ, so that entries
    // past the kept one are taken at their own index, before it and after.
    const struct {
        std::vector<std::string> args;
        std::string golden;
        int kept;  // the --transparent entry; -1: none
    } cases[] = {
        {{"remap", "--nearest", "--transparent", "0", "sky.bmp", "vga", "out.bmp"}, "remap-sky-nearest-vga", 0},
        {{"remap", "--dither", "--transparent", "0", "sky.bmp", "vga", "out.bmp"}, "remap-sky-dither-vga", 0},
        {{"remap", "--nearest", "--transparent", "8", "sky.bmp", "cga", "out.bmp"}, "remap-sky-nearest-cga", 8},
        {{"remap", "--dither", "--transparent", "8", "sky.bmp", "cga", "out.bmp"}, "remap-sky-dither-cga", 8},
        {{"remap", "--nearest", "tower.bmp", "vga", "out.bmp"}, "remap-tower-nearest-vga", -1},
        {{"remap", "--dither", "tower.bmp", "vga", "out.bmp"}, "remap-tower-dither-vga", -1},
        {{"remap", "--nearest", "tower.bmp", "cga", "out.bmp"}, "remap-tower-nearest-cga", -1},
        {{"remap", "--dither", "tower.bmp", "cga", "out.bmp"}, "remap-tower-dither-cga", -1},
        {{"remap", "--ordered", "--transparent", "0", "sky.bmp", "vga", "out.bmp"}, "remap-sky-ordered-vga", 0},
        {{"remap", "--ordered", "--transparent", "8", "sky.bmp", "cga", "out.bmp"}, "remap-sky-ordered-cga", 8},
        {{"remap", "--ordered", "tower.bmp", "vga", "out.bmp"}, "remap-tower-ordered-vga", -1},
        {{"remap", "--ordered", "tower.bmp", "cga", "out.bmp"}, "remap-tower-ordered-cga", -1},
        // Onto the palette made for the picture: the same palette and
        // pixels on every build.
        {{"remap", "--nearest", "--transparent", "0", "sky.bmp", "own", "out.bmp"}, "remap-sky-nearest-own", 0},
        {{"remap", "--dither", "--transparent", "0", "sky.bmp", "own", "out.bmp"}, "remap-sky-dither-own", 0},
        {{"remap", "--ordered", "--transparent", "0", "sky.bmp", "own", "out.bmp"}, "remap-sky-ordered-own", 0},
        {{"remap", "--nearest", "tower.bmp", "own", "out.bmp"}, "remap-tower-nearest-own", -1},
        {{"remap", "--dither", "tower.bmp", "own", "out.bmp"}, "remap-tower-dither-own", -1},
        {{"remap", "--ordered", "tower.bmp", "own", "out.bmp"}, "remap-tower-ordered-own", -1},
    };
    const std::string golden = PELGEN_GOLDEN;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        const RunResult r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Bytes bmp = readFile(dir.file("out.bmp"));
        // Whatever the matching, the kept entry is the transparent pixels'
        // and theirs alone.
        if (c.kept >= 0) {
            const auto index = pixelsOf(bmp);
            for (std::uint32_t y = 0; y < 16; ++y) {
                for (std::uint32_t x = 0; x < 24; ++x) {
                    EXPECT_EQ(index(x, y) == c.kept, skyPixel(x, y).alpha < 128) << x << "," << y;
                }
            }
        }
        const std::string bmpFile = golden + "/" + c.golden + ".bmp";
        const std::string consoleFile = golden + "/" + c.golden + ".console";
        if (updatingGoldens()) {
            writeFile(bmpFile, bmp);
            writeFile(consoleFile, r.out);
            std::printf("rewrote %s and %s\n", bmpFile.c_str(), consoleFile.c_str());
            continue;
        }
        ASSERT_TRUE(fileExists(bmpFile)) << bmpFile << " is missing; write the goldens with\n" << kRegenerate;
        const Bytes want = readFile(bmpFile);
        std::size_t at = 0;
        while (at < want.size() && at < bmp.size() && want[at] == bmp[at]) ++at;
        EXPECT_TRUE(bmp == want) << "remap wrote " << bmp.size() << " bytes, " << bmpFile << " holds "
                                 << want.size() << "; the first difference is at byte " << at
                                 << ".\nIf the colour matching changed on purpose, rewrite the goldens with\n"
                                 << kRegenerate;
        ASSERT_TRUE(fileExists(consoleFile)) << consoleFile << " is missing; write the goldens with\n" << kRegenerate;
        EXPECT_EQ(r.out, readText(consoleFile))
            << "If the colour matching changed on purpose, rewrite the goldens with\n" << kRegenerate;
    }
}

TEST_F(PalettePictures, TransparentPixelsNeedAnIndex) {
    if (!pngBuild()) GTEST_SKIP() << "this build reads no PNG";
    // Two transparent pixels in the left column, the rest red and navy.
    make({"-size", "4x2", "xc:#000080", "-fill", "#FF0000", "-draw", "point 1,0", "-alpha", "set", "-fill", "none",
          "-draw", "color 0,0 point", "-draw", "color 0,1 point", "PNG32:sprite.png"});
    writeFile(dir.file("pal.hex"), std::string("FF00FF\n000080\nFF0000\n"));
    const RunResult refused = run({"remap", "sprite.png", "pal.hex", "out.bmp"});
    EXPECT_EQ(refused.err, "pelgen-palette: sprite.png has 2 transparent pixels; --transparent <index> says which "
                           "palette entry they become\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_FALSE(fileExists(dir.file("out.bmp")));

    // The colour table as the BMP stores it (blue, green, red, 0), entry 0
    // first; the entries past those given are black.
    const auto table = [](std::vector<Rgb> colours) {
        colours.resize(16, Rgb{0, 0, 0});
        Bytes bytes;
        for (const Rgb& c : colours) {
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c.blue), static_cast<std::uint8_t>(c.green),
                                       static_cast<std::uint8_t>(c.red), 0});
        }
        return bytes;
    };
    const Rgb red{255, 0, 0}, navy{0, 0, 128}, none{0, 0, 0};
    const struct {
        std::vector<std::string> args;
        std::vector<std::uint8_t> indices;  // top row first
        Bytes table;
    } cases[] = {
        {{"remap", "--transparent", "0", "sprite.png", "pal.hex", "out.bmp"},
         {0, 2, 1, 1, 0, 1, 1, 1},
         table({{255, 0, 255}, navy, red})},
        // The picture's own colours, in the order they first appear, go
        // round the entry kept for the transparent pixels: after it when it
        // is entry 0, on either side of it otherwise.
        {{"remap", "sprite.png", "own", "out.bmp", "--transparent", "0"}, {0, 1, 2, 2, 0, 2, 2, 2}, table({none, red, navy})},
        {{"remap", "--transparent", "1", "sprite.png", "own", "out.bmp"}, {1, 0, 2, 2, 1, 2, 2, 2}, table({red, none, navy})},
        {{"remap", "sprite.png", "own", "out.bmp", "--transparent", "5"}, {5, 0, 1, 1, 5, 1, 1, 1}, table({red, navy})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2] + " " + c.args[3] + " " + c.args[4]);
        const RunResult r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        const Bytes out = readFile(dir.file("out.bmp"));
        const auto index = pixelsOf(out);
        for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(index(i % 4, i / 4), c.indices[i]) << i;
        ASSERT_GE(out.size(), 54u + 64);
        EXPECT_EQ(Bytes(out.begin() + 54, out.begin() + 54 + 64), c.table);
    }

    // Red is only at entry 2, kept for the transparent pixels: the refusal
    // says so, and what to do, rather than that the palette lacks it.
    const RunResult kept = run({"remap", "--transparent", "2", "sprite.png", "pal.hex", "kept.bmp"});
    EXPECT_EQ(kept.err, "pelgen-palette: sprite.png: #FF0000 (1 pixel) is pal.hex's entry 2, which --transparent 2 "
                        "keeps for the transparent pixels; give --transparent an entry whose colour the picture does "
                        "not use; nothing was written\n");
    EXPECT_EQ(kept.status, 1);
    EXPECT_FALSE(fileExists(dir.file("kept.bmp")));
    // With other colours missing too, it is the last of the refusal's lines.
    writeFile(dir.file("short.hex"), std::string("FF00FF\nFFFFFF\nFF0000\n"));
    const RunResult more = run({"remap", "--transparent", "2", "sprite.png", "short.hex", "kept.bmp"});
    EXPECT_EQ(more.err, "pelgen-palette: sprite.png: short.hex lacks colours that the picture uses: #FF0000 (1 pixel), "
                        "#000080 (5 pixels); nothing was written\n"
                        "pelgen-palette: --nearest, --dither or --ordered maps them to the palette's nearest colours\n"
                        "pelgen-palette: #FF0000 (1 pixel) is short.hex's entry 2, which --transparent 2 keeps for the "
                        "transparent pixels; give --transparent an entry whose colour the picture does not use\n");
    EXPECT_EQ(more.status, 1);
    EXPECT_FALSE(fileExists(dir.file("kept.bmp")));

    // The build step's own command names pelgen_add_bitmap's option.
    const RunResult step = run({"prepare", "sprite.png", "pal.hex", "out.bmp"});
    EXPECT_EQ(step.err, "pelgen-palette: sprite.png has 2 transparent pixels; TRANSPARENT <index> says which "
                        "palette entry they become\n");
    EXPECT_EQ(step.status, 1);
}

// A picture of more colours than a 4-bit picture holds, mapped onto own
// with a mapping: onto the palette made for it, through remap and the
// build step alike, the entry kept for transparent pixels theirs alone.
TEST_F(PalettePictures, ManyColoursOntoOwnTakeAPaletteMadeForThem) {
    writeFile(dir.file("sky.bmp"), truecolourBmp(24, 16, skyPixel, true));
    writeFile(dir.file("tower.bmp"), truecolourBmp(10, 24, towerPixel, false));
    const auto tableOf = [](const Bytes& bmp) {
        std::vector<Srgb> table;
        for (std::size_t i = 0; i < 16; ++i) {
            table.push_back(Srgb{bmp[54 + 4 * i + 2], bmp[54 + 4 * i + 1], bmp[54 + 4 * i]});
        }
        return table;
    };
    const struct {
        std::vector<std::string> args;
        const char* picture;
        int kept;  // the --transparent entry; -1: none
    } cases[] = {
        {{"remap", "--nearest", "tower.bmp", "own", "out.bmp"}, "tower.bmp", -1},
        {{"remap", "--dither", "tower.bmp", "own", "out.bmp"}, "tower.bmp", -1},
        {{"remap", "--ordered", "tower.bmp", "own", "out.bmp"}, "tower.bmp", -1},
        {{"remap", "--nearest", "--transparent", "4", "sky.bmp", "own", "out.bmp"}, "sky.bmp", 4},
        {{"remap", "--dither", "--transparent", "0", "sky.bmp", "own", "out.bmp"}, "sky.bmp", 0},
        {{"prepare", "--nearest", "tower.bmp", "own", "out.bmp"}, "tower.bmp", -1},
        {{"prepare", "--ordered", "--transparent", "15", "sky.bmp", "own", "out.bmp"}, "sky.bmp", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.picture);
        const RunResult r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const bool nearest = c.args[1] == "--nearest";
        if (c.args[0] == "remap" && nearest) {
            EXPECT_EQ(r.out.rfind(std::string(c.picture) + ": ", 0), 0u) << r.out;
            EXPECT_NE(r.out.find(" pixels changed colour; the largest change is #"), std::string::npos) << r.out;
        }
        const Bytes bmp = readFile(dir.file("out.bmp"));
        const std::vector<Srgb> table = tableOf(bmp);
        const auto index = pixelsOf(bmp);
        const bool sky = c.kept >= 0;
        const std::uint32_t w = sky ? 24 : 10, h = sky ? 16 : 24;
        std::set<int> used;
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const Rgba p = sky ? skyPixel(x, y) : towerPixel(x, y);
                const int i = index(x, y);
                if (sky) {
                    EXPECT_EQ(i == c.kept, p.alpha < 128) << x << "," << y;
                }
                if (sky && p.alpha < 128) continue;
                used.insert(i);
                if (!nearest) continue;
                // Each pixel its nearest entry (the entry for the transparent
                // pixels apart).
                const Srgb colour{static_cast<std::uint8_t>(p.red), static_cast<std::uint8_t>(p.green),
                                  static_cast<std::uint8_t>(p.blue)};
                double best = 1e300;
                for (std::size_t e = 0; e < 16; ++e) {
                    if (static_cast<int>(e) != c.kept) best = std::min(best, ciede2000(colour, table[e]));
                }
                EXPECT_NEAR(ciede2000(colour, table[static_cast<std::size_t>(i)]), best, 1e-9) << x << "," << y;
            }
        }
        // The made palette is the picture's: its sixteen entries (fifteen
        // beside the transparent pixels') are all used.
        EXPECT_EQ(used.size(), sky ? 15u : 16u);
        expectPelgenConverts("out.bmp");
    }
    // The build step's picture is the one remap writes.
    ASSERT_EQ(run({"remap", "--dither", "tower.bmp", "own", "remapped.bmp"}).status, 0);
    ASSERT_EQ(run({"prepare", "--dither", "tower.bmp", "own", "prepared.bmp"}).status, 0);
    EXPECT_EQ(readFile(dir.file("remapped.bmp")), readFile(dir.file("prepared.bmp")));
}

// ---- Colours moved far ----

// 8 by 4: the dark green hill of VGA's old nearest, 24 pixels, and a red a
// shade from VGA's maroon.
Rgba hillPixel(std::uint32_t x, std::uint32_t) {
    return x < 6 ? Rgba{0x1E, 0x3C, 0x1E, 255} : Rgba{0x7C, 0x04, 0x02, 255};
}
// The same red beside VGA's navy: nothing moves far.
Rgba nearPixel(std::uint32_t x, std::uint32_t y) {
    return (x + y) % 2 == 0 ? Rgba{0x7C, 0x04, 0x02, 255} : Rgba{0, 0, 128, 255};
}
// A blue-grey whose nearest in pair.hex is a purple across 102 degrees of hue.
Rgba tealPixel(std::uint32_t, std::uint32_t) { return Rgba{0x3D, 0x57, 0x5C, 255}; }
// 12 by 10 of black, every fifth pixel transparent: onto VGA with black
// kept for the transparent pixels, no mix of the other entries comes near.
Rgba nightPixel(std::uint32_t x, std::uint32_t y) {
    return Rgba{0, 0, 0, (x + 2 * y) % 5 == 0 ? 0u : 255u};
}
// VGA's own colours: nothing changes.
Rgba cleanPixel(std::uint32_t x, std::uint32_t y) {
    return (x + y) % 3 == 0 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 128, 255};
}

// The picture as the reference takes it.
QualityImage qualityImage(std::uint32_t width, std::uint32_t height, Rgba (*pixel)(std::uint32_t, std::uint32_t)) {
    QualityImage image;
    image.width = width;
    image.height = height;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgba c = pixel(x, y);
            image.pixels.push_back(Srgb{static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.green),
                                        static_cast<std::uint8_t>(c.blue)});
            image.transparent.push_back(c.alpha < 128);
        }
    }
    return image;
}

// A 4-bit BMP's pixels through its own table.
QualityImage qualityImage(const Bytes& bmp) {
    QualityImage image;
    image.width = getU32(bmp, 18);
    image.height = getU32(bmp, 22);
    const auto index = pixelsOf(bmp);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::size_t entry = 54 + 4u * index(x, y);
            image.pixels.push_back(Srgb{bmp[entry + 2], bmp[entry + 1], bmp[entry]});
        }
    }
    return image;
}

std::string hexOf(const Srgb& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

std::string tenths(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string pixelCount(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " pixel" : " pixels"); }

// The warning that a dither of `source` into the BMP `result` must give,
// worked out by the reference from the two pictures: the blocks whose
// means lie more than 20 apart (a source of black, which has no hue for
// the rule of hues), the farthest named.
std::string blockWarning(const std::string& picture, const std::string& mode, const QualityImage& source,
                         const QualityImage& result) {
    std::uint64_t far = 0, pixels = 0;
    const BlockMeans* farthest = nullptr;
    double farthestDifference = 0;
    const std::vector<BlockMeans> blocks = blockMeans(source, result, 8);
    for (const BlockMeans& block : blocks) {
        const double d = ciede2000(cielabOf(block.source), cielabOf(block.result));
        if (d <= 20.0) continue;
        ++far;
        pixels += block.pixels;
        if (farthest == nullptr || d > farthestDifference) {
            farthest = &block;
            farthestDifference = d;
        }
    }
    if (farthest == nullptr) return "";
    const auto code = [](const LinearRgb& light) {
        return Srgb{codeOfLight(light.r), codeOfLight(light.g), codeOfLight(light.b)};
    };
    std::string line = picture + ": warning: " + mode + " drew the 8 by 8 block at x " + std::to_string(farthest->x) +
                       ", y " + std::to_string(farthest->y) + " (" + pixelCount(farthest->pixels) + "), " +
                       hexOf(code(farthest->source)) + " on average, as " + hexOf(code(farthest->result)) +
                       " on average, a CIEDE2000 difference of " + tenths(farthestDifference);
    if (far > 1) {
        line += "; " + std::to_string(far - 1) + " more block" + (far == 2 ? "" : "s") + " moved far (" +
                pixelCount(pixels - farthest->pixels) + ")";
    }
    return line + "\n";
}

// A colour that NEAREST moved far, or a block that DITHER or ORDERED drew
// far from its own mean, is one line that names the picture, the colours
// and the pixels, after what remap says (and from prepare alone, with
// pelgen_add_bitmap's names for the modes, for the build log); a change
// that is not far says nothing more than today.
TEST_F(PalettePictures, AColourMovedFarIsAWarning) {
    writeFile(dir.file("hill.bmp"), truecolourBmp(8, 4, hillPixel, false));
    writeFile(dir.file("near.bmp"), truecolourBmp(8, 4, nearPixel, false));
    writeFile(dir.file("teal.bmp"), truecolourBmp(4, 2, tealPixel, false));
    writeFile(dir.file("night.bmp"), truecolourBmp(12, 10, nightPixel, true));
    writeFile(dir.file("clean.bmp"), truecolourBmp(12, 10, cleanPixel, false));
    writeFile(dir.file("pair.hex"), std::string("#743C8D\n#FFFFFF\n"));
    // The hill as an 8-bit BMP: its two colours by index.
    BmpFile indexed;
    indexed.biWidth = 8;
    indexed.biHeight = 4;
    indexed.biBitCount = 8;
    indexed.biClrUsed = 2;
    indexed.palette = {0x1E, 0x3C, 0x1E, 0, 0x02, 0x04, 0x7C, 0};
    for (std::uint32_t row = 0; row < 4; ++row) {
        for (std::uint32_t x = 0; x < 8; ++x) indexed.pixelData.push_back(x < 6 ? 0 : 1);
    }
    writeFile(dir.file("hill8.bmp"), encode(indexed));
    const std::string nearMove = tenths(ciede2000(Srgb{0x7C, 0x04, 0x02}, Srgb{0x80, 0x00, 0x00}));
    const std::string tealMove = tenths(ciede2000(Srgb{0x3D, 0x57, 0x5C}, Srgb{0x74, 0x3C, 0x8D}));
    const QualityImage night = qualityImage(12, 10, nightPixel);
    const struct {
        std::vector<std::string> args;
        std::string out;    // exactly; empty with `mode`: worked out from the BMP
        const char* mode;   // the block warning's name for the mode
    } cases[] = {
        {{"remap", "--nearest", "hill.bmp", "vga", "out.bmp"},
         "hill.bmp: 32 pixels changed colour; the largest change is #1E3C1E -> #000000 (CIEDE2000 difference 23.2)\n"
         "hill.bmp: warning: --nearest made #1E3C1E (24 pixels) #000000, a CIEDE2000 difference of 23.2\n",
         nullptr},
        {{"prepare", "--nearest", "hill.bmp", "vga", "out.bmp"},
         "hill.bmp: warning: NEAREST made #1E3C1E (24 pixels) #000000, a CIEDE2000 difference of 23.2\n", nullptr},
        {{"remap", "--nearest", "near.bmp", "vga", "out.bmp"},
         "near.bmp: 16 pixels changed colour; the largest change is #7C0402 -> #800000 (CIEDE2000 difference " +
             nearMove + ")\n",
         nullptr},
        {{"prepare", "--nearest", "hill8.bmp", "vga", "out.bmp"},
         "hill8.bmp: warning: NEAREST made #1E3C1E (24 pixels) #000000, a CIEDE2000 difference of 23.2\n", nullptr},
        {{"prepare", "--nearest", "near.bmp", "vga", "out.bmp"}, "", nullptr},
        {{"remap", "--nearest", "teal.bmp", "pair.hex", "out.bmp"},
         "teal.bmp: 8 pixels changed colour; the largest change is #3D575C -> #743C8D (CIEDE2000 difference " +
             tealMove + ")\nteal.bmp: warning: --nearest made #3D575C (8 pixels) #743C8D, a CIEDE2000 difference of " +
             tealMove + " across 102 degrees of hue\n",
         nullptr},
        {{"remap", "--dither", "--transparent", "0", "night.bmp", "vga", "out.bmp"}, "", "--dither"},
        {{"remap", "--ordered", "--transparent", "0", "night.bmp", "vga", "out.bmp"}, "", "--ordered"},
        {{"prepare", "--dither", "--transparent", "0", "night.bmp", "vga", "out.bmp"}, "", "DITHER"},
        {{"prepare", "--ordered", "--transparent", "0", "night.bmp", "vga", "out.bmp"}, "", "ORDERED"},
        {{"remap", "--dither", "clean.bmp", "vga", "out.bmp"}, "", nullptr},
        {{"prepare", "--ordered", "clean.bmp", "vga", "out.bmp"}, "", nullptr},
    };
    for (const auto& c : cases) {
        std::string call;
        for (const std::string& arg : c.args) call += arg + " ";
        SCOPED_TRACE(call);
        std::remove(dir.file("out.bmp").c_str());
        const RunResult r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ASSERT_TRUE(fileExists(dir.file("out.bmp")));
        if (c.mode == nullptr) {
            EXPECT_EQ(r.out, c.out);
            continue;
        }
        const std::string want = blockWarning("night.bmp", c.mode, night, qualityImage(readFile(dir.file("out.bmp"))));
        ASSERT_NE(want, "") << "black without black is far";
        EXPECT_EQ(r.out, want);
    }
}

TEST_F(PalettePictures, PicturesPelgenRefusesAreWrittenWithAWord) {
    make({"-size", "7x3", "xc:#FF0000", "-type", "TrueColor", "BMP3:odd.bmp"});
    const RunResult r = run({"remap", "odd.bmp", "vga", "out.bmp"});
    EXPECT_EQ(r.out, "out.bmp: written, but pelgen will not convert it as it stands: it has an odd width (7), which "
                     "pelgen does not convert; --pad adds a column\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(width("out.bmp"), 7u);
}

TEST_F(PalettePictures, VersionSaysWhatThisBuildReads) {
    const RunResult r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("pelgen-palette " PELGEN_VERSION "\n", 0), 0u) << r.out;
    if (pngBuild()) {
        EXPECT_NE(r.out.find("\nreads PNG (through libpng 1."), std::string::npos) << r.out;
    } else {
        EXPECT_NE(r.out.find("\nreads BMP; this build of pelgen-palette reads no PNG"), std::string::npos) << r.out;
    }
}

}  // namespace
