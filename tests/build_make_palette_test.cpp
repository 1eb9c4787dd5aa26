// SPDX-License-Identifier: MIT
// pelgen_make_palette in real projects: the guide's title screen, sprites
// and font drawn through one made palette's table, with Ninja and with Unix
// Makefiles at -j32, the palette made once and again only when its art or
// its options change; and the calls refused when configuring.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/bmpfile.h"
#include "support/docblocks.h"
#include "support/expected.h"
#include "support/run.h"
#include "support/userproject.h"

namespace {

// Builds small throwaway CMake projects and checks both the build's behaviour and the pixels that
// come out of it. A picture here is a function from coordinates to a colour, used twice: to write
// the PNG that the build reads, and as the answer that the compiled program's output is held
// against. The program prints its picture data and then its colour table, and the check looks a
// pixel's value up in that table and compares the colour with the function's. How often the
// palette was made is counted by a shell wrapper around the palette tool, since the build log
// alone could hide a second run. The remaining tests need no drawings: they look at a failing make
// step and at the messages of refused calls.
const std::string kNinja = PELGEN_NINJA;
const std::string kImageMagick = PELGEN_IMAGEMAGICK;

struct Rgba {
    std::uint8_t r, g, b, a;
    // Alpha takes part in the comparison, so colours read back from a table or a palette file,
    // which carry no alpha, are given 0xFF before they are compared with an opaque pixel.
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
using Art = std::function<Rgba(std::uint32_t, std::uint32_t)>;

// One picture of the project: where it is, its root, its pixels.
struct Drawing {
    // Relative to the project's source folder, and the same text that the build's step lines show.
    std::string path;
    // The first word of the picture's printed row, and the ending of its C name, as in PX_font.
    std::string root;
    std::uint32_t width;
    std::uint32_t height;
    // Called with x below width and y below height; it checks no bounds itself. It must give the
    // same colour for the same point, because it is called once to write the PNG and again to
    // judge the output.
    Art pixel;
};

// Colours that bgr555 holds exactly (each channel v x 8 + v / 4 of a
// 5-bit v), so that a set of few enough of them comes back unchanged.
constexpr Rgba kClear{0, 0, 0, 0};
// Black is the colour that KEEP 0=000000 pins to index 0.
constexpr Rgba kBlack{0x00, 0x00, 0x00, 0xFF};
constexpr Rgba kNavy{0x00, 0x00, 0x84, 0xFF};
// As 5-bit values this is 4, 8 and 24: 4 x 8 + 1 = 0x21, 8 x 8 + 2 = 0x42 and 24 x 8 + 6 = 0xC6. A
// new colour has to pass the same sum, or it would come back from the table changed and fail the
// exact comparison.
constexpr Rgba kBlue{0x21, 0x42, 0xC6, 0xFF};
constexpr Rgba kSky{0x63, 0xA5, 0xFF, 0xFF};
constexpr Rgba kOrange{0xFF, 0x84, 0x00, 0xFF};
constexpr Rgba kRed{0xC6, 0x21, 0x21, 0xFF};
constexpr Rgba kYellow{0xFF, 0xE7, 0x21, 0xFF};
constexpr Rgba kSkin{0xFF, 0xA5, 0x84, 0xFF};
constexpr Rgba kWhite{0xFF, 0xFF, 0xFF, 0xFF};
constexpr Rgba kGrey{0x84, 0x84, 0x84, 0xFF};
constexpr Rgba kGreen{0x21, 0xC6, 0x42, 0xFF};

// The guide's four pictures: a title screen in bands, two sprites on a
// transparent ground sharing a blue, and a font of white and grey on black;
// ten colours in all, within the 14 that KEEP 0 and TRANSPARENT 15 leave.
std::vector<Drawing> screenArt(Rgba heroBody) {
    // The title's lambda captures this array by value, which it must, since the returned drawings
    // outlive the function. The band moves on by one per row and by one more in the right half: at
    // y = 0 the left 16 pixels are navy and the right 16 are blue, and twelve rows run through the
    // six colours twice.
    const Rgba bands[] = {kNavy, kBlue, kSky, kOrange, kRed, kBlack};
    return {
        {"assets/title.png", "title", 32, 12, [=](std::uint32_t x, std::uint32_t y) { return bands[(y + x / 16) % 6]; }},
        {"assets/hero.png", "hero", 8, 8,
         [=](std::uint32_t x, std::uint32_t y) {
             // A one-pixel transparent border leaves a 6 x 6 body, so the sprite has both kinds of
             // pixel for the check on value 0.
             if (x == 0 || y == 0 || x == 7 || y == 7) return kClear;
             if (y == 2 && (x == 2 || x == 5)) return kBlack;
             // Rows 1 to 3 are skin and rows 4 to 6 take the body colour. A caller that passes
             // another colour thus changes the hero alone and leaves the other three pictures as
             // they were.
             return y < 4 ? kSkin : heroBody;
         }},
        {"assets/ghost.png", "ghost", 6, 6,
         [](std::uint32_t x, std::uint32_t y) {
             if (y == 0 && (x == 0 || x == 5)) return kClear;
             // The same blue as a band of the title, so it must take one shared entry and not two.
             if (y == 2 && (x == 1 || x == 4)) return kBlue;
             return kWhite;
         }},
        {"assets/font.png", "font", 16, 6,
         [](std::uint32_t x, std::uint32_t y) {
             if (y == 0 || y == 5) return kBlack;
             // Cells four pixels wide: column 1 white, column 2 grey, columns 0 and 3 black. The
             // ground is opaque black, not transparent, so it must be drawn with black's own
             // index.
             return x % 4 == 1 ? kWhite : x % 4 == 2 ? kGrey : kBlack;
         }},
    };
}

// A PNG of the drawing, through a PAM that ImageMagick saves again.
void writePng(const std::string& path, const Drawing& d) {
    // PAM is used because it carries alpha as plain bytes. With DEPTH 4 and MAXVAL 255 a pixel is
    // four bytes, which follow the header directly, row by row from the top.
    std::string pam = "P7\nWIDTH " + std::to_string(d.width) + "\nHEIGHT " + std::to_string(d.height) +
                      "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (std::uint32_t y = 0; y < d.height; ++y) {
        for (std::uint32_t x = 0; x < d.width; ++x) {
            const Rgba c = d.pixel(x, y);
            // The bytes are appended as a list of chars, not as a C string, so the four zero bytes
            // of a transparent pixel are kept. The casts are needed because a braced list refuses
            // the narrowing from uint8_t to char.
            pam += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b), static_cast<char>(c.a)};
        }
    }
    writeFile(path + ".pam", pam);
    // The PNG32: prefix makes ImageMagick write 8-bit RGBA whatever the colours are; without it,
    // it may choose a paletted or grey form for pictures with so few of them.
    mustRun(kImageMagick, {path + ".pam", "PNG32:" + path});
    std::remove((path + ".pam").c_str());
}

// A bgr555 value as the hardware shows it: each channel's 5 bits widened
// by repeating their top bits.
Rgba shownBgr555(unsigned value) {
    // For v = 4 this gives 32 | 1 = 33 (0x21), and for v = 31 it gives 248 | 7 = 255, so full
    // intensity comes back as full intensity.
    auto widen = [](unsigned v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); };
    // Red sits in the lowest five bits, then green, then blue; bit 15 is ignored. The value 0x6104
    // splits into 4, 8 and 24, which is kBlue.
    return {widen(value & 31), widen(value >> 5 & 31), widen(value >> 10 & 31), 0xFF};
}

// The entries of a GIMP palette, in order.
std::vector<Rgba> gplEntries(const std::string& text) {
    std::vector<Rgba> entries;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    // The header line is taken off here, before the loop. A wrong one is reported without
    // stopping, so the entries are still collected for the caller's own checks.
    EXPECT_EQ(line, "GIMP Palette");
    while (std::getline(lines, line)) {
        // Blank lines, comments and header fields such as "Columns:" hold no entry. Counting one
        // of them would shift the indices of the colours after it.
        if (line.empty() || line[0] == '#' || line.find(':') != std::string::npos) continue;
        std::istringstream values(line);
        unsigned r = 0, g = 0, b = 0;
        // Three numbers make an entry, and whatever follows them, such as a colour's name, is left
        // unread. A line without them is passed over silently, so callers check that they got 16
        // entries before they index the result.
        if (values >> r >> g >> b) {
            entries.push_back({static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 0xFF});
        }
    }
    return entries;
}

// The program: each picture as printingProgram prints it, then the table.
std::string screenProgram(const std::vector<Drawing>& art) {
    std::vector<Picture> pictures;
    // The picture's own bytes stay empty, as the expected pixels come from the Drawing. The order
    // is kept, because the check pairs printed row i with drawing i.
    for (const Drawing& d : art) pictures.push_back({d.path, d.root, {}});
    std::string text = printingProgram(pictures, false);
    // The last "return 0;" is looked for, so that the table is printed after the pictures: the
    // check takes the final row as the table. If the generated program had no such line, insert
    // would throw for a position past the end.
    text.insert(text.rfind("    return 0;"),
                "    { unsigned i; printf(\"table\");\n"
                "      for (i = 0; i < 16; ++i) printf(\" %u\", (unsigned)PAL_screen[i]);\n"
                "      printf(\"\\n\"); }\n");
    return text;
}

// Checks what the program printed against the art: every opaque pixel is
// drawn, through the table, in its own colour (the set's colours fit, so
// the made palette holds each exactly), no opaque pixel takes index 15,
// and every transparent pixel is index 15, the value 0. The table is the
// made palette's .gpl in bgr555, black at index 0.
void expectDrawnAsTheArt(const std::string& printed, const std::vector<Drawing>& art, const std::string& gpl) {
    std::istringstream lines(printed);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    // One row per picture and one for the table. A fatal assertion here leaves this helper alone;
    // the calling test carries on with its next step.
    ASSERT_EQ(rows.size(), art.size() + 1) << printed;
    std::istringstream tableRow(rows.back());
    std::string word;
    tableRow >> word;
    ASSERT_EQ(word, "table");
    std::array<unsigned, 16> table{};
    for (unsigned& v : table) tableRow >> v;
    const std::vector<Rgba> entries = gplEntries(gpl);
    // All 16 entries are expected even though the art has ten colours, since the loop below
    // compares the full table.
    ASSERT_EQ(entries.size(), 16u) << gpl;
    EXPECT_TRUE(entries[0] == kBlack) << "KEEP 0=000000";
    // Index 0, black, is found at table entry 1, index 14 at entry 15, and index 15 wraps round to
    // entry 0. That wrap is why a transparent pixel, index 15, has the value 0 in the drawn data.
    for (std::size_t n = 0; n < 16; ++n) {
        // ORDER shifted: index n at entry (n + 1) mod 16.
        EXPECT_TRUE(shownBgr555(table[(n + 1) % 16]) == entries[n]) << "index " << n << " of\n" << gpl;
    }
    for (std::size_t i = 0; i < art.size(); ++i) {
        const Drawing& d = art[i];
        SCOPED_TRACE(d.path);
        std::istringstream row(rows[i]);
        std::string root;
        std::uint32_t width = 0, height = 0;
        row >> root >> width >> height;
        ASSERT_EQ(root, d.root);
        ASSERT_EQ(width, d.width);
        ASSERT_EQ(height, d.height);
        std::vector<unsigned> values;
        // Two pixels share a byte, the left one in the high four bits: a printed 31 (0x1F) becomes
        // the values 1 and 15. Reading goes on until the row has no more numbers.
        for (unsigned byte = 0; row >> byte;) values.insert(values.end(), {byte >> 4, byte & 15});
        // The rows follow each other with no padding: the 6 x 6 ghost gives 36 values from 18
        // bytes. This must hold before the loop below, which indexes the values by y * width + x.
        ASSERT_EQ(values.size(), std::size_t{d.width} * d.height);
        int wrong = 0;
        for (std::uint32_t y = 0; y < d.height; ++y) {
            for (std::uint32_t x = 0; x < d.width; ++x) {
                const Rgba source = d.pixel(x, y);
                const unsigned value = values[std::size_t{y} * d.width + x];
                // An opaque pixel with value 0 is wrong even if table entry 0 happened to hold its
                // colour, because 0 is the value kept for transparent pixels.
                const bool right = source.a == 0 ? value == 0 : value != 0 && shownBgr555(table[value]) == source;
                // The first three wrong pixels of a picture are described and the rest are just
                // counted, which keeps the log readable when a whole picture is off.
                if (!right && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y << " drawn as value " << value;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The generator's lines of a build: those of its custom commands.
std::multiset<std::string> stepLines(const std::string& log) {
    // A multiset, since the same line can rightly appear twice: a picture that two targets use is
    // converted once for each.
    std::multiset<std::string> steps;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // Both generators put progress in brackets before a step's text, so "[3/9] pelgen: a.png
        // -> a.c" is cut to "pelgen: a.png -> a.c". Numbers and percentages differ from run to run
        // and would spoil the comparison. The match covers lines starting with pelgen-palette too.
        const std::size_t at = line.find("] pelgen");
        if (at != std::string::npos) steps.insert(line.substr(at + 2));
    }
    return steps;
}

std::size_t linesIn(const std::string& file) {
    // A file that does not exist yet counts as zero lines, so a wrapper that was not called shows
    // up as a wrong count and not as a read error.
    const std::string text = fileExists(file) ? readText(file) : std::string();
    std::size_t n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

// The steps build on one another in a single project per generator: a full build, an edited
// picture, a changed option, then an idle build. The running count of made palettes goes 1, 2, 3
// and stays at 3, so a step added or moved changes the numbers expected after it.
TEST(BuildWithAMadePalette, ATitleSpritesAndAFontShareOneMadePalette) {
    REQUIRE_TOOL(!kNinja.empty(), "ninja (Debian: ninja-build)");
    REQUIRE_TOOL(!kImageMagick.empty(), "ImageMagick (Debian: imagemagick)");
    // The palette's CMake calls are read from the guide itself, so what is built is what the guide
    // shows. The paths in screenArt and the option text replaced further down have to match that
    // block.
    const DocBlock block = docBlock("docs/art-to-build.md", "cmake", "# One palette for everything on the screen");
    const std::string prefix = installedPrefix();
    for (const std::string generator : {"Ninja", "Unix Makefiles"}) {
        SCOPED_TRACE(generator);
        UserProject project;
        // A second program drawn with the palette, so that two targets want
        // it at once, and a picture in its own colours that it never touches.
        const std::string lists = "cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\n"
                                  "find_package(pelgen 1 REQUIRED)\n"
                                  "add_executable(game main.c)\ntarget_include_directories(game PRIVATE include)\n" +
                                  block.text +
                                  "pelgen_add_bitmap(game assets/logo.bmp)\n"
                                  "add_executable(viewer viewer.c)\ntarget_include_directories(viewer PRIVATE include)\n"
                                  "pelgen_add_bitmap(viewer assets/font.png PALETTE screen NEAREST)\n";
        project.write(lists, {{"assets/logo.bmp", "logo", encode(sampleImage(8, 2))}});
        std::vector<Drawing> art = screenArt(kYellow);
        for (const Drawing& d : art) writePng(project.source(d.path), d);
        writeFile(project.source("main.c"), screenProgram(art));
        // The viewer exits with 1 unless the font is 16 pixels wide, so running it shows that its
        // own copy of the converted font is usable.
        writeFile(project.source("viewer.c"), std::string("#include \"pelgen_bitmaps.h\"\n"
                                                          "int main(void) { return PX_font.width != 16; }\n"));
        // pelgen-palette through a wrapper that counts the palettes it makes.
        const std::string count = project.build("made.count");
        const std::string wrapper = project.source("count-makes.sh");
        // A line is added to the count when the first argument is "make"; other uses of the tool
        // pass uncounted. The exec hands over the arguments and the exit status unchanged, so the
        // build sees the real tool's result.
        writeFile(wrapper, "#!/bin/sh\n[ \"$1\" = make ] && echo made >> '" + count + "'\nexec '" + prefix +
                               "/bin/pelgen-palette' \"$@\"\n");
        mustRun("chmod", {"+x", wrapper});
        const RunResult configured =
            project.configure({"-G", generator, "-DCMAKE_PREFIX_PATH=" + prefix, "-DPELGEN_EXECUTABLE=" + prefix + "/bin/pelgen",
                               "-DPELGEN_PALETTE_EXECUTABLE=" + wrapper});
        ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
        const std::string gpl = project.build("pelgen/palettes/screen.gpl");

        // Both programs need screen.gpl at the same moment. With Makefiles, a custom command's
        // rule can be repeated in each target that uses its output and so run twice in parallel;
        // the count of 1 shows that it did not.
        const RunResult built = project.buildAll({"-j32"});
        ASSERT_EQ(built.status, 0) << built.out << built.err;
        EXPECT_EQ(linesIn(count), 1u) << "the palette is made once";
        EXPECT_NE(built.out.find("pelgen-palette: 4 pictures -> screen.gpl\n"), std::string::npos) << built.out;
        // make's line for each picture stays out of the log.
        EXPECT_EQ((built.out + built.err).find("colour"), std::string::npos) << built.out << built.err;
        EXPECT_EQ(built.err, "");
        expectDrawnAsTheArt(mustRun(project.build("game"), {}).out, art, readText(gpl));
        mustRun(project.build("viewer"), {});

        // A sprite edited: its palette is made again and every picture
        // drawn with it converted again; the logo is not.
        art[1] = screenArt(kGreen)[1];
        // Green takes yellow's place, so the set stays at ten colours and still fits exactly. The
        // drawing in art was replaced as well, which makes the later checks expect the green body.
        writePng(project.source(art[1].path), art[1]);
        if (generator == "Ninja") {
            // With -n Ninja lists the steps without running them, so the count does not move and
            // the build below still has all of the work to do.
            const RunResult planned = mustRun(kNinja, {"-C", project.build(), "-n"});
            const std::multiset<std::string> steps = stepLines(planned.out);
            // font.c is listed twice, once for game and once for viewer.
            EXPECT_EQ(steps, (std::multiset<std::string>{"pelgen-palette: 4 pictures -> screen.gpl",
                                                         "pelgen-palette: screen -> PAL_screen (bgr555, shifted)",
                                                         "pelgen: assets/title.png -> title.c",
                                                         "pelgen: assets/hero.png -> hero.c",
                                                         "pelgen: assets/ghost.png -> ghost.c",
                                                         "pelgen: assets/font.png -> font.c",
                                                         "pelgen: assets/font.png -> font.c"}))
                << planned.out;
        }
        const RunResult again = project.buildAll({"-j32"});
        ASSERT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_EQ(linesIn(count), 2u);
        EXPECT_EQ(again.out.find("logo"), std::string::npos) << again.out;
        expectDrawnAsTheArt(mustRun(project.build("game"), {}).out, art, readText(gpl));

        // An option changed in the project: made again, once, with no
        // picture touched.
        std::string changed = lists;
        // The 13 characters replaced are the whole of "KEEP 0=000000". With indices 0, 3 and 15
        // taken, 13 entries are left for the nine colours other than black, so the art must still
        // come out exactly.
        changed.replace(changed.find("KEEP 0=000000"), 13, "KEEP 0=000000 3=FF0000");
        // No configure call follows: the build tool sees that CMakeLists.txt is newer and runs
        // CMake again by itself.
        writeFile(project.source("CMakeLists.txt"), changed);
        const RunResult option = project.buildAll({"-j32"});
        ASSERT_EQ(option.status, 0) << option.out << option.err;
        EXPECT_EQ(linesIn(count), 3u);
        const std::vector<Rgba> entries = gplEntries(readText(gpl));
        ASSERT_EQ(entries.size(), 16u);
        // FF0000 occurs in none of the pictures (kRed is C62121), so finding it at index 3 can
        // come from KEEP alone.
        EXPECT_TRUE(entries[3] == (Rgba{0xFF, 0x00, 0x00, 0xFF})) << readText(gpl);
        expectDrawnAsTheArt(mustRun(project.build("game"), {}).out, art, readText(gpl));

        // Nothing changed: nothing runs.
        const RunResult idle = project.buildAll({"-j32"});
        ASSERT_EQ(idle.status, 0);
        EXPECT_EQ(linesIn(count), 3u);
        // The count covers the palette's make step; this covers the conversions and the table,
        // none of which may run again.
        EXPECT_EQ(stepLines(idle.out), std::multiset<std::string>{}) << idle.out;
    }
}

// A picture that make cannot read fails the build, naming the palette,
// with make's own line under it; mended, the next build makes it.
TEST(BuildWithAMadePalette, AFailedMakeFailsTheBuildAndTheNextOneTriesAgain) {
    REQUIRE_TOOL(!kNinja.empty(), "ninja (Debian: ninja-build)");
    for (const std::string generator : {"Ninja", "Unix Makefiles"}) {
        SCOPED_TRACE(generator);
        UserProject project;
        // Kept so that the picture can be put back byte for byte after it has been damaged.
        const Bytes good = encode(sampleImage(8, 2));
        project.write("cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\nfind_package(pelgen 1 REQUIRED)\n"
                      "add_executable(game main.c)\ntarget_include_directories(game PRIVATE include)\n"
                      "pelgen_make_palette(set assets/a.bmp)\n"
                      "pelgen_add_bitmap(game assets/a.bmp PALETTE set NEAREST)\n",
                      {{"assets/a.bmp", "a", good}});
        writeFile(project.source("main.c"), std::string("#include \"pelgen_bitmaps.h\"\n"
                                                        "int main(void) { return PX_a.width != 8; }\n"));
        ASSERT_EQ(project.configure({"-G", generator, "-DCMAKE_PREFIX_PATH=" + installedPrefix()}).status, 0);
        const std::string gpl = project.build("pelgen/palettes/set.gpl");
        const RunResult built = project.buildAll();
        ASSERT_EQ(built.status, 0) << built.out << built.err;
        // The palette has to exist at this point, or finding it gone after the failed build would
        // prove nothing.
        ASSERT_TRUE(fileExists(gpl));

        // The picture stays in place but cut short, so the build gets as far as running make and
        // fails there, not on a missing dependency.
        writeFile(project.source("assets/a.bmp"), truncated(good, 30));
        const RunResult failed = project.buildAll();
        EXPECT_NE(failed.status, 0);
        // The two streams are joined because Ninja passes a failed step's output on through its
        // standard output, while under make the step's errors stay on standard error.
        const std::string log = failed.out + failed.err;
        // Ends just before the exit status, so the test does not depend on its number.
        const std::string heading =
            "pelgen_make_palette: error: the palette set was not made (pelgen-palette make exited with status ";
        const std::size_t at = log.find(heading);
        ASSERT_NE(at, std::string::npos) << log;
        // Searching from the heading's position checks the order as well: the indented lines from
        // make must come after the heading.
        EXPECT_NE(log.find("):\n  ", at), std::string::npos) << "make's lines under the heading:\n" << log;
        EXPECT_NE(log.find(project.source("assets/a.bmp"), at), std::string::npos) << log;
        EXPECT_FALSE(fileExists(gpl)) << "an earlier build's palette was left";
        // The step itself failed: no picture was mapped onto a palette that is not there.
        EXPECT_EQ(log.find("this picture was not converted"), std::string::npos) << log;

        // The contents equal those of the first build, yet the step must run, since its output is
        // gone and the file is newly written.
        writeFile(project.source("assets/a.bmp"), good);
        const RunResult mended = project.buildAll();
        ASSERT_EQ(mended.status, 0) << mended.out << mended.err;
        EXPECT_TRUE(fileExists(gpl));
        mustRun(project.build("game"), {});
    }
}

TEST(BuildWithAMadePalette, BadCallsAreRefusedWhenConfiguring) {
    UserProject project;
    const std::string head = "cmake_minimum_required(VERSION 3.25)\nproject(game LANGUAGES C)\n"
                             "find_package(pelgen 1 REQUIRED)\nadd_executable(game main.c)\n";
    // A valid call that some cases put in front of the one under test, where a palette must
    // already exist. Its TRANSPARENT 15 is the number that the messages about a differing
    // TRANSPARENT quote.
    const std::string made = "pelgen_make_palette(screen assets/title.bmp assets/hero.bmp TRANSPARENT 15)\n";
    const std::string rename = "; give the made palette another name";
    const struct {
        // Appended to head as the end of CMakeLists.txt, so the target game already exists when
        // these calls run.
        std::string calls;
        std::string message;
    } cases[] = {
        {"pelgen_make_palette(vga assets/title.bmp)",
         "pelgen_make_palette: \"vga\" is the name of one of pelgen's palettes (cga, vga)" + rename},
        {"pelgen_make_palette(CGA assets/title.bmp)",
         "pelgen_make_palette: \"CGA\" is the name of one of pelgen's palettes (cga, vga)" + rename},
        {"pelgen_make_palette(own assets/title.bmp)",
         "pelgen_make_palette: \"own\" is what PALETTE own takes for a picture's own colours" + rename},
        {"pelgen_make_palette(notes assets/title.bmp)",
         "pelgen_make_palette: \"notes\" is the name of a file here (" + project.source("notes") +
             "), which PALETTE notes would name too" + rename},
        {"pelgen_make_palette(\"my palette\" assets/title.bmp)",
         "pelgen_make_palette: \"my palette\" is no name for a palette; a made palette's name is made of letters, "
         "digits, '_' and '-'"},
        {made + "pelgen_make_palette(screen assets/hero.bmp)",
         "pelgen_make_palette: a palette named \"screen\" is made already; give this one another name"},
        {made + "pelgen_make_palette(Screen assets/hero.bmp)",
         "pelgen_make_palette: a palette named \"Screen\" is made already as \"screen\", which one file system can "
         "take for the same name; give this one another name"},
        // The '#' unquoted: CMake's comment took the colour.
        {"pelgen_make_palette(screen assets/title.bmp\n  KEEP 0=#000000\n  TRANSPARENT 15)",
         "pelgen_make_palette: KEEP \"0=\" for the palette screen has no colour; an unquoted '#' starts a CMake "
         "comment, which took the colour and the rest of its line: write it without the '#' (0=RRGGBB) or quote it "
         "(\"0=#RRGGBB\")"},
        {"pelgen_make_palette(screen assets/title.bmp\n  KEEP #000000\n  TRANSPARENT 15)",
         "pelgen_make_palette: KEEP for the palette screen needs a value; an unquoted '#' starts a CMake comment"},
        {"pelgen_make_palette(screen assets/title.bmp KEEP 0=00000)",
         "pelgen_make_palette: KEEP \"0=00000\" for the palette screen is no <index>=<RRGGBB>"},
        {"pelgen_make_palette(screen assets/title.bmp COLOURS 8 KEEP 8=000000)",
         "pelgen_make_palette: KEEP \"8=000000\" for the palette screen is beyond its 8 colours; it takes an index "
         "from 0 to 7"},
        // COLOURS, like TRANSPARENT and KEEP's index, as make reads it: a leading 0 is no other number.
        {"pelgen_make_palette(screen assets/title.bmp COLOURS 04 KEEP 4=000000)",
         "pelgen_make_palette: KEEP \"4=000000\" for the palette screen is beyond its 4 colours; it takes an index "
         "from 0 to 3"},
        {"pelgen_make_palette(screen assets/title.bmp KEEP 1=000000 01=FFFFFF)",
         "pelgen_make_palette: KEEP gives index 1 of the palette screen two colours; keep one"},
        {"pelgen_make_palette(screen assets/title.bmp COLOURS 17)",
         "pelgen_make_palette: COLOURS \"17\" for the palette screen is no count of colours; it takes one from 1 to 16"},
        {"pelgen_make_palette(screen assets/title.bmp COLOURS 0)",
         "pelgen_make_palette: COLOURS \"0\" for the palette screen is no count of colours"},
        {"pelgen_make_palette(screen assets/title.bmp TRANSPARENT 16)",
         "pelgen_make_palette: TRANSPARENT \"16\" for the palette screen is no index of its 16 colours; it takes one "
         "from 0 to 15"},
        // make refuses it, so the build would fail; configuring says so first.
        {"pelgen_make_palette(screen assets/title.bmp COLOURS 1 TRANSPARENT 0)",
         "pelgen_make_palette: TRANSPARENT 0 for the palette screen leaves no entry of COLOURS 1 for the opaque "
         "pixels; give COLOURS 2 or more"},
        {"pelgen_make_palette(screen assets/title.bmp FORMAT rgb555)",
         "pelgen_make_palette: FORMAT \"rgb555\" for the palette screen is no format; it takes one of rgb888, vga6, "
         "rgb565, bgr555, rgb444"},
        {"pelgen_make_palette(screen)", "pelgen_make_palette: the palette screen needs the pictures it is made for"},
        {"pelgen_make_palette(screen assets/title.bmp assets/missing.png)",
         "pelgen_make_palette: the picture assets/missing.png (for the palette screen) does not exist (" +
             project.source("assets/missing.png") +
             "); if the build makes it, mark it so with set_source_files_properties(assets/missing.png PROPERTIES "
             "GENERATED TRUE)"},
        {"pelgen_make_palette(screen assets/title.bmp assets/../assets/title.bmp)",
         "pelgen_make_palette: the picture assets/../assets/title.bmp is given twice for the palette screen"},
        {"pelgen_make_palette(screen assets/title.bmp LIKE earlier)",
         "pelgen_make_palette: the palette \"earlier\" (LIKE of the palette screen) is no file"},
        // Used before it is made.
        {"pelgen_add_bitmap(game assets/hero.bmp PALETTE screen NEAREST)\n" + made,
         "pelgen_add_bitmap: the palette \"screen\" for assets/hero.bmp is no file (" + project.source("screen") +
             ") and none of pelgen's palettes (cga, vga), nor one that an earlier pelgen_make_palette makes"},
        {made + "pelgen_add_bitmap(game assets/hero.bmp PALETTE screen NEAREST TRANSPARENT 0)",
         "pelgen_add_bitmap: TRANSPARENT 0 for assets/hero.bmp is not the TRANSPARENT of the made palette screen, 15, "
         "the entry it keeps for transparent pixels; leave TRANSPARENT out, or give 15"},
        {made + "set(PELGEN_PALETTE screen)\npelgen_add_bitmap(game assets/hero.bmp DITHER TRANSPARENT 3)",
         "pelgen_add_bitmap: TRANSPARENT 3 for assets/hero.bmp is not the TRANSPARENT of the made palette screen, 15"},
        {"pelgen_add_bitmap(game assets/hero.bmp PALETTE own REMAP)",
         "pelgen_add_bitmap: REMAP for assets/hero.bmp maps it onto a palette, but PALETTE own keeps the picture's "
         "own colours; name the palette to remap to, or give NEAREST, DITHER or ORDERED, which make the picture a "
         "palette of its own"},
    };
    // The title and hero pictures really exist, so a refusal comes from the fault that a case sets
    // up and not from an absent file.
    project.write(head, samplePictures("assets/title.bmp", "title", "assets/hero.bmp", "hero"));
    writeFile(project.source("main.c"), std::string("int main(void) { return 0; }\n"));
    // Present just so that a palette called "notes" clashes with a file of that name.
    writeFile(project.source("notes"), std::string("not a palette\n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        project.expectRefusedWhenConfiguring(head + c.calls + "\n", c.message);
    }
    // The same names and options, well formed, configure: the made palette
    // wherever a palette goes, its TRANSPARENT given again, quoted '#'s.
    writeFile(project.source("CMakeLists.txt"),
              head + "pelgen_make_palette(screen assets/title.bmp assets/hero.bmp COLOURS 8 KEEP \"0=#000000\" 7=FFFFFF\n"
                     "  TRANSPARENT 07 FORMAT rgb565)\n"
                     "pelgen_make_palette(screen-2 assets/hero.bmp LIKE screen)\n"
                     "pelgen_add_bitmap(game assets/hero.bmp PALETTE screen NEAREST TRANSPARENT 7)\n"
                     "set(PELGEN_PALETTE screen-2)\npelgen_add_bitmap(game assets/title.bmp REMAP)\n"
                     "pelgen_add_palette(game screen)\npelgen_add_palette(game screen-2)\n");
    // TRANSPARENT 07 in one call and 7 in the other must count as the same index, where 0 against
    // 15 was refused above. KEEP may give that index a colour too, and LIKE accepts a palette made
    // earlier. The calls are configured here, not built.
    const RunResult r = project.configure({"-DCMAKE_PREFIX_PATH=" + installedPrefix()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
