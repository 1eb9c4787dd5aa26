// Reading colour tables and palette files, called directly: every format
// with its faults, and hostile colour tables, each a clear refusal or the
// right answer. Run under the sanitizers and valgrind too, so no read
// strays outside the bytes given.
#include <gtest/gtest.h>

#include <string>

#include "bmp/colortable.h"
#include "palette/palettefile.h"
#include "support/bmpfile.h"

namespace {

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(ReadPalette, EveryFormatAndItsFaults) {
    const BmpFile tableOfThree = [] {
        BmpFile bmp = sampleImage(4, 2);
        bmp.biClrUsed = 3;
        bmp.palette = {0x00, 0x00, 0x80, 0, 0x00, 0x80, 0x00, 0, 0x80, 0x00, 0x00, 0};  // blue green red 0
        return bmp;
    }();
    const struct {
        std::string name;
        std::string content;
        std::uint32_t count;  // 0: refused
        std::string want;     // the last colour read, or the refusal
    } cases[] = {
        {"a.gpl", "GIMP Palette\nName: test\nColumns: 4\n# a comment\n  0   0   0\tBlack\n255 128 1 Orange-ish\n", 2,
         "#FF8001"},
        {"a.GPL", "GIMP Palette\r\n12 34 56\r\n", 1, "#0C2238"},
        {"a.gpl", "GIMP palette\n0 0 0\n", 0, "a.gpl:1: a GIMP palette starts with the line \"GIMP Palette\""},
        {"a.gpl", "GIMP Palette\n0 0\n", 0, "a.gpl:2: expected a colour"},
        {"a.gpl", "GIMP Palette\n0 0 256\n", 0, "a.gpl:2: expected a colour"},
        {"a.gpl", "GIMP Palette\n0 -1 2\n", 0, "a.gpl:2: expected a colour"},
        {"a.gpl", "GIMP Palette\nName: empty\n", 0, "a.gpl: holds no colours"},
        {"a.pal", "JASC-PAL\n0100\n2\n255 0 0\n0 0 255\n", 2, "#0000FF"},
        {"a.pal", "JASC-PAL\n0100\n3\n255 0 0\n0 0 255\n", 0, "a.pal:3: says 3 colours, but holds 2"},
        {"a.pal", "JASC-PAL\n0200\n1\n1 2 3\n", 0, "a.pal:2: expected the version, 0100"},
        {"a.pal", "JASC-PAL\n0100\n17\n", 0, "a.pal:3: 17 colours; a 4-bit picture has at most 16"},
        {"a.pal", "JASC-PAL\n0100\n1\n1 2 3 4\n", 0, "a.pal:4: expected a colour"},
        {"a.pal", "JASC-PAL\n0100\n1\n1 2 3\n4 5 6\n", 0, "a.pal:5: more lines than the 1 colours it says"},
        {"a.pal", "RIFF....PAL data", 0, "a.pal:1: a JASC palette starts with the line \"JASC-PAL\""},
        {"a.hex", "000080\n\nff00FF\r\n", 2, "#FF00FF"},
        {"a.hex", "#000080\n", 0, "a.hex:1: expected six hexadecimal digits, RRGGBB"},
        {"a.hex", "00008\n", 0, "a.hex:1: expected six hexadecimal digits, RRGGBB"},
        {"a.hex", "", 0, "a.hex: holds no colours"},
        {"a.bmp", text(encode(tableOfThree)), 3, "#000080"},
        {"a.bmp", text(encode(withFormat(8))), 0, "a.bmp: has 8 bits per pixel"},
        {"a.txt", "000000\n", 0, "a.txt: not a palette file pelgen-palette reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + ": " + c.content.substr(0, 40));
        Palette palette{};
        std::string why;
        const bool read = readPalette(c.name, c.content, palette, why);
        EXPECT_EQ(read, c.count != 0) << why;
        if (read) {
            EXPECT_EQ(palette.count, c.count);
            EXPECT_EQ(hexColor(palette.colors[palette.count - 1]), c.want);
        } else {
            EXPECT_EQ(why.substr(0, c.want.size()), c.want);
        }
    }
}

TEST(ReadPalette, SixteenColoursAtMostOfAnyFormat) {
    std::string hex;
    for (int i = 0; i < 16; ++i) hex += "102030\n";
    Palette palette{};
    std::string why;
    EXPECT_TRUE(readPalette("p.hex", hex, palette, why));
    EXPECT_EQ(palette.count, 16u);
    EXPECT_FALSE(readPalette("p.hex", hex + "405060\n", palette, why));
    EXPECT_EQ(why, "p.hex:17: more than 16 colours; a 4-bit picture has at most 16");
}

// A 6 by 2 picture with a colour table of `count` entries.
BmpFile withTable(std::uint32_t biClrUsed, std::size_t entries) {
    BmpFile bmp = sampleImage(6, 2);
    bmp.biClrUsed = biClrUsed;
    bmp.palette = Bytes(entries * 4, 0x40);
    return bmp;
}

TEST(ReadIndexedPicture, HostileColourTablesAndHeaders) {
    const auto offsetTo = [](BmpFile bmp, std::uint32_t offset) {
        bmp.bfOffBits = offset;
        return bmp;
    };
    const auto infoOf = [](std::uint32_t size) {
        BmpFile bmp = sampleImage(6, 2);
        bmp.biSize = size;
        if (size > 40 && size <= 124) bmp.infoTail = Bytes(size - 40, 0);
        return bmp;
    };
    const Bytes whole = encode(withTable(16, 16));
    const struct {
        std::string name;
        Bytes file;
        std::uint32_t colors;  // 0: refused
        std::string why;
    } cases[] = {
        {"biClrUsed 0: the full table", encode(withTable(0, 16)), 16, ""},
        {"biClrUsed 1", encode(withTable(1, 1)), 1, ""},
        {"biClrUsed 16", encode(withTable(16, 16)), 16, ""},
        {"biClrUsed 17", encode(withTable(17, 17)), 0, "says it uses 17 colours; a 4-bit BMP has at most 16"},
        {"biClrUsed 256", encode(withTable(256, 16)), 0, "says it uses 256 colours"},
        {"biClrUsed 2^32-1", encode(withTable(0xFFFFFFFF, 16)), 0, "says it uses 4294967295 colours"},
        {"table overlaps the pixel data", encode(offsetTo(withTable(16, 16), 54 + 32)), 0,
         "has its pixel data (at byte 86) inside its headers or colour table (which end at byte 118)"},
        {"pixel data inside the headers", encode(offsetTo(withTable(16, 16), 20)), 0,
         "has its pixel data (at byte 20)"},
        {"table runs past the end", truncated(whole, 100), 0, "has a colour table (16 entries) that runs past"},
        {"pixels cut short", truncated(whole, whole.size() - 1), 0, "ends inside its pixel data"},
        {"pixels far away", encode(offsetTo(withTable(16, 16), 0xFFFFFFF0)), 0, "ends inside its pixel data"},
        {"a gap before the pixels", [] {
             BmpFile bmp = withTable(16, 16);
             bmp.palette.resize(64 + 10, 0x40);  // ten bytes between the table and the pixels
             return encode(bmp);
         }(),
         16, ""},
        {"info header 12 (OS/2)", encode(infoOf(12)), 0, "has an info header of 12 bytes"},
        {"info header 40", encode(infoOf(40)), 16, ""},
        {"info header 52", encode(infoOf(52)), 16, ""},
        {"info header 56", encode(infoOf(56)), 16, ""},
        {"info header 64", encode(infoOf(64)), 0, "has an info header of 64 bytes"},
        {"info header 108", encode(infoOf(108)), 16, ""},
        {"info header 124", encode(infoOf(124)), 16, ""},
        {"info header 2^32-1", encode(infoOf(0xFFFFFFFF)), 0, "has an info header of 4294967295 bytes"},
        {"8 bits per pixel", encode(withFormat(8)), 0, "has 8 bits per pixel"},
        {"RLE4", encode(withFormat(4, 2)), 0, "is compressed (compression 2)"},
        {"odd width", encode(claimingSize(5, 2)), 0, "has an odd width (5)"},
        {"top-down", encode(claimingSize(6, 0xFFFFFFFE)), 0, "has a height of 4294967294"},
        {"20 bytes", truncated(whole, 20), 0, "is too short to be a BMP (20 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedPicture picture;
        std::string why;
        const bool read = readIndexedPicture(c.file.data(), c.file.size(), picture, why);
        EXPECT_EQ(read, c.colors != 0) << why;
        if (read) {
            EXPECT_EQ(picture.colorCount, c.colors);
            std::uint32_t counted = 0;
            for (const std::uint32_t uses : picture.uses) counted += uses;
            EXPECT_EQ(counted, 12u);
            EXPECT_EQ(picture.indices[0], samplePixel(0, 0));
            EXPECT_EQ(picture.indices[11], samplePixel(5, 1));
        } else {
            EXPECT_EQ(why.substr(0, c.why.size()), c.why);
        }
    }
}

}  // namespace
