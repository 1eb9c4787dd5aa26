// SPDX-License-Identifier: MIT
// The built pelgen-palette, end to end: each command's text and status,
// the user's files left alone, and pictures from real encoders whose
// colour tables are in their own order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "frames/aseprite.h"
#include "frames/gif.h"
#include "picture/png.h"
#include "support/bmpfile.h"
#include "support/expected.h"
#include "support/run.h"

namespace {

// RealEncodersTablesAreCheckedAndRemapped tests this path and kPpmToBmp for being empty before it
// runs either, so that a machine without the tools is dealt with by REQUIRE_TOOL and not by a
// failing command.
const std::string kImageMagick = PELGEN_IMAGEMAGICK;
const std::string kPpmToBmp = PELGEN_PPMTOBMP;
// The palette as a file path, for tests that need some valid palette. ShippedPalettesByName gives
// the bare word vga instead, because there the lookup by name is what is tested.
const std::string kVga = std::string(PELGEN_PALETTES) + "/vga.gpl";

// The fields are unsigned int so that sscanf's %u can store into them directly. Values must stay
// within 0 to 255: tableOf keeps just the low eight bits, so 256 would become 0.
struct Rgb {
    unsigned red, green, blue;
};

// A colour table in the file's order: blue, green, red, 0.
Bytes tableOf(const std::vector<Rgb>& colors) {
    // Four bytes for each colour, in the order of the list, so a colour's position is its index.
    // Navy {0, 0, 128} becomes the bytes 128, 0, 0, 0.
    Bytes table;
    for (const Rgb& c : colors) {
        table.insert(table.end(), {static_cast<std::uint8_t>(c.blue), static_cast<std::uint8_t>(c.green),
                                   static_cast<std::uint8_t>(c.red), 0});
    }
    return table;
}

// A 4 by 2 picture with these indices, top row first, and this table.
Bytes picture(const std::vector<std::uint8_t>& indices, const std::vector<Rgb>& colors) {
    // The list must hold eight indices, since the callback reads it at y * 4 + x without a check:
    // the pixel at x 1, y 1 is indices[5]. An index may be larger than the colour table, which
    // several tests use on purpose.
    BmpFile bmp = withPixelData(4, 2, packRows(4, 2, [&](std::uint32_t x, std::uint32_t y) {
        return indices[y * 4 + x];
    }));
    // The header's count and the table must change together. With three colours the count is 3, so
    // a pixel of index 5 lies beyond the table. In a BMP a count of 0 means the full table for the
    // depth, so an empty colour list would not describe an empty table.
    bmp.biClrUsed = static_cast<std::uint32_t>(colors.size());
    bmp.palette = tableOf(colors);
    return encode(bmp);
}

// The usage, byte for byte: what --help prints, and what follows every
// usage error.
const std::string kUsage =
    "usage: pelgen-palette show <picture>\n"
    "       pelgen-palette check <picture> <palette>\n"
    "       pelgen-palette remap [--nearest | --dither | --ordered] [--transparent <index>] [--pad]\n"
    "                            <picture> <palette> <out.bmp>\n"
    "       pelgen-palette export [--format rgb888|vga6|rgb565|bgr555|rgb444] [--order shifted|index]\n"
    "                             <palette-or-picture> <out.c> <root>\n"
    "       pelgen-palette make [--colours <n>] [--keep <index>=<RRGGBB>]... [--transparent <index>]\n"
    "                           [--format rgb888|vga6|rgb565|bgr555|rgb444] [--like <palette>]\n"
    "                           [--nearest | --dither | --ordered] <picture>... <out.gpl|.pal|.hex>\n"
    "       pelgen-palette view [--text] [--width <columns>] [--nearest | --dither | --ordered] [--transparent <index>]\n"
    "                           [--frame <n>] [--png <out.png> [--scale <n>]] <picture-or-C-file> [<palette>]\n"
    "       pelgen-palette frames [--size <w>x<h> [--spacing <px>] [--margin <px>] [--count <n>]]\n"
    "                             [--nearest | --dither | --ordered] [--transparent <index>] [--pad]\n"
    "                             <sheet|gif|aseprite> <palette|own> <out-folder>\n"
    "       pelgen-palette --version\n"
    "       pelgen-palette --help\n"
    "A picture is a PNG, a BMP, a GIF or an Aseprite file; show, check, make and view take every frame of one.\n"
    "A palette is a GIMP .gpl, a JASC-PAL .pal, a .hex (RRGGBB or #RRGGBB a line),\n"
    "an indexed picture's colour table, or a palette shipped with pelgen by name (vga, cga);\n"
    "remap also takes own: the picture's own colours.\n";

// A picture with the table navy, red, white has them at 0, 1 and 2, while the shipped vga has them
// at 4, 9 and 15. Its colours are therefore all in vga, but none at its own index, which is what
// ShippedPalettesByName relies on.
const Rgb kNavy{0, 0, 128};
const Rgb kRed{255, 0, 0};
const Rgb kWhite{255, 255, 255};

// GoogleTest builds a new fixture for each test, so each starts with its own TempDir and sees no
// files of another. The tool runs with that folder as its current one; tests can therefore pass
// bare file names and expect the messages to repeat them exactly.
class PaletteTool : public ::testing::Test {
protected:
    RunResult run(const std::vector<std::string>& args) { return runPaletteTool(args, {dir.path()}); }
    TempDir dir;
};

TEST_F(PaletteTool, ShowListsTheTableAndWhatUsesIt) {
    // The eight pixels use index 0 twice, 1 twice, 2 three times and 5 once. The table has three
    // entries, so 5 has no colour to show and is expected as a line of its own after the others.
    writeFile(dir.file("pic.bmp"), picture({0, 1, 1, 2, 2, 2, 0, 5}, {kNavy, kRed, kWhite}));
    const std::string table = " 0  #000080  2 pixels\n 1  #FF0000  2 pixels\n 2  #FFFFFF  3 pixels\n"
                              " 5  beyond the colour table  1 pixel\n";
    const RunResult plain = run({"show", "pic.bmp"});
    EXPECT_EQ(plain.out, table);
    EXPECT_EQ(plain.err, "");
    // A pixel beyond the table does not make show fail: it lists what is there. The same kind of
    // picture gives status 1 from check, which judges it.
    EXPECT_EQ(plain.status, 0);
}

// On a terminal, a swatch of each colour; NO_COLOR turns them off.
TEST_F(PaletteTool, ShowPaintsASwatchOnATerminal) {
    if (testingWindowsBuild()) GTEST_SKIP() << "the Windows build under wine has no terminal to paint on";
    writeFile(dir.file("pic.bmp"), picture({0, 1, 1, 2, 2, 2, 0, 5}, {kNavy, kRed, kWhite}));
    const std::string script = "/usr/bin/script";
    REQUIRE_TOOL(access(script.c_str(), X_OK) == 0, "script (Debian: bsdutils)");
    // script hands this string to a shell, which splits it into words; that is also why NO_COLOR=1
    // can simply be put in front of it further down.
    const std::string command = std::string(PELGEN_PALETTE_EXE) + " show pic.bmp";
    // The terminal ends each line with CR LF.
    const RunResult tty = runProgram(script, {"-qec", command, "/dev/null"}, {dir.path()});
    // Each swatch is a 24-bit background colour, four spaces and a reset, so navy gives
    // 48;2;0;0;128. Index 5 has no colour, so its line has no swatch and is the same as without a
    // terminal.
    EXPECT_EQ(tty.out, " 0  \033[48;2;0;0;128m    \033[0m #000080  2 pixels\r\n"
                       " 1  \033[48;2;255;0;0m    \033[0m #FF0000  2 pixels\r\n"
                       " 2  \033[48;2;255;255;255m    \033[0m #FFFFFF  3 pixels\r\n"
                       " 5  beyond the colour table  1 pixel\r\n");
    // This is the tool's own status because of script's -e option; without it script would report
    // its own success whatever the command did.
    EXPECT_EQ(tty.status, 0);
    const RunResult noColor = runProgram(script, {"-qec", "NO_COLOR=1 " + command, "/dev/null"}, {dir.path()});
    // Still on a terminal, as the CR LF endings show, so only the variable can have removed the
    // swatches. The text is otherwise that of the piped run.
    EXPECT_EQ(noColor.out, " 0  #000080  2 pixels\r\n 1  #FF0000  2 pixels\r\n 2  #FFFFFF  3 pixels\r\n"
                           " 5  beyond the colour table  1 pixel\r\n");
}

TEST_F(PaletteTool, CheckReportsEveryUsedIndexThatDiffers) {
    // A small palette of three colours, with valid indices 0 to 2. Despite its name it is not the
    // shipped vga; the .hex ending makes it an ordinary file in the test's folder.
    writeFile(dir.file("vga.hex"), std::string("000000\n800000\n008000\n"));
    // This closing line is expected only when each used pixel has a colour and that colour is
    // somewhere in the palette. One missing colour, or one index beyond the picture's own table,
    // and the line must not appear, since a remap could not keep the picture as it is.
    const std::string kAtOtherIndices = "pic.bmp: every colour it uses is in vga.hex, at other indices; remap (REMAP "
                                        "in pelgen_add_bitmap) gives it the palette's indices\n";
    // Each case pairs the output with the status: nothing and 0, or findings and 1. In "two
    // entries swapped" the indices 0, 1, 2, 2, 1, 0, 0, 0 use 1 twice and 2 twice, hence "2
    // pixels" on both lines. Entries no pixel uses are not compared, so white at index 2 passes
    // when only 0 and 1 are used.
    const struct {
        const char* name;
        Bytes bmp;
        std::string out;
        int status;
    } cases[] = {
        {"same colours", picture({0, 1, 2, 2, 1, 0, 0, 0}, {{0, 0, 0}, {128, 0, 0}, {0, 128, 0}}), "", 0},
        {"an unused entry may differ", picture({0, 0, 1, 1, 0, 0, 0, 0}, {{0, 0, 0}, {128, 0, 0}, kWhite}), "", 0},
        // Every colour is in the palette, at other indices: remap would mend it.
        {"two entries swapped", picture({0, 1, 2, 2, 1, 0, 0, 0}, {{0, 0, 0}, {0, 128, 0}, {128, 0, 0}}),
         "pic.bmp: index 1 is #008000 in the picture but #800000 in vga.hex (2 pixels)\n"
         "pic.bmp: index 2 is #800000 in the picture but #008000 in vga.hex (2 pixels)\n" +
             kAtOtherIndices,
         1},
        {"an index past the palette, its colour in it",
         picture({3, 0, 0, 0, 0, 0, 0, 0}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 128, 0}}),
         "pic.bmp: index 3 is #008000 in the picture, and vga.hex has only 3 colours (1 pixel)\n" + kAtOtherIndices, 1},
        // A colour the palette lacks, or none at all: remap would not do.
        {"swapped, and one colour lacking", picture({0, 1, 2, 3, 1, 0, 0, 0}, {{0, 0, 0}, {0, 128, 0}, {128, 0, 0}, kRed}),
         "pic.bmp: index 1 is #008000 in the picture but #800000 in vga.hex (2 pixels)\n"
         "pic.bmp: index 2 is #800000 in the picture but #008000 in vga.hex (1 pixel)\n"
         "pic.bmp: index 3 is #FF0000 in the picture, and vga.hex has only 3 colours (1 pixel)\n",
         1},
        {"an index past the palette", picture({3, 0, 0, 0, 0, 0, 0, 0}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, kRed}),
         "pic.bmp: index 3 is #FF0000 in the picture, and vga.hex has only 3 colours (1 pixel)\n", 1},
        {"an index past the picture's own table", picture({0, 0, 0, 2, 2, 0, 0, 0}, {{0, 0, 0}, {128, 0, 0}}),
         "pic.bmp: index 2 is used by 2 pixels but lies beyond the picture's 2 colours\n", 1},
        {"swapped, and an index past the picture's own table",
         picture({0, 1, 2, 3, 0, 0, 0, 0}, {{0, 0, 0}, {0, 128, 0}, {128, 0, 0}}),
         "pic.bmp: index 1 is #008000 in the picture but #800000 in vga.hex (1 pixel)\n"
         "pic.bmp: index 2 is #800000 in the picture but #008000 in vga.hex (1 pixel)\n"
         "pic.bmp: index 3 is used by 1 pixel but lies beyond the picture's 3 colours\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("pic.bmp"), c.bmp);
        const RunResult r = run({"check", "pic.bmp", "vga.hex"});
        EXPECT_EQ(r.out, c.out);
        // Differences are the command's result and go to standard output; standard error stays
        // empty even when the status is 1.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
    }
}

TEST_F(PaletteTool, RemapKeepsEveryColourAndPelgenConvertsIt) {
    // Red stands twice in the palette, at 1 and 4: the lowest index is taken.
    writeFile(dir.file("pal.hex"), std::string("000000\nFF0000\n000080\nFFFFFF\nFF0000\n"));
    // The picture's table is white, navy, red, an order the palette does not share. By colour,
    // index 0 becomes 3, index 1 becomes 2 and index 2 becomes 1, so 0, 1, 2, 2, 1, 0, 0, 1 turns
    // into the eight values of want below.
    const Bytes original = picture({0, 1, 2, 2, 1, 0, 0, 1}, {kWhite, kNavy, kRed});
    writeFile(dir.file("pic.bmp"), original);
    const RunResult r = run({"remap", "pic.bmp", "pal.hex", "out.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    const Bytes remapped = readFile(dir.file("out.bmp"));
    EXPECT_EQ(getU32(remapped, 14), 40u) << "a 40-byte info header";
    // The height is signed in the file and a positive one means that the bottom row comes first. A
    // top-down picture would hold -2, which getU32 would return as a very large number.
    EXPECT_EQ(getU32(remapped, 22), 2u) << "bottom-up";
    // The palette has five colours, yet the table written is the full sixteen entries of a 4-bit
    // picture.
    EXPECT_EQ(getU32(remapped, 46), 16u) << "the palette's 16 entries";
    // The pixels start after the 14-byte file header, the 40-byte info header and 16 entries of 4
    // bytes: at 118.
    EXPECT_EQ(getU32(remapped, 10), 14u + 40 + 64);
    const auto index = pixelsOf(remapped);
    const std::uint8_t want[8] = {3, 2, 1, 1, 2, 3, 3, 2};
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(index(i % 4, i / 4), want[i]) << i;
    EXPECT_EQ(runPelgen({"out.bmp", "out.c"}, {dir.path()}).status, 0);
    // The input is compared byte for byte after the remap and the conversion, so neither may touch
    // it.
    EXPECT_EQ(readFile(dir.file("pic.bmp")), original);

    // A colour the palette lacks: refused, with the colours, and no output.
    writeFile(dir.file("small.hex"), std::string("FFFFFF\n"));
    // White is in this palette and so is not named. Navy is used at positions 1, 4 and 7 and red
    // at 2 and 3, which gives the counts 3 and 2 in the message.
    const RunResult lacking = run({"remap", "pic.bmp", "small.hex", "none.bmp"});
    EXPECT_EQ(lacking.status, 1);
    EXPECT_EQ(lacking.err, "pelgen-palette: pic.bmp: small.hex lacks colours that the picture uses: #000080 "
                           "(3 pixels), #FF0000 (2 pixels); nothing was written\n"
                           "pelgen-palette: --nearest, --dither or --ordered maps them to the palette's nearest colours\n");
    EXPECT_FALSE(fileExists(dir.file("none.bmp")));
}

TEST_F(PaletteTool, ExportPutsEachColourAtTheValuePelgenWrites) {
    writeFile(dir.file("pal.hex"), std::string("000080\nFF0000\nFFFFFF\n"));
    ASSERT_EQ(run({"export", "pal.hex", "pal.c", "title"}).status, 0);
    const std::string c = readOutput(dir.file("pal.c"));
    // The value is the index plus one, wrapped at sixteen: index 0 is at value 1, index 14 at
    // value 15, and index 15 comes round to value 0. The three colours fill values 1 to 3, and the
    // other entries are black and marked unused.
    EXPECT_NE(c.find("const unsigned char PAL_title[16][3] = {\n"
                     "    {  0,   0,   0},  /* value 0: index 15, unused */\n"
                     "    {  0,   0, 128},  /* value 1: index 0 */\n"
                     "    {255,   0,   0},  /* value 2: index 1 */\n"
                     "    {255, 255, 255},  /* value 3: index 2 */\n"
                     "    {  0,   0,   0},  /* value 4: index 3, unused */\n"),
              std::string::npos)
        << c;
    // The last row is checked apart because it has no comma after it and is followed by the
    // closing brace.
    EXPECT_NE(c.find("    {  0,   0,   0}   /* value 15: index 14, unused */\n};\n"), std::string::npos) << c;
    // The root becomes part of the array's name, PAL_title above, so a word with a hyphen is
    // refused as a usage error.
    EXPECT_EQ(run({"export", "pal.hex", "pal.c", "not-c"}).status, 2);
}

TEST_F(PaletteTool, StatusesAndMessagesNameTheFile) {
    writeFile(dir.file("pic.bmp"), picture({0, 0, 0, 0, 0, 0, 0, 0}, {kNavy}));
    writeFile(dir.file("bad.gpl"), std::string("GIMP Palette\n1 2\n"));
    // The length is given because the text holds a zero byte: built from the literal alone, the
    // string would end after the first four bytes. The same holds for cut.png below.
    writeFile(dir.file("x.jpg"), std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10));
    writeFile(dir.file("x.gif"), std::string("GIF89a\1\0\1\0"));
    writeFile(dir.file("notes.txt"), std::string("a picture of the hero\n"));
    // Notes saved on Windows: every line ends in CR LF, still text.
    writeFile(dir.file("crlf.txt"), std::string("hero, frame 1\r\nhero, frame 2\r\n"));
    writeFile(dir.file("empty.png"), std::string());
    writeFile(dir.file("hero.c"), std::string("#include \"bitmaps.h\"\nconst static unsigned char PLX_raw_hero[] = {\n"));
    // Twelve bytes of a PNG: its signature and no more.
    writeFile(dir.file("cut.png"), std::string("\x89PNG\r\n\x1A\n\0\0\0\x0D", 12));
    // Only the first line of the usage, since the loop compares just the start of the error text.
    // TheCommandLineByteForByte compares the whole.
    const std::string usage = "usage: pelgen-palette show <picture>\n";
    const std::string reads = "; pelgen-palette reads PNG, BMP, GIF and Aseprite\n";
    // Ten bytes of a GIF: refused by giflib's reader, or by a build without it.
    const bool gif = !testingWindowsBuild() && gifSupported();
    // With giflib only the name in front is expected, because the rest of the message depends on
    // how the reader fails. Without it the whole sentence is fixed and can be compared.
    const std::string gifRefused =
        gif ? "pelgen-palette: x.gif " : "pelgen-palette: x.gif is a GIF file; this build of pelgen-palette reads no GIF "
                                         "(it was built without giflib)\n";
    // 60 bytes that claim ten billion pixels: refused before a pixel is read.
    writeFile(dir.file("bomb.bmp"), encode(claimingSize(100000, 100000)));
    // A picture that is there but cannot be read as one gives 1; wrong words, a missing file or a
    // bad palette give 2. So x.jpg gives 1 as the picture of show, but 2 as the palette of check.
    // The options are also tried after the file names, where a conflicting --dither, or a
    // --transparent with no number behind it, must still be noticed.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;  // its start
    } cases[] = {
        {{}, 2, usage},
        {{"show"}, 2, usage},
        {{"paint", "pic.bmp"}, 2, "pelgen-palette: no command \"paint\"; the commands are "},
        {{"check", "pic.bmp"}, 2, usage},
        {{"show", "missing.bmp"}, 2, "pelgen-palette: can not read missing.bmp: No such file or directory\n"},
        {{"check", "pic.bmp", "bad.gpl"}, 2, "pelgen-palette: bad.gpl:2: expected a colour"},
        {{"check", "pic.bmp", "pic.txt"}, 2, "pelgen-palette: can not read pic.txt: No such file or directory\n"},
        {{"show", "x.jpg"}, 1, "pelgen-palette: x.jpg is a JPEG file" + reads},
        {{"check", "x.gif", kVga}, 1, gifRefused},
        {{"remap", "notes.txt", kVga, "out.bmp"}, 1, "pelgen-palette: notes.txt is a text file" + reads},
        {{"show", "crlf.txt"}, 1, "pelgen-palette: crlf.txt is a text file" + reads},
        {{"show", "empty.png"}, 1, "pelgen-palette: empty.png is empty" + reads},
        {{"show", "hero.c"}, 1, "pelgen-palette: hero.c is C source written by pelgen, not a picture" + reads},
        {{"show", "cut.png"}, 1, "pelgen-palette: cut.png "},
        {{"remap", "bomb.bmp", "own", "out.bmp"}, 1,
         "pelgen-palette: bomb.bmp claims 100000 by 100000 pixels; pelgen-palette reads at most 16777216 (4096 by "
         "4096)\n"},
        {{"check", "pic.bmp", "x.jpg"}, 2, "pelgen-palette: x.jpg is a JPEG file" + reads},
        {{"remap", "--nearest", "--dither", "pic.bmp", kVga, "out.bmp"}, 2,
         "pelgen-palette: --nearest, --dither and --ordered can not be given together\n"},
        {{"remap", "--ordered", "pic.bmp", kVga, "out.bmp", "--dither"}, 2,
         "pelgen-palette: --nearest, --dither and --ordered can not be given together\n"},
        {{"remap", "--transparent", "16", "pic.bmp", kVga, "out.bmp"}, 2,
         "pelgen-palette: --transparent takes a palette index from 0 to 15\n"},
        {{"remap", "pic.bmp", kVga, "out.bmp", "--transparent"}, 2,
         "pelgen-palette: --transparent takes a palette index from 0 to 15\n"},
        {{"remap", "--fast", "pic.bmp", kVga, "out.bmp"}, 2, "pelgen-palette: remap has no option --fast\n"},
        {{"remap", "--nearest", "pic.bmp", kVga}, 2, usage},
        {{"export", "pic.bmp", "pal.c", "x y"}, 2, "pelgen-palette: \"x y\" would not make a C identifier"},
    };
    for (const auto& c : cases) {
        // The first case has no arguments and the second has one, so both lengths are tested
        // before an element is read.
        SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        // If the error text is shorter than expected, substr returns all of it and the comparison
        // fails as it should; it does not throw.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(r.out, "");
    }
    // One look after the loop is enough: each case that names out.bmp or pal.c is refused, so a
    // file here means that one of them wrote before it had checked its arguments.
    EXPECT_FALSE(fileExists(dir.file("out.bmp")));
    EXPECT_FALSE(fileExists(dir.file("pal.c")));
}

// The command line itself: help, version, commands that are not there and
// commands given the wrong words, byte for byte. None of them touches a file.
TEST_F(PaletteTool, TheCommandLineByteForByte) {
    writeFile(dir.file("pic.bmp"), picture({0, 0, 0, 0, 0, 0, 0, 0}, {kNavy}));
    // Which formats the binary under test reads: the Windows build is made
    // without libpng; this one reads PNG when its library does.
    const bool png = !testingWindowsBuild() && pngSupported();
    // The Windows build has no giflib; its zlib is the cross build's own.
    const bool gif = !testingWindowsBuild() && gifSupported();
    // Holds the PNG and GIF parts alone. The Aseprite line is kept in its own string so that a
    // Windows build, whose last line cannot be predicted in full, can still be compared up to that
    // point.
    const std::string version =
        std::string("pelgen-palette ") + PELGEN_TEST_VERSION + "\n" +
        (png ? std::string("reads PNG (through libpng ") + pngLibraryVersion() + ") and BMP\n"
             : "reads BMP; this build of pelgen-palette reads no PNG (it was built without libpng)\n") +
        (gif ? std::string("reads GIF (through giflib ") + gifLibraryVersion() + ")\n"
             : "this build of pelgen-palette reads no GIF (it was built without giflib)\n");
    const std::string aseprite = asepriteCompressedSupported()
                                     ? std::string("reads Aseprite (its compressed cels through zlib ") +
                                           zlibLibraryVersion() + ")\n"
                                     : "reads Aseprite, but no compressed cels (it was built without zlib)\n";
    // An unknown word is quoted back before the full usage. A known command with wrong arguments
    // gets the usage without this line, and that difference is what separates the two groups of
    // cases below.
    auto noCommand = [](const std::string& word) {
        return "pelgen-palette: no command \"" + word + "\"; the commands are show, check, remap, export, make, view, frames\n" +
               kUsage;
    };
    // Taken after pic.bmp is written and compared after each command, so a file created, changed
    // or removed by any case shows up at that case.
    const auto before = dir.snapshot();
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--help"}, 0, kUsage, ""},
        {{"-h"}, 0, kUsage, ""},
        {{"--version"}, 0, version + aseprite, ""},
        {{}, 2, "", kUsage},
        // A command asked for its help.
        {{"remap", "--help"}, 0, kUsage, ""},
        {{"view", "pic.bmp", "-h"}, 0, kUsage, ""},
        {{"show", "--help"}, 0, kUsage, ""},
        // A known command with the wrong words: the usage alone.
        {{"--help", "show"}, 2, "", kUsage},
        {{"--version", "pic.bmp"}, 2, "", kUsage},
        {{"show"}, 2, "", kUsage},
        {{"show", "pic.bmp", "pic.bmp"}, 2, "", kUsage},
        {{"check", "pic.bmp"}, 2, "", kUsage},
        {{"remap", "pic.bmp", "vga"}, 2, "", kUsage},
        {{"export", "pic.bmp", "pal.c"}, 2, "", kUsage},
        {{"export", "pic.bmp", "pal.c", "pal", "more"}, 2, "", kUsage},
        // The build step's own command, not offered, but no unknown one.
        {{"prepare", "pic.bmp"}, 2, "", kUsage},
        // Any other word is named.
        {{"view2", "pic.bmp"}, 2, "", noCommand("view2")},
        {{"Show", "pic.bmp"}, 2, "", noCommand("Show")},
        {{"help"}, 2, "", noCommand("help")},
        {{"--nearest", "pic.bmp", "vga", "out.bmp"}, 2, "", noCommand("--nearest")},
        {{"pic.bmp"}, 2, "", noCommand("pic.bmp")},
        {{""}, 2, "", noCommand("")},
        // Shown, not obeyed, by the terminal: control characters as '?'.
        {{"\033[31mred"}, 2, "", noCommand("?[31mred")},
    };
    for (const auto& c : cases) {
        std::string line;
        // Each argument is quoted so that a failure shows the empty one as '' and not as nothing.
        for (const std::string& arg : c.args) line += " '" + arg + "'";
        SCOPED_TRACE("pelgen-palette" + line);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        if (c.args == std::vector<std::string>{"--version"} && testingWindowsBuild()) {
            // Its last line names the cross build's zlib, whose version this build does not know.
            EXPECT_EQ(r.out.substr(0, version.size()), version);
            EXPECT_EQ(r.out.substr(version.size(), 14), "reads Aseprite");
            // One line end after the compared part means that the Aseprite line is the last and
            // that nothing follows it.
            EXPECT_EQ(std::count(r.out.begin() + static_cast<std::ptrdiff_t>(version.size()), r.out.end(), '\n'), 1);
        } else {
            EXPECT_EQ(r.out, c.out);
        }
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(dir.snapshot(), before);
    }
}

// vga and cga are the palettes that come with pelgen, found beside this
// build's program. A file of that name in the current folder does not
// change what the name means (as PALETTE vga in CMake); ./vga is the file.
TEST_F(PaletteTool, ShippedPalettesByName) {
    // Index 0 is used three times, 1 twice and 2 three times; these are the counts in the messages
    // for vga and, for navy and red, in the one for cga.
    writeFile(dir.file("pic.bmp"), picture({0, 1, 1, 2, 2, 2, 0, 0}, {kNavy, kRed, kWhite}));
    const std::string againstVga = "pic.bmp: index 0 is #000080 in the picture but #000000 in vga (3 pixels)\n"
                                   "pic.bmp: index 1 is #FF0000 in the picture but #800000 in vga (2 pixels)\n"
                                   "pic.bmp: index 2 is #FFFFFF in the picture but #008000 in vga (3 pixels)\n"
                                   "pic.bmp: every colour it uses is in vga, at other indices; remap (REMAP in "
                                   "pelgen_add_bitmap) gives it the palette's indices\n";
    // Compares the three results whole, so an unexpected warning on either stream fails a case
    // even if its status is right.
    auto expect = [&](const RunResult& r, int status, const std::string& out, const std::string& err) {
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, err);
    };
    expect(run({"check", "pic.bmp", "vga"}), 1, againstVga, "");

    // remap onto vga: navy, red and white are VGA's 4, 9 and 15.
    expect(run({"remap", "pic.bmp", "vga", "out.bmp"}), 0, "", "");
    const auto index = pixelsOf(readFile(dir.file("out.bmp")));
    const std::uint8_t want[8] = {4, 9, 9, 15, 15, 15, 4, 4};
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(index(i % 4, i / 4), want[i]) << i;
    // The output of remap must pass check against the same palette, which ties the two commands to
    // one reading of vga.
    expect(run({"check", "out.bmp", "vga"}), 0, "", "");
    // CGA has white, but neither this navy nor this red.
    expect(run({"remap", "pic.bmp", "cga", "cga.bmp"}), 1, "",
           "pelgen-palette: pic.bmp: cga lacks colours that the picture uses: #000080 (3 pixels), #FF0000 (2 "
           "pixels); nothing was written\n"
           "pelgen-palette: --nearest, --dither or --ordered maps them to the palette's nearest colours\n");
    EXPECT_FALSE(fileExists(dir.file("cga.bmp")));

    // A picture named vga in the current folder, whose table is the picture's own.
    writeFile(dir.file("vga"), picture({0, 0, 0, 0, 0, 0, 0, 0}, {kNavy, kRed, kWhite}));
    expect(run({"check", "pic.bmp", "vga"}), 1, againstVga, "");
    expect(run({"check", "pic.bmp", "./vga"}), 0, "", "");
    expect(run({"export", "./vga", "own.c", "own"}), 0, "", "");
    EXPECT_NE(readOutput(dir.file("own.c")).find("    {  0,   0, 128},  /* value 1: index 0 */\n"), std::string::npos);

    // No such palette, and no such file.
    expect(run({"check", "pic.bmp", "vgaa"}), 2, "", "pelgen-palette: can not read vgaa: No such file or directory\n");
    // Only the exact name stands for a shipped palette; another case or an ending makes the word a
    // path, and no such file is in the folder.
    expect(run({"check", "pic.bmp", "VGA.gpl"}), 2, "",
           "pelgen-palette: can not read VGA.gpl: No such file or directory\n");
}

TEST_F(PaletteTool, OutputsThatAreInputsAreRefused) {
    const Bytes original = picture({0, 0, 0, 0, 0, 0, 0, 0}, {kNavy});
    writeFile(dir.file("pic.bmp"), original);
    const std::string palette = "000080\n";
    writeFile(dir.file("pal.hex"), palette);
    // The link's target is relative and is resolved from the link's own folder, so link.bmp leads
    // to pic.bmp. Comparing the names alone would miss this case, and ./pic.bmp as well.
    ASSERT_EQ(symlink("pic.bmp", dir.file("link.bmp").c_str()), 0);
    const auto before = dir.snapshot();
    // The palette counts as an input as much as the picture does. The message repeats the output
    // as it was typed, so ./pic.bmp keeps its dot.
    const struct {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{"remap", "pic.bmp", "pal.hex", "pic.bmp"}, "pic.bmp"},
        {{"remap", "pic.bmp", "pal.hex", "./pic.bmp"}, "./pic.bmp"},
        {{"remap", "pic.bmp", "pal.hex", "link.bmp"}, "link.bmp"},
        {{"remap", "pic.bmp", "pal.hex", "pal.hex"}, "pal.hex"},
        {{"export", "pal.hex", "pal.hex", "x"}, "pal.hex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " to " + c.output);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "pelgen-palette: " + c.output + " is also an input; nothing was written\n");
        // The snapshot is compared inside the loop because the cases share their inputs: one
        // overwritten file would spoil those after it.
        EXPECT_EQ(dir.snapshot(), before);
    }
}

// ImageMagick's decoding of a picture: red, green, blue for every pixel.
std::string decodedRgb(const std::string& file, const TempDir& dir) {
    // Raw samples on standard output, three bytes for a pixel and no header: a picture of 22 by 7
    // gives 462 bytes. They may include zero bytes, so the result is data and not text.
    const RunResult r = runProgram(kImageMagick, {file, "-depth", "8", "rgb:-"}, {dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST_F(PaletteTool, RealEncodersTablesAreCheckedAndRemapped) {
    REQUIRE_TOOL(!kImageMagick.empty(), "ImageMagick (Debian: imagemagick)");
    REQUIRE_TOOL(!kPpmToBmp.empty(), "ppmtobmp (Debian: netpbm)");
    // The fixed seed makes the separate runs below draw the same picture. A row of 22 pixels at 4
    // bits takes 11 bytes, which a BMP pads to 12, so a reader that forgot the padding would go
    // wrong from the second row on.
    const std::vector<std::string> plasma = {"-seed", "9", "-size", "22x7", "plasma:fractal", "-colors", "16"};
    // Puts the output's own arguments after the shared ones, since ImageMagick applies its
    // arguments in order and the file to write comes last.
    auto args = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = plasma;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    ASSERT_EQ(runProgram(kImageMagick, args({"-type", "Palette", "BMP3:im3.bmp"}), {dir.path()}).status, 0);
    ASSERT_EQ(runProgram(kImageMagick, args({"-type", "Palette", "BMP:im5.bmp"}), {dir.path()}).status, 0);
    ASSERT_EQ(runProgram(kImageMagick, args({"pic.ppm"}), {dir.path()}).status, 0);
    // A shell is needed for the redirection, as ppmtobmp writes to standard output. -bpp 4 asks
    // for the 4-bit depth even if the picture has few colours.
    const RunResult netpbm = runProgram("sh", {"-c", kPpmToBmp + " -bpp 4 pic.ppm > pbm.bmp"}, {dir.path()});
    ASSERT_EQ(netpbm.status, 0) << netpbm.err;

    for (const std::string name : {"im3.bmp", "im5.bmp", "pbm.bmp"}) {
        SCOPED_TRACE(name);
        const Bytes file = readFile(dir.file(name));
        // An encoder may write 0 for a full table, which at 4 bits is 16 entries.
        const std::uint32_t colors = getU32(file, 46) == 0 ? 16 : getU32(file, 46);
        // The info header starts with its own size, and the encoders need not use the same one.
        // Adding it to the 14-byte file header finds the table: at 54 for a 40-byte header.
        const std::size_t table = 14 + getU32(file, 14);
        // The encoder's own table, reversed: another order of the same colours.
        std::string reversed;
        std::vector<std::string> hex(colors);
        for (std::uint32_t i = 0; i < colors; ++i) {
            char text[8];
            // The file stores blue, green, red, so the bytes are read from last to first to give
            // RRGGBB. Eight characters hold the six digits and the final zero.
            std::snprintf(text, sizeof text, "%02X%02X%02X", file[table + 4 * i + 2], file[table + 4 * i + 1],
                          file[table + 4 * i]);
            hex[i] = text;
        }
        // The index is tested before it is lowered, so an unsigned counter can still reach 0: with
        // 3 colours it visits 2, 1 and 0.
        for (std::uint32_t i = colors; i-- > 0;) reversed += hex[i] + "\n";
        writeFile(dir.file("reversed.hex"), reversed);

        // check names exactly the used indices whose colour moved.
        const auto index = pixelsOf(file);
        std::vector<bool> used(16, false);
        for (std::uint32_t y = 0; y < 7; ++y) {
            for (std::uint32_t x = 0; x < 22; ++x) used[index(x, y)] = true;
        }
        std::size_t differing = 0;
        // In the reversed palette index i holds what was at colors - 1 - i: with 16 colours, index
        // 0 is compared with entry 15. Counting by colour and not by position leaves out a middle
        // entry and equal colours that change places, since check has nothing to report there.
        for (std::uint32_t i = 0; i < colors; ++i) differing += used[i] && hex[i] != hex[colors - 1 - i];
        // The same colours: a last line says that remap would mend it.
        const RunResult checked = run({"check", name, "reversed.hex"});
        EXPECT_EQ(checked.status, differing == 0 ? 0 : 1);
        const std::string mended = name + ": every colour it uses is in reversed.hex, at other indices; remap (REMAP "
                                   "in pelgen_add_bitmap) gives it the palette's indices\n";
        // One line for each differing index and one closing line, or no output at all when nothing
        // differs.
        EXPECT_EQ(static_cast<std::size_t>(std::count(checked.out.begin(), checked.out.end(), '\n')),
                  differing == 0 ? 0 : differing + 1)
            << checked.out;
        if (differing != 0) {
            // The smaller of the two lengths keeps the start from going below zero: with output
            // shorter than the expected line, substr would otherwise throw instead of letting the
            // comparison fail.
            EXPECT_EQ(checked.out.substr(checked.out.size() - std::min(mended.size(), checked.out.size())), mended);
        }

        // remap, pelgen, and the exported palette give ImageMagick's colours.
        ASSERT_EQ(run({"remap", name, "reversed.hex", "remapped.bmp"}).status, 0);
        ASSERT_EQ(run({"export", "reversed.hex", "pal.c", "x"}).status, 0);
        ASSERT_EQ(runPelgen({"remapped.bmp", "out.c"}, {dir.path()}).status, 0);
        const std::string c = readOutput(dir.file("out.c"));
        const std::string exported = readOutput(dir.file("pal.c"));
        std::vector<Rgb> byValue;
        // Each row of the exported array starts with four spaces and a brace. Rows are in the
        // order of their values, so a row's position in byValue is the value that pelgen writes
        // for that colour.
        for (std::size_t at = exported.find("    {"); at != std::string::npos; at = exported.find("    {", at + 1)) {
            Rgb rgb{};
            std::sscanf(exported.c_str() + at, "    {%u, %u, %u}", &rgb.red, &rgb.green, &rgb.blue);
            byValue.push_back(rgb);
        }
        // Checked before the loop below, which uses 4-bit values from 0 to 15 as positions without
        // a further test.
        ASSERT_EQ(byValue.size(), 16u);
        std::string seen;
        // The text between the first opening brace that ends a line and the first closing one: the
        // initial values of the array alone.
        const std::string body = c.substr(c.find("{\n") + 2, c.find("};") - c.find("{\n") - 2);
        std::istringstream values(body);
        for (std::string word; values >> word;) {
            // Words are split at white space and keep their comma; stoul stops reading there.
            const unsigned v = static_cast<unsigned>(std::stoul(word));
            // A byte holds two pixels, the left one in the high half. 33, or 0x21, is value 2 and
            // then value 1, which the export lists as palette indices 1 and 0.
            for (const unsigned value : {v >> 4, v & 0x0Fu}) {
                seen += {static_cast<char>(byValue[value].red), static_cast<char>(byValue[value].green),
                         static_cast<char>(byValue[value].blue)};
            }
        }
        // The whole chain must reproduce the original colours: the remapped indices, pelgen's
        // values and the exported table all have to agree. A plain truth test keeps a failure from
        // printing hundreds of raw bytes.
        EXPECT_TRUE(seen == decodedRgb(name, dir)) << "the remapped picture shows other colours";
    }
}

}  // namespace
