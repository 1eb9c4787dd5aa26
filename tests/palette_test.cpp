// SPDX-License-Identifier: MIT
// Reading colour tables and palette files, called directly: every format
// with its faults, and hostile colour tables, each a clear refusal or the
// right answer. Run under the sanitizers and valgrind too, so no read
// strays outside the bytes given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/bmp.h"
#include "picture/picture.h"
#include "palette/palettefile.h"
#include "support/bmpfile.h"

namespace {

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Colour i of the palettes and colour tables below: red, green and blue
// differ from each other and from every other colour's, so a channel read
// into the wrong place, or a colour into the wrong entry, shows.
RGBColor numbered(std::uint32_t i) {
    return RGBColor{static_cast<std::uint8_t>(15 * i + 1), static_cast<std::uint8_t>(15 * i + 5),
                    static_cast<std::uint8_t>(15 * i + 9)};
}

// A colour table of `count` numbered colours as a BMP stores it: blue, green, red, 0.
Bytes numberedTable(std::uint32_t count) {
    Bytes table;
    for (std::uint32_t i = 0; i < count; ++i) {
        const RGBColor c = numbered(i);
        table.insert(table.end(), {c.blue, c.green, c.red, 0});
    }
    return table;
}

// Every colour read, in order, and black in the entries past them.
void expectColours(const Palette& palette, const std::vector<std::string>& want) {
    ASSERT_EQ(palette.count, want.size());
    for (std::uint32_t i = 0; i < kMaxColors; ++i) {
        EXPECT_EQ(hexColor(palette.colors[i]), i < want.size() ? want[i] : "#000000") << "colour " << i;
    }
}

TEST(ReadPalette, EveryFormatAndItsFaults) {
    const BmpFile tableOfThree = [] {
        BmpFile bmp = sampleImage(4, 2);
        bmp.biClrUsed = 3;
        bmp.palette = {0x30, 0x20, 0x10, 0, 0x01, 0x80, 0xFF, 0, 0xC0, 0x40, 0x04, 0};  // blue green red 0
        return bmp;
    }();
    BmpFile trueColour;  // one red pixel, 24 bits, no table
    trueColour.biBitCount = 24;
    trueColour.biWidth = 1;
    trueColour.biHeight = 1;
    trueColour.biClrUsed = 0;
    trueColour.palette = {};
    trueColour.pixelData = {0, 0, 255, 0};
    const struct {
        std::string name;
        std::string content;
        std::vector<std::string> colours;  // every colour read, in order; none: refused
        std::string why;                   // the refusal
    } cases[] = {
        {"a.gpl", "GIMP Palette\nName: test\nColumns: 4\n# a comment\n  1   2   3\tNear black\n255 128 4 Orange-ish\n",
         {"#010203", "#FF8004"}, ""},
        {"a.GPL", "GIMP Palette\r\n12 34 56\r\n", {"#0C2238"}, ""},
        {"a.gpl", "GIMP palette\n0 0 0\n", {}, "a.gpl:1: a GIMP palette starts with the line \"GIMP Palette\""},
        {"a.gpl", "GIMP Palette\n0 0\n", {}, "a.gpl:2: expected a colour"},
        {"a.gpl", "GIMP Palette\n0 0 256\n", {}, "a.gpl:2: expected a colour"},
        {"a.gpl", "GIMP Palette\n0 -1 2\n", {}, "a.gpl:2: expected a colour"},
        {"a.gpl", "GIMP Palette\nName: empty\n", {}, "a.gpl: holds no colours"},
        {"a.pal", "JASC-PAL\n0100\n2\n255 128 4\n3 64 200\n", {"#FF8004", "#0340C8"}, ""},
        {"a.pal", "JASC-PAL\n0100\n3\n255 0 0\n0 0 255\n", {}, "a.pal:3: says 3 colours, but holds 2"},
        {"a.pal", "JASC-PAL\n0200\n1\n1 2 3\n", {}, "a.pal:2: expected the version, 0100"},
        {"a.pal", "JASC-PAL\n0100\n1\n1 2 3 4\n", {}, "a.pal:4: expected a colour"},
        {"a.pal", "JASC-PAL\n0100\n1\n1 2 3\n4 5 6\n", {}, "a.pal:5: more lines than the 1 colours it says"},
        {"a.pal", "RIFF....PAL data", {}, "a.pal:1: a JASC palette starts with the line \"JASC-PAL\""},
        {"a.hex", "102030\n\nff80C4\r\n", {"#102030", "#FF80C4"}, ""},
        {"a.hex", "#000080\n", {"#000080"}, ""},
        // As palette sites publish them: comments, # or not, CR LF, spaces.
        {"a.HEX", "; PICO-8 palette\r\n;\r\n#1D2B53\r\n\r\n  7e2553 \r\n\t#ffa300\r\n; end", {"#1D2B53", "#7E2553", "#FFA300"},
         ""},
        // Two letters that also start an OS/2 bitmap array.
        {"a.hex", "BA55D3\n", {"#BA55D3"}, ""},
        {"a.hex", "00008\n", {}, "a.hex:1: expected six hexadecimal digits, RRGGBB or #RRGGBB"},
        {"a.hex", "##000080\n", {}, "a.hex:1: expected six hexadecimal digits, RRGGBB or #RRGGBB"},
        {"a.hex", "# 000080\n", {}, "a.hex:1: expected six hexadecimal digits, RRGGBB or #RRGGBB"},
        {"a.hex", "#\n", {}, "a.hex:1: expected six hexadecimal digits, RRGGBB or #RRGGBB"},
        {"a.hex", "0x000080\n", {}, "a.hex:1: expected six hexadecimal digits, RRGGBB or #RRGGBB"},
        // Only a whole line is a comment; the line numbers count every line.
        {"a.hex", "; colours\r\n\r\n000000\r\nFF0000 ; red\r\n", {},
         "a.hex:4: expected six hexadecimal digits, RRGGBB or #RRGGBB"},
        {"a.hex", "", {}, "a.hex: holds no colours"},
        {"a.hex", "; nothing yet\n\n", {}, "a.hex: holds no colours"},
        {"a.hex", "; seventeen\n" + [] { std::string t; for (int i = 0; i < 17; ++i) t += "#000000\n"; return t; }(), {},
         "a.hex:18: more than 16 colours; a 4-bit picture has at most 16"},
        {"a.bmp", text(encode(tableOfThree)), {"#102030", "#FF8001", "#0440C0"}, ""},
        {"a.bmp", text(encode(trueColour)), {}, "a.bmp is a truecolour picture; only an indexed picture's table"},
        {"a.bmp", std::string("\xFF\xD8\xFF\xE0", 4), {}, "a.bmp is a JPEG file; pelgen-palette reads PNG, BMP, GIF and Aseprite"},
        {"a.pal", std::string("\x89PNG\r\n\x1A\n", 8), {}, "a.pal "},
        {"a.txt", "000000\n", {}, "a.txt: not a palette file pelgen-palette reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + ": " + c.content.substr(0, 40));
        Palette palette{};
        std::string why;
        const bool read = readPalette(c.name, c.content, palette, why);
        EXPECT_EQ(read, !c.colours.empty()) << why;
        if (read) {
            expectColours(palette, c.colours);
        } else {
            EXPECT_EQ(why.substr(0, c.why.size()), c.why);
        }
    }
}

// A text palette's last line is read whether or not a line break ends it.
TEST(ReadPalette, TheLastLineNeedsNoLineBreak) {
    const struct {
        std::string name;
        std::string content;
        std::vector<std::string> colours;  // none: refused
        std::string why;
    } cases[] = {
        {"a.gpl", "GIMP Palette\n1 2 3\n200 100 50 Last", {"#010203", "#C86432"}, ""},
        {"a.gpl", "GIMP Palette\r\n1 2 3\r\n200 100 50", {"#010203", "#C86432"}, ""},
        {"a.gpl", "GIMP Palette", {}, "a.gpl: holds no colours"},
        {"a.pal", "JASC-PAL\n0100\n2\n1 2 3\n200 100 50", {"#010203", "#C86432"}, ""},
        {"a.pal", "JASC-PAL\r\n0100\r\n2\r\n1 2 3\r\n200 100 50", {"#010203", "#C86432"}, ""},
        {"a.pal", "JASC-PAL\n0100\n2\n1 2 3\n200 100 50 7", {}, "a.pal:5: expected a colour"},
        {"a.hex", "010203\nC86432", {"#010203", "#C86432"}, ""},
        {"a.hex", "010203\r\nC86432\r", {"#010203", "#C86432"}, ""},
        {"a.hex", "010203\nC8643", {}, "a.hex:2: expected six hexadecimal digits, RRGGBB or #RRGGBB"},
        {"a.hex", "#010203\n;C86432", {"#010203"}, ""},
        // A byte-order mark, as Notepad saves UTF-8, before the first line.
        {"a.hex", "\xEF\xBB\xBF" "010203\nC86432", {"#010203", "#C86432"}, ""},
        {"a.gpl", "\xEF\xBB\xBFGIMP Palette\r\n1 2 3\r\n", {"#010203"}, ""},
        {"a.pal", "\xEF\xBB\xBFJASC-PAL\n0100\n1\n1 2 3\n", {"#010203"}, ""},
        {"a.hex", "010203\n\xEF\xBB\xBF" "C86432", {}, "a.hex:2: expected six hexadecimal digits, RRGGBB or #RRGGBB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + ": " + c.content);
        Palette palette{};
        std::string why;
        const bool read = readPalette(c.name, c.content, palette, why);
        EXPECT_EQ(read, !c.colours.empty()) << why;
        if (read) {
            expectColours(palette, c.colours);
        } else {
            EXPECT_EQ(why.substr(0, c.why.size()), c.why);
        }
    }
}

// A palette of `count` numbered colours in each format.
std::string gimpOf(std::uint32_t count) {
    std::string text = "GIMP Palette\nName: numbered\n";
    for (std::uint32_t i = 0; i < count; ++i) {
        const RGBColor c = numbered(i);
        text += std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue) + "\tColour\n";
    }
    return text;
}

std::string jascOf(std::uint32_t count) {
    std::string text = "JASC-PAL\n0100\n" + std::to_string(count) + "\n";
    for (std::uint32_t i = 0; i < count; ++i) {
        const RGBColor c = numbered(i);
        text += std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue) + "\n";
    }
    return text;
}

std::string hexOf(std::uint32_t count) {
    std::string text;
    for (std::uint32_t i = 0; i < count; ++i) text += hexColor(numbered(i)).substr(1) + "\n";
    return text;
}

// An 8-bit picture whose table has `count` entries, each used by one pixel.
std::string bmpOf(std::uint32_t count) {
    BmpFile bmp;
    bmp.biBitCount = 8;
    bmp.biWidth = count;
    bmp.biHeight = 1;
    bmp.biClrUsed = count;
    bmp.palette = numberedTable(count);
    for (std::uint32_t i = 0; i < count; ++i) bmp.pixelData.push_back(static_cast<std::uint8_t>(i));
    while (bmp.pixelData.size() % 4 != 0) bmp.pixelData.push_back(0);
    return text(encode(bmp));
}

TEST(ReadPalette, SixteenColoursAtMostOfAnyFormat) {
    const struct {
        std::string name;
        std::string (*file)(std::uint32_t count);
        std::string tooMany;  // the refusal of 17 colours
    } cases[] = {
        {"p.gpl", gimpOf, "p.gpl:19: more than 16 colours; a 4-bit picture has at most 16"},
        {"p.pal", jascOf, "p.pal:3: 17 colours; a 4-bit picture has at most 16"},
        {"p.hex", hexOf, "p.hex:17: more than 16 colours; a 4-bit picture has at most 16"},
        {"p.bmp", bmpOf, "p.bmp: more than 16 colours; a 4-bit picture has at most 16"},
    };
    std::vector<std::string> sixteen;
    for (std::uint32_t i = 0; i < 16; ++i) sixteen.push_back(hexColor(numbered(i)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Palette palette{};
        std::string why;
        EXPECT_TRUE(readPalette(c.name, c.file(16), palette, why)) << why;
        expectColours(palette, sixteen);
        EXPECT_FALSE(readPalette(c.name, c.file(17), palette, why));
        EXPECT_EQ(why, c.tooMany);
    }
}

}  // namespace
