// SPDX-License-Identifier: MIT
// pelgen-palette make end to end: the palette files it writes, byte for
// byte against reviewed goldens (the same from the Windows build), read
// back by the palette reader and by export in every format; kept and
// transparent entries where they were asked for; the same palette in any
// order of the pictures; its lines; and every refusal, which writes
// nothing. How the colours are chosen is the colour layer's, tested there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "palette/palettefile.h"
#include "support/bmpfile.h"
#include "support/expected.h"
#include "support/run.h"

namespace {

const std::string kGolden = PELGEN_GOLDEN;

// Two 4 by 2 pictures of five colours in all, black in both.
std::uint32_t heroPixel(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t rows[2][4] = {{0x000000, 0xC03020, 0xC03020, 0xFFFFFF}, {0x000000, 0x000000, 0xC03020, 0xFFFFFF}};
    return rows[y][x];
}
std::uint32_t titlePixel(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t rows[2][4] = {{0x1D2B53, 0x1D2B53, 0x1D2B53, 0xFFEC27}, {0x000000, 0x1D2B53, 0xFFEC27, 0xFFEC27}};
    return rows[y][x];
}

// More colours than a palette holds: a blue to orange gradient, lighter
// further down (128 colours), and pixel art of twenty.
std::uint32_t gradientPixel(std::uint32_t x, std::uint32_t y) {
    const auto channel = [&](std::uint32_t from, std::uint32_t to) {
        return std::min<std::uint32_t>(255, (from * (15 - x) + to * x) / 15 + y * 9);
    };
    return channel(40, 230) << 16 | channel(60, 150) << 8 | channel(160, 50);
}
const std::uint32_t kArt[20] = {0x000000, 0x1D2B53, 0x7E2553, 0x008751, 0xAB5236, 0x5F574F, 0xC2C3C7,
                                0xFFF1E8, 0xFF004D, 0xFFA300, 0xFFEC27, 0x00E436, 0x29ADFF, 0x83769C,
                                0xFF77A8, 0xFFCCAA, 0x291814, 0x111D35, 0x422136, 0x125359};
std::uint32_t artPixel(std::uint32_t x, std::uint32_t y) { return kArt[(x + y * 8 + y / 2) % 20]; }

struct Rgb {
    unsigned red, green, blue;
    bool operator==(const Rgb& o) const { return red == o.red && green == o.green && blue == o.blue; }
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
    return out << text;
}
Rgb rgbOf(std::uint32_t value) { return {value >> 16 & 0xFF, value >> 8 & 0xFF, value & 0xFF}; }

// The colours of a .hex file make wrote, read here line by line.
std::vector<Rgb> hexColours(const std::string& text) {
    std::vector<Rgb> colours;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(std::regex_match(line, std::regex("[0-9a-f]{6}"))) << "\"" << line << "\"";
        colours.push_back(rgbOf(static_cast<std::uint32_t>(std::stoul(line, nullptr, 16))));
    }
    return colours;
}

// The colours a program gets from export's table, each channel widened
// back to 8 bits by repeating its top bits, as the colour registers show it.
std::vector<Rgb> exportedColours(const std::string& format, const std::string& c) {
    const auto widen = [](unsigned value, unsigned bits) {
        return bits == 8 ? value : (value << (8 - bits)) | (value >> (2 * bits - 8));
    };
    std::vector<Rgb> colours;
    std::istringstream lines(c);
    const std::regex triple(R"(^    \{ *(\d+), *(\d+), *(\d+)\}.*)");
    const std::regex word(R"(^    0x([0-9A-F]{4}).*)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, triple)) {
            const unsigned bits = format == "vga6" ? 6 : 8;
            const auto value = [&](std::size_t i) { return static_cast<unsigned>(std::stoul(m[i])); };
            colours.push_back({widen(value(1), bits), widen(value(2), bits), widen(value(3), bits)});
        } else if (std::regex_match(line, m, word)) {
            const unsigned v = static_cast<unsigned>(std::stoul(m[1], nullptr, 16));
            if (format == "rgb565") colours.push_back({widen(v >> 11, 5), widen(v >> 5 & 63, 6), widen(v & 31, 5)});
            if (format == "bgr555") colours.push_back({widen(v & 31, 5), widen(v >> 5 & 31, 5), widen(v >> 10 & 31, 5)});
            if (format == "rgb444") colours.push_back({(v >> 8 & 15) * 17, (v >> 4 & 15) * 17, (v & 15) * 17});
        }
    }
    EXPECT_EQ(colours.size(), 16u) << c;
    return colours;
}

std::string firstDifference(const std::string& got, const std::string& want) {
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return "the first difference is at byte " + std::to_string(at);
}

const char kRegenerate[] =
    "  PELGEN_UPDATE_GOLDEN=1 ctest --preset release -R PaletteMake.ChosenPalettesAreTheReviewedGolden\n"
    "then review the diff of tests/golden/make-* (and view the pictures remapped onto them) before committing it";

class PaletteMake : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir.file("hero.bmp"), truecolourPicture(4, 2, heroPixel));
        writeFile(dir.file("title.bmp"), truecolourPicture(4, 2, titlePixel));
        writeFile(dir.file("gradient.bmp"), truecolourPicture(16, 8, gradientPixel));
        writeFile(dir.file("art.bmp"), truecolourPicture(8, 8, artPixel));
    }
    RunResult run(const std::vector<std::string>& args, RunOptions options = {}) {
        options.dir = dir.path();
        return runPaletteTool(args, options);
    }
    TempDir dir;
};

// A set of five colours comes back exactly, darkest first, in each kind of
// file as the programs that read it write it; the extension's letter case
// does not matter. The goldens were written by hand.
TEST_F(PaletteMake, EachKindOfFileIsTheReviewedGolden) {
    const struct {
        std::string out;
        std::string golden;
    } cases[] = {
        {"set.gpl", "make-set.gpl"}, {"set.GPL", "make-set.gpl"}, {"set.pal", "make-set.pal"},
        {"set.Pal", "make-set.pal"}, {"set.hex", "make-set.hex"}, {"set.HEX", "make-set.hex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        // The name's case stays in the file's title: every run is written
        // as set.*, all but the first by a name that differs in case only.
        const RunResult r = run({"make", "hero.bmp", "title.bmp", c.out});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "hero.bmp: 3 colours; no pixel changes colour under --nearest\n"
                         "title.bmp: 3 colours; no pixel changes colour under --nearest\n" +
                             c.out + ": 5 colours for 2 pictures; no entry is spare\n");
        const std::string got = readText(dir.file(c.out));
        const std::string want = readText(kGolden + "/" + c.golden);
        EXPECT_TRUE(got == want) << firstDifference(got, want) << "\n" << got;
        std::remove(dir.file(c.out).c_str());
    }
}

// The goldens of palettes chosen for more colours than they hold, made by
// the Linux build and reviewed; the Windows build must write the same
// bytes and lines, and so must any order of the pictures. A deliberate
// change of how colours are chosen shows as a diff of the goldens.
TEST_F(PaletteMake, ChosenPalettesAreTheReviewedGolden) {
    const struct {
        std::vector<std::string> options;
        std::string golden;
    } cases[] = {
        {{}, "make-mixed"},
        {{"--nearest", "--format", "rgb444", "--colours", "8", "--keep", "0=000000"}, "make-mixed-rgb444"},
        {{"--ordered", "--format", "bgr555", "--keep", "1=#FFFFFF", "--transparent", "15"}, "make-mixed-bgr555"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        const std::string paletteFile = kGolden + "/" + c.golden + ".gpl";
        const std::string consoleFile = kGolden + "/" + c.golden + ".console";
        std::vector<std::string> lines;
        std::string made;
        for (const std::vector<std::string>& order : {std::vector<std::string>{"gradient.bmp", "art.bmp", "hero.bmp"},
                                                      std::vector<std::string>{"hero.bmp", "gradient.bmp", "art.bmp"}}) {
            std::vector<std::string> args = {"make"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.insert(args.end(), order.begin(), order.end());
            args.push_back("mixed.gpl");
            const RunResult r = run(args);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const std::string bytes = readText(dir.file("mixed.gpl"));
            if (made.empty()) {
                made = bytes;
            } else {
                EXPECT_TRUE(bytes == made) << "another order of the pictures gave another palette:\n" << bytes << made;
            }
            // A line a picture in the order given; the same lines whatever the order.
            std::istringstream said(r.out);
            std::vector<std::string> these;
            for (std::string line; std::getline(said, line);) these.push_back(line);
            ASSERT_EQ(these.size(), 4u) << r.out;
            for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(these[i].rfind(order[i] + ": ", 0), 0u) << these[i];
            std::sort(these.begin(), these.end());
            if (lines.empty()) {
                lines = these;
            } else {
                EXPECT_EQ(these, lines);
            }
        }
        std::string console;
        for (const std::string& line : lines) console += line + "\n";
        if (updatingGoldens()) {
            writeFile(paletteFile, made);
            writeFile(consoleFile, console);
            std::printf("rewrote %s and %s\n", paletteFile.c_str(), consoleFile.c_str());
            continue;
        }
        ASSERT_TRUE(fileExists(paletteFile)) << paletteFile << " is missing; write the goldens with\n" << kRegenerate;
        const std::string want = readText(paletteFile);
        EXPECT_TRUE(made == want) << firstDifference(made, want) << "\n" << made << "If the palettes changed on purpose, "
                                  << "rewrite the goldens with\n" << kRegenerate;
        EXPECT_EQ(console, readText(consoleFile)) << "If the palettes changed on purpose, rewrite the goldens with\n"
                                                  << kRegenerate;
    }
}

// The three kinds hold the same colours, as the palette reader reads them
// back; export of the palette in the format it was made for gives back
// exactly the colours chosen, every one of them one that format holds.
TEST_F(PaletteMake, EveryFormatGivesColoursItHoldsBackThroughExport) {
    for (const std::string format : {"rgb888", "vga6", "rgb565", "bgr555", "rgb444"}) {
        SCOPED_TRACE(format);
        std::vector<Rgb> first;
        for (const std::string out : {"made.hex", "made.gpl", "made.pal"}) {
            const RunResult r = run({"make", "--format", format, "gradient.bmp", "art.bmp", out});
            ASSERT_EQ(r.status, 0) << r.err;
            Palette palette{};
            std::string why;
            ASSERT_TRUE(readPalette(out, readText(dir.file(out)), palette, why)) << why;
            std::vector<Rgb> colours;
            for (std::uint32_t i = 0; i < palette.count; ++i) {
                colours.push_back({palette.colors[i].red, palette.colors[i].green, palette.colors[i].blue});
            }
            if (first.empty()) {
                first = colours;
                EXPECT_EQ(hexColours(readText(dir.file(out))), colours);
            } else {
                EXPECT_EQ(colours, first) << out;
            }
        }
        ASSERT_EQ(first.size(), 16u);
        const RunResult exported = run({"export", "--format", format, "--order", "index", "made.hex", "made.c", "made"});
        ASSERT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(exportedColours(format, readOutput(dir.file("made.c"))), first);
    }
}

// Kept entries sit at their index with their colour; the transparent entry
// is black, or the colour kept there, and no opaque pixel takes it: a
// picture whose colours all fit gets each of them at another entry, black
// included, and remap onto the palette leaves that entry to the
// transparent pixels alone.
TEST_F(PaletteMake, KeptAndTransparentEntriesStayWhereTheyWereAsked) {
    // Black, red and a teal, with a transparent corner and middle.
    const auto spritePixel = [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
        if ((x + y < 2) || (y == 2 && x == 3)) return 0x00000000;
        return 0xFF000000 | (x < 2 ? 0x000000 : y < 2 ? 0xC03020 : 0x008751);
    };
    writeFile(dir.file("sprite.bmp"), truecolourPicture(6, 4, spritePixel, true));
    const struct {
        std::vector<std::string> options;
        std::vector<std::pair<unsigned, Rgb>> entries;  // index and colour
        int transparent;
    } cases[] = {
        {{"--transparent", "0"}, {{0, rgbOf(0x000000)}}, 0},
        {{"--transparent", "3", "--keep", "3=FF00FF"}, {{3, rgbOf(0xFF00FF)}}, 3},
        {{"--colours", "6", "--transparent", "5", "--keep", "0=#FFFFFF", "--keep", "2=1d2b53"},
         {{0, rgbOf(0xFFFFFF)}, {2, rgbOf(0x1D2B53)}, {5, rgbOf(0x000000)}},
         5},
        {{"--format", "bgr555", "--keep", "4=FF0000"}, {{4, rgbOf(0xFF0000)}}, -1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"make"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"sprite.bmp", "made.hex"});
        SCOPED_TRACE(args[1] + " " + args[2]);
        const RunResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<Rgb> palette = hexColours(readText(dir.file("made.hex")));
        for (const auto& entry : c.entries) {
            ASSERT_LT(entry.first, palette.size());
            EXPECT_EQ(palette[entry.first], entry.second) << "entry " << entry.first;
        }
        if (c.transparent < 0) continue;
        // Every opaque colour is in the palette at an entry of its own.
        for (const std::uint32_t colour : {0x000000u, 0xC03020u, 0x008751u}) {
            bool found = false;
            for (std::size_t i = 0; i < palette.size(); ++i) {
                found = found || (static_cast<int>(i) != c.transparent && palette[i] == rgbOf(colour));
            }
            EXPECT_TRUE(found) << rgbOf(colour) << " has no entry besides the transparent one";
        }
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "sprite.bmp: 3 colours; no pixel changes colour under --nearest");
        const RunResult remapped =
            run({"remap", "--nearest", "--transparent", std::to_string(c.transparent), "sprite.bmp", "made.hex", "out.bmp"});
        ASSERT_EQ(remapped.status, 0) << remapped.err;
        const auto index = pixelsOf(readFile(dir.file("out.bmp")));
        for (std::uint32_t y = 0; y < 4; ++y) {
            for (std::uint32_t x = 0; x < 6; ++x) {
                EXPECT_EQ(index(x, y) == c.transparent, spritePixel(x, y) >> 24 == 0) << x << "," << y;
            }
        }
    }
}

// What changes under --nearest, and how many entries are left spare.
TEST_F(PaletteMake, TheLinesSayWhatChangesAndWhatIsSpare) {
    const RunResult fewer = run({"make", "--colours", "4", "hero.bmp", "title.bmp", "four.hex"});
    ASSERT_EQ(fewer.status, 0) << fewer.err;
    const std::vector<Rgb> four = hexColours(readText(dir.file("four.hex")));
    ASSERT_EQ(four.size(), 4u);
    // Five colours onto four: at least one colour, of one or two pixels, moves.
    const std::regex line("hero\\.bmp: 3 colours; (no pixel changes colour|[1-9]\\d* pixels? changes? colour) under "
                          "--nearest(; the largest change is #[0-9A-F]{6} -> #[0-9A-F]{6})?\n"
                          "title\\.bmp: 3 colours; .*\nfour\\.hex: 4 colours for 2 pictures; no entry is spare\n");
    EXPECT_TRUE(std::regex_match(fewer.out, line)) << fewer.out;
    EXPECT_EQ(fewer.out.find("no pixel changes colour under --nearest\ntitle"), std::string::npos)
        << "both pictures unchanged on four entries:\n" << fewer.out;

    // An entry kept beyond the picture's colours: the free ones between
    // them are spare.
    const RunResult spare = run({"make", "--keep", "7=FF00FF", "hero.bmp", "spare.hex"});
    ASSERT_EQ(spare.status, 0) << spare.err;
    const std::vector<Rgb> entries = hexColours(readText(dir.file("spare.hex")));
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries[7], rgbOf(0xFF00FF));
    std::size_t black = 0;
    for (std::size_t i = 0; i < 7; ++i) black += entries[i] == rgbOf(0) ? 1u : 0u;
    EXPECT_EQ(black, 5u) << "the picture's black and four spare entries";
    EXPECT_EQ(spare.out, "hero.bmp: 3 colours; no pixel changes colour under --nearest\n"
                         "spare.hex: 8 colours for 1 picture; 4 entries are spare (black)\n");
}

// Every entry kept: the pictures' colours all go to them. One colour of
// one pixel moves: the singular.
TEST_F(PaletteMake, EveryEntryKept) {
    writeFile(dir.file("dot.bmp"), truecolourPicture(2, 1, [](std::uint32_t x, std::uint32_t) {
        return x == 0 ? 0x000000u : 0x101010u;
    }));
    const RunResult dot = run({"make", "--colours", "2", "--keep", "0=000000", "--keep", "1=FFFFFF", "dot.bmp", "two.hex"});
    ASSERT_EQ(dot.status, 0) << dot.err;
    EXPECT_EQ(readText(dir.file("two.hex")), "000000\nffffff\n");
    EXPECT_EQ(dot.out, "dot.bmp: 2 colours; 1 pixel changes colour under --nearest; the largest change is "
                       "#101010 -> #000000\ntwo.hex: 2 colours for 1 picture; no entry is spare\n");
}

// --like gives an unchanged set the indices of the earlier palette.
TEST_F(PaletteMake, LikeKeepsTheIndicesOfAnEarlierPalette) {
    writeFile(dir.file("earlier.hex"), std::string("ffffff\nc03020\n000000\nffec27\n1d2b53\n"));
    const RunResult r = run({"make", "--like", "earlier.hex", "title.bmp", "hero.bmp", "again.hex"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readText(dir.file("again.hex")), readText(dir.file("earlier.hex")));
}

// The palette written down standard output, named by the file that
// standard output goes to: the lines go to standard error.
TEST_F(PaletteMake, APaletteDownStandardOutput) {
    if (testingWindowsBuild()) GTEST_SKIP() << "a POSIX facility: standard output known by its file";
    const RunResult r = run({"make", "hero.bmp", "title.bmp", "set.gpl"}, [&] {
        RunOptions options;
        options.stdoutFile = dir.file("set.gpl");
        return options;
    }());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "hero.bmp: 3 colours; no pixel changes colour under --nearest\n"
                     "title.bmp: 3 colours; no pixel changes colour under --nearest\n"
                     "set.gpl: 5 colours for 2 pictures; no entry is spare\n");
    EXPECT_EQ(readText(dir.file("set.gpl")), readText(kGolden + "/make-set.gpl"));
}

// Names reach the terminal and the file without their control characters.
TEST_F(PaletteMake, NamesAreShownPrintable) {
    if (testingWindowsBuild()) GTEST_SKIP() << "Windows names hold no control characters";
    writeFile(dir.file("ti\ntle.bmp"), truecolourPicture(4, 2, titlePixel));
    const RunResult r = run({"make", "ti\ntle.bmp", "a\nb.gpl"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ti?tle.bmp: 3 colours; no pixel changes colour under --nearest\n"
                     "a?b.gpl: 3 colours for 1 picture; no entry is spare\n");
    const std::string file = readText(dir.file("a\nb.gpl"));
    EXPECT_EQ(file.substr(0, file.find("  0   0   0")),
              "GIMP Palette\nName: a?b\nColumns: 3\n#\n# Made by pelgen-palette make for 1 picture:\n# ti?tle.bmp\n");
}

// Every refusal in one line with its status, and nothing written.
TEST_F(PaletteMake, RefusalsSayWhyAndWriteNothing) {
    writeFile(dir.file("notes.bmp"), std::string("not a picture\n"));
    writeFile(dir.file("pal.gpl"), readText(std::string(PELGEN_PALETTES) + "/cga.gpl"));
    const std::string noPictures =
        "make takes one or more pictures, then the palette file to write, as in pelgen-palette make title.png "
        "sprites.png game.gpl";
    const std::string noKind = "make writes a GIMP .gpl, a JASC-PAL .pal or a .hex palette, as the output's extension "
                               "says: ";
    const struct {
        std::vector<std::string> words;
        int status;
        std::string err;  // without "pelgen-palette: " and the line end
    } cases[] = {
        {{}, 2, noPictures},
        {{"out.gpl"}, 2, noPictures},
        {{"--colours", "8", "out.gpl"}, 2, noPictures},
        {{"--colours", "0", "hero.bmp", "out.gpl"}, 2, "--colours takes a number of palette entries from 1 to 16, not \"0\""},
        {{"--colours", "17", "hero.bmp", "out.gpl"}, 2, "--colours takes a number of palette entries from 1 to 16, not \"17\""},
        {{"--colours", "eight", "hero.bmp", "out.gpl"}, 2, "--colours takes a number of palette entries from 1 to 16, not \"eight\""},
        {{"hero.bmp", "out.gpl", "--colours"}, 2, "--colours takes a number of palette entries from 1 to 16"},
        {{"--colours", "8", "--colours", "8", "hero.bmp", "out.gpl"}, 2, "make takes --colours once"},
        {{"--keep", "16=000000", "hero.bmp", "out.gpl"}, 2, "--keep takes a palette index from 0 to 15, not 16"},
        {{"--keep", "100=000000", "hero.bmp", "out.gpl"}, 2, "--keep takes a palette index from 0 to 15, not 100"},
        {{"--colours", "8", "--keep", "8=000000", "hero.bmp", "out.gpl"}, 2,
         "--keep 8=000000 lies beyond the 8 entries of --colours 8 (0 to 7)"},
        {{"--keep", "3=FF0000", "hero.bmp", "--keep", "3=#00FF00", "out.gpl"}, 2,
         "--keep gives entry 3 twice: 3=FF0000 and 3=#00FF00"},
        {{"--keep", "3=", "hero.bmp", "out.gpl"}, 2,
         "--keep 3= gives no colour: write 3=RRGGBB (in CMake without the # or in quotes, \"3=#RRGGBB\": an unquoted # "
         "starts a comment)"},
        {{"--keep", "3=12345", "hero.bmp", "out.gpl"}, 2, "--keep 3=12345: a colour is six hexadecimal digits, RRGGBB or #RRGGBB"},
        {{"--keep", "red", "hero.bmp", "out.gpl"}, 2, "--keep takes <index>=<RRGGBB>, as in --keep 0=000000, not \"red\""},
        {{"hero.bmp", "out.gpl", "--keep"}, 2, "--keep takes <index>=<RRGGBB>, as in --keep 0=000000"},
        {{"--keep", "1=123456", "--format", "rgb444", "hero.bmp", "out.gpl"}, 2,
         "--keep 1=123456: rgb444 does not hold #123456; the nearest colour it holds is #113355"},
        {{"--format", "bgr555", "--keep", "1=#0A0A0A", "hero.bmp", "out.gpl"}, 2,
         "--keep 1=#0A0A0A: bgr555 does not hold #0A0A0A; the nearest colour it holds is #080808"},
        {{"--format", "rgb666", "hero.bmp", "out.gpl"}, 2,
         "--format takes one of rgb888, vga6, rgb565, bgr555, rgb444, not \"rgb666\""},
        {{"--colours", "8", "--transparent", "8", "hero.bmp", "out.gpl"}, 2,
         "--transparent 8 lies beyond the 8 entries of --colours 8 (0 to 7)"},
        {{"--colours", "1", "--transparent", "0", "hero.bmp", "out.gpl"}, 2,
         "--transparent 0 leaves no entry of --colours 1 for the opaque pixels"},
        {{"--transparent", "16", "hero.bmp", "out.gpl"}, 2, "--transparent takes a palette index from 0 to 15"},
        {{"--nearest", "--dither", "hero.bmp", "out.gpl"}, 2, "--nearest, --dither and --ordered can not be given together"},
        {{"--colour", "8", "hero.bmp", "out.gpl"}, 2, "make has no option --colour"},
        {{"hero.bmp", "out.txt"}, 2, noKind + "out.txt has none of them"},
        {{"hero.bmp", "out"}, 2, noKind + "out has none of them"},
        {{"hero.bmp", "missing.bmp", "out.gpl"}, 2, "can not read missing.bmp: No such file or directory"},
        {{"hero.bmp", "notes.bmp", "out.gpl"}, 1, "notes.bmp is a text file; pelgen-palette reads PNG, BMP, GIF and Aseprite"},
        {{"--like", "missing.gpl", "hero.bmp", "out.gpl"}, 2, "can not read missing.gpl: No such file or directory"},
        {{"hero.bmp", "out.gpl", "--like"}, 2, "--like takes the palette whose indices the new one keeps, as in --like game.gpl"},
        {{"--like", "pal.gpl", "hero.bmp", "pal.gpl"}, 2, "pal.gpl is also an input; nothing was written"},
    };
    const auto before = dir.snapshot();
    for (const auto& c : cases) {
        std::vector<std::string> args = {"make"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        std::string shown;
        for (const std::string& word : args) shown += " " + word;
        SCOPED_TRACE(shown);
        const RunResult r = run(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "pelgen-palette: " + c.err + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(dir.snapshot() == before) << "something was written";
    }
    // Asked for its help, make gives the usage, as the other commands do.
    const RunResult help = run({"make", "hero.bmp", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("\n       pelgen-palette make [--colours <n>]"), std::string::npos) << help.out;
}

}  // namespace
