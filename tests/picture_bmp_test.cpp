// SPDX-License-Identifier: MIT
// The BMP reader of the picture layer, called directly: files of every kind
// built field by field, files written by ImageMagick and netpbm compared
// pixel for pixel with ImageMagick's own reading, and hostile files, each a
// refusal by name and never a read outside the bytes given. Run under the
// sanitizers and valgrind too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "picture/bmp.h"
#include "picture/picture.h"
#include "support/bmpfile.h"
#include "support/run.h"

namespace {

using Rows = std::vector<std::vector<std::uint32_t>>;  // top row first

struct Result {
    bool read = false;
    Picture picture;
    std::string why;
};

Result decoded(const Bytes& file) {
    Result r;
    r.read = decodeBmp(file.data(), file.size(), r.picture, r.why);
    return r;
}

// Colour i of the tables below: red, green and blue differ from each other
// and from every other entry's red, so a channel read into the wrong place,
// or an entry into the wrong place, shows.
RGBColor numbered(std::uint32_t i) {
    return RGBColor{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 37 + 11),
                    static_cast<std::uint8_t>(255 - i)};
}

// A table of `count` numbered colours as a BMP stores it: blue, green, red,
// and a fourth byte except in the 12-byte OS/2 header's tables.
Bytes numberedTable(std::uint32_t count, unsigned entryBytes = 4) {
    Bytes table;
    for (std::uint32_t i = 0; i < count; ++i) {
        const RGBColor c = numbered(i);
        table.insert(table.end(), {c.blue, c.green, c.red});
        if (entryBytes == 4) table.push_back(0x5A);  // unused; not alpha
    }
    return table;
}

// A BMP made field by field, for what no encoder here writes.
struct Fixture {
    std::uint32_t infoSize = 40;
    std::uint32_t width = 0;   // 16 bits of it in the 12-byte header
    std::uint32_t height = 0;  // a negative height as its two's complement
    std::uint16_t planes = 1;
    std::uint16_t bits = 8;
    std::uint32_t compression = 0;  // in headers of 40 bytes and more
    std::uint32_t colorsUsed = 0;   // likewise
    // Red, green and blue in headers of 52 bytes and more, alpha in 56 and more.
    std::uint32_t headerMasks[4] = {};
    Bytes afterHeader;  // masks that follow a 40-byte header
    Bytes table;
    Bytes pixels;
    std::optional<std::uint32_t> offBits;  // default: right after the table
};

Bytes build(const Fixture& f) {
    Bytes out(14 + f.infoSize, 0);
    out[0] = 'B';
    out[1] = 'M';
    putU32(out, 14, f.infoSize);
    if (f.infoSize == 12) {
        putU16(out, 18, static_cast<std::uint16_t>(f.width));
        putU16(out, 20, static_cast<std::uint16_t>(f.height));
        putU16(out, 22, f.planes);
        putU16(out, 24, f.bits);
    } else {
        putU32(out, 18, f.width);
        putU32(out, 22, f.height);
        putU16(out, 26, f.planes);
        putU16(out, 28, f.bits);
    }
    if (f.infoSize >= 40) {
        putU32(out, 30, f.compression);
        putU32(out, 34, static_cast<std::uint32_t>(f.pixels.size()));
        putU32(out, 38, 2835);
        putU32(out, 42, 2835);
        putU32(out, 46, f.colorsUsed);
    }
    if (f.infoSize >= 52) {
        for (std::size_t i = 0; i < 3; ++i) putU32(out, 54 + 4 * i, f.headerMasks[i]);
    }
    if (f.infoSize >= 56) putU32(out, 66, f.headerMasks[3]);
    out.insert(out.end(), f.afterHeader.begin(), f.afterHeader.end());
    out.insert(out.end(), f.table.begin(), f.table.end());
    putU32(out, 10, f.offBits.value_or(static_cast<std::uint32_t>(out.size())));
    out.insert(out.end(), f.pixels.begin(), f.pixels.end());
    putU32(out, 2, static_cast<std::uint32_t>(out.size()));
    return out;
}

Bytes words(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (std::uint32_t v : values) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    return out;
}

std::uint32_t negative(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// Rows of indices packed as a BMP stores them: bottom row first (top row
// first for a top-down file), the leftmost pixel in the highest bits of its
// byte, each row padded with `pad` to a multiple of four bytes.
Bytes packIndices(unsigned bits, const Rows& rows, bool topDown = false, std::uint8_t pad = 0) {
    Bytes out;
    const std::size_t width = rows.empty() ? 0 : rows[0].size();
    const std::size_t rowBytes = (width * bits + 31) / 32 * 4;
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const auto& row = rows[topDown ? n : rows.size() - 1 - n];
        Bytes line(rowBytes, 0);
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t bit = x * bits;
            line[bit / 8] = static_cast<std::uint8_t>(line[bit / 8] | row[x] << (8 - bits - bit % 8));
        }
        // Padding past the last pixel's bits, in the last pixel byte too.
        const std::size_t used = width * bits;
        if (used % 8 != 0) line[used / 8] = static_cast<std::uint8_t>(line[used / 8] | (pad >> (used % 8)));
        for (std::size_t i = (used + 7) / 8; i < rowBytes; ++i) line[i] = pad;
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

// Pixels of 2, 3 or 4 bytes, each value little-endian, rows as above.
Bytes packWords(unsigned bytesPerPixel, const Rows& rows, bool topDown = false, std::uint8_t pad = 0) {
    Bytes out;
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const auto& row = rows[topDown ? n : rows.size() - 1 - n];
        std::size_t length = 0;
        for (std::uint32_t v : row) {
            for (unsigned i = 0; i < bytesPerPixel; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
            length += bytesPerPixel;
        }
        for (; length % 4 != 0; ++length) out.push_back(pad);
    }
    return out;
}

std::string hexOf(std::uint32_t rgb) {
    return hexColor(RGBColor{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                             static_cast<std::uint8_t>(rgb)});
}

// Every pixel's index, top row first.
void expectIndices(const Picture& picture, const Rows& rows) {
    ASSERT_TRUE(picture.indexed);
    ASSERT_EQ(picture.height, rows.size());
    const std::size_t width = rows.empty() ? 0 : rows[0].size();
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.indices.size(), width * rows.size());
    EXPECT_TRUE(picture.colors.empty());
    EXPECT_TRUE(picture.alpha.empty());
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            EXPECT_EQ(picture.indices[y * width + x], rows[y][x]) << "pixel " << x << "," << y;
        }
    }
}

void expectNumberedTable(const Picture& picture, std::uint32_t count) {
    ASSERT_EQ(picture.table.size(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(hexColor(picture.table[i]), hexColor(numbered(i))) << "entry " << i;
    }
}

// Every pixel's colour (0xRRGGBB) and alpha, top row first; no alphas: none.
void expectColours(const Picture& picture, const Rows& rgb, const Rows& alpha) {
    ASSERT_FALSE(picture.indexed);
    ASSERT_EQ(picture.height, rgb.size());
    const std::size_t width = rgb.empty() ? 0 : rgb[0].size();
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.colors.size(), width * rgb.size());
    EXPECT_TRUE(picture.table.empty());
    EXPECT_TRUE(picture.indices.empty());
    ASSERT_EQ(picture.alpha.size(), alpha.empty() ? 0 : width * rgb.size());
    for (std::size_t y = 0; y < rgb.size(); ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t i = y * width + x;
            EXPECT_EQ(hexColor(picture.colors[i]), hexOf(rgb[y][x])) << "pixel " << x << "," << y;
            if (!alpha.empty()) {
                EXPECT_EQ(picture.alpha[i], alpha[y][x]) << "alpha of pixel " << x << "," << y;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Indexed pictures.

// Index of pixel (x, y) of the test pictures below at `bits` bits per pixel:
// every value turns up, neighbours differ.
std::uint32_t indexAt(unsigned bits, std::uint32_t x, std::uint32_t y) {
    return (x * 5 + y * 3 + x * y) % (1u << bits);
}

Rows indexRows(unsigned bits, std::uint32_t width, std::uint32_t height) {
    Rows rows(height, std::vector<std::uint32_t>(width));
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) rows[y][x] = indexAt(bits, x, y);
    }
    return rows;
}

// The kinds of header an indexed picture is read from.
struct HeaderCase {
    const char* name;
    std::uint32_t infoSize;
    bool topDown;
    bool asIsAtFourBits;  // whether pelgen converts the 4-bit picture as it stands
};

const HeaderCase kHeaders[] = {
    {"OS/2 1.x, 12 bytes", 12, false, false},
    {"OS/2 2.x, 16 bytes", 16, false, false},
    {"Windows 3, 40 bytes", 40, false, true},
    {"Windows 3, 40 bytes, top-down", 40, true, false},
    {"version 2, 52 bytes", 52, false, true},
    {"version 3, 56 bytes", 56, false, true},
    {"OS/2 2.x, 64 bytes", 64, false, true},
    {"version 4, 108 bytes", 108, false, true},
    {"version 5, 124 bytes", 124, false, true},
    {"version 5, 124 bytes, top-down", 124, true, false},
};

TEST(BmpDecode, IndexedAtEveryDepthInEveryHeader) {
    // Widths that end a row inside a byte and inside the padding.
    const std::uint32_t widths[] = {1, 7, 13};
    for (const HeaderCase& h : kHeaders) {
        for (unsigned bits : {1u, 2u, 4u, 8u}) {
            for (std::uint32_t width : widths) {
                SCOPED_TRACE(std::string(h.name) + ", " + std::to_string(bits) + " bits, " +
                             std::to_string(width) + " wide");
                const Rows rows = indexRows(bits, width, 3);
                Fixture f;
                f.infoSize = h.infoSize;
                f.width = width;
                f.height = h.topDown ? negative(-3) : 3;
                f.bits = static_cast<std::uint16_t>(bits);
                const std::uint32_t entries = 1u << bits;
                f.table = numberedTable(entries, h.infoSize == 12 ? 3 : 4);
                // Padding of ones, so that reading it as a pixel shows.
                f.pixels = packIndices(bits, rows, h.topDown, 0xFF);
                const Result r = decoded(build(f));
                ASSERT_TRUE(r.read) << r.why;
                expectIndices(r.picture, rows);
                expectNumberedTable(r.picture, entries);
                EXPECT_STREQ(r.picture.format, "BMP");
                EXPECT_EQ(r.picture.bitsPerPixel, bits);
                EXPECT_EQ(r.picture.pelgenReadsAsIs, bits == 4 && h.asIsAtFourBits);
            }
        }
    }
}

// biClrUsed: 0 is the full table; fewer entries are the table as stored,
// and an index beyond them is kept; more than the bits can index are read
// as the full table.
TEST(BmpDecode, ColourTableSizes) {
    const struct {
        const char* name;
        unsigned bits;
        std::uint32_t colorsUsed;
        std::uint32_t stored;   // entries in the file
        std::uint32_t entries;  // entries read
    } cases[] = {
        {"1 bit, biClrUsed 0", 1, 0, 2, 2},
        {"1 bit, biClrUsed 1", 1, 1, 1, 1},
        {"1 bit, biClrUsed 3", 1, 3, 3, 2},
        {"2 bits, biClrUsed 0", 2, 0, 4, 4},
        {"2 bits, biClrUsed 3", 2, 3, 3, 3},
        {"4 bits, biClrUsed 0", 4, 0, 16, 16},
        {"4 bits, biClrUsed 5", 4, 5, 5, 5},
        {"4 bits, biClrUsed 17", 4, 17, 17, 16},
        {"4 bits, biClrUsed 2^32-1", 4, 0xFFFFFFFF, 16, 16},
        {"8 bits, biClrUsed 0", 8, 0, 256, 256},
        {"8 bits, biClrUsed 16", 8, 16, 16, 16},
        {"8 bits, biClrUsed 300", 8, 300, 300, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rows rows = indexRows(c.bits, 9, 4);
        Fixture f;
        f.width = 9;
        f.height = 4;
        f.bits = static_cast<std::uint16_t>(c.bits);
        f.colorsUsed = c.colorsUsed;
        f.table = numberedTable(c.stored);
        f.pixels = packIndices(c.bits, rows);
        const Result r = decoded(build(f));
        ASSERT_TRUE(r.read) << r.why;
        expectIndices(r.picture, rows);
        expectNumberedTable(r.picture, c.entries);
        for (std::size_t i = 0; i < r.picture.indices.size(); ++i) {
            const std::uint8_t index = r.picture.indices[i];
            EXPECT_EQ(hexColor(colorAt(r.picture, i)), hexColor(index < c.entries ? numbered(index) : RGBColor{}))
                << "pixel " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Truecolour pictures: the colours each stored value stands for, worked out
// by hand from the masks. A channel of fewer than 8 bits has its bits
// repeated (5 bits abcde: abcdeabc); of more, its top 8 are kept.

Bytes masks3(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return words({r, g, b}); }

TEST(BmpDecode, TruecolourPixelsOfEveryLayout) {
    const auto fixture = [](std::uint32_t infoSize, std::uint16_t bits, std::uint32_t compression,
                            const Rows& stored) {
        Fixture f;
        f.infoSize = infoSize;
        f.width = static_cast<std::uint32_t>(stored[0].size());
        f.height = static_cast<std::uint32_t>(stored.size());
        f.bits = bits;
        f.compression = compression;
        f.pixels = packWords(bits / 8u, stored, false, 0xEE);
        return f;
    };
    const auto withMasks = [](Fixture f, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
        f.headerMasks[0] = r;
        f.headerMasks[1] = g;
        f.headerMasks[2] = b;
        f.headerMasks[3] = a;
        return f;
    };
    const auto after = [](Fixture f, Bytes masks) {
        f.afterHeader = std::move(masks);
        return f;
    };
    const auto topDown = [](Fixture f, const Rows& stored) {
        f.height = negative(-static_cast<std::int32_t>(stored.size()));
        f.pixels = packWords(f.bits / 8u, stored, true, 0xEE);
        return f;
    };
    const Rows words555 = {{0x7C00, 0x03E0, 0x001F}, {0xFC00, 0x4210, 0x0421}};
    const Rows words565 = {{0xF800, 0x07E0, 0x001F}, {0x8410, 0x0821, 0xFFFF}};
    const Rows words4444 = {{0xFF00, 0x80F0, 0x000F}, {0x1234, 0xFFFF, 0x7ABC}};
    const Rows words332 = {{0x00E0, 0x001C, 0x0003}, {0x0025, 0x0092, 0xFF00}};
    const Rows words1555 = {{0xFC00, 0x03E0, 0x801F}, {0xC210, 0x0000, 0xFFFF}};
    const Rows rgb24 = {{0x010203, 0x102030, 0xFF8000}, {0xAABBCC, 0x000000, 0xFFFFFF}};
    const Rows bgrx = {{0x7FFF0000, 0x0100FF00, 0xFF0000FF}, {0x00123456, 0x80ABCDEF, 0x01000000}};
    const Rows argb = {{0xFFFF0000, 0x8000FF00, 0x000000FF}, {0x12345678, 0xFFFFFFFF, 0x01000000}};
    const Rows xrgb = {{0x00FF0000, 0x0000FF00, 0x000000FF}, {0x00123456, 0x00FFFFFF, 0x00000000}};
    const Rows tenBits = {{0x3FF00000, 0x000FFC00, 0x000003FF}, {0xC0000000, 0x20080200, 0x1FF7FDFF}};
    const Rows abgr = {{0xFF0000FF, 0x40563412, 0x00FF0000}, {0x80FFFFFF, 0x01000000, 0x7F00FF00}};
    const struct {
        const char* name;
        Fixture file;
        Rows rgb;    // 0xRRGGBB, top row first
        Rows alpha;  // none: no alpha, all opaque
    } cases[] = {
        {"16 bits, no bit fields: 5-5-5, the top bit unused", fixture(40, 16, 0, words555),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFF0000, 0x848484, 0x080808}}, {}},
        {"16 bits, 5-6-5 masks after a 40-byte header",
         after(fixture(40, 16, 3, words565), masks3(0xF800, 0x07E0, 0x001F)),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0x848284, 0x080408, 0xFFFFFF}}, {}},
        {"16 bits, 5-5-5 masks with blue on top in a 52-byte header",
         withMasks(fixture(52, 16, 3, words555), 0x001F, 0x03E0, 0x7C00, 0),
         {{0x0000FF, 0x00FF00, 0xFF0000}, {0x0000FF, 0x848484, 0x080808}}, {}},
        {"16 bits, 4-4-4-4 with alpha in a 56-byte header",
         withMasks(fixture(56, 16, 3, words4444), 0x0F00, 0x00F0, 0x000F, 0xF000),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0x223344, 0xFFFFFF, 0xAABBCC}}, {{0xFF, 0x88, 0x00}, {0x11, 0xFF, 0x77}}},
        {"16 bits, 3-3-2 masks, the top byte unused", after(fixture(40, 16, 3, words332), masks3(0xE0, 0x1C, 0x03)),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0x242455, 0x9292AA, 0x000000}}, {}},
        {"16 bits, 1-5-5-5 with compression 6: four masks after a 40-byte header",
         after(fixture(40, 16, 6, words1555), words({0x7C00, 0x03E0, 0x001F, 0x8000})),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0x848484, 0x000000, 0xFFFFFF}}, {{0xFF, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}}},
        {"16 bits, no bit fields in a version 5 header: its masks are not used",
         withMasks(fixture(124, 16, 0, words555), 0xF800, 0x07E0, 0x001F, 0x8000),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFF0000, 0x848484, 0x080808}}, {}},
        {"24 bits: blue, green, red", fixture(40, 24, 0, rgb24), rgb24, {}},
        {"24 bits, top-down", topDown(fixture(40, 24, 0, rgb24), rgb24), rgb24, {}},
        {"24 bits in a version 5 header naming an alpha mask",
         withMasks(fixture(124, 24, 0, rgb24), 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
         rgb24, {}},
        {"32 bits, no bit fields: blue, green, red and a byte unused", fixture(40, 32, 0, bgrx),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0x123456, 0xABCDEF, 0x000000}}, {}},
        {"32 bits, top-down", topDown(fixture(40, 32, 0, bgrx), bgrx),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0x123456, 0xABCDEF, 0x000000}}, {}},
        {"32 bits, bit fields with alpha in a version 5 header",
         withMasks(fixture(124, 32, 3, argb), 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0x345678, 0xFFFFFF, 0x000000}}, {{0xFF, 0x80, 0x00}, {0x12, 0xFF, 0x01}}},
        {"32 bits, bit fields with alpha in a version 4 header, every alpha 0: opaque",
         withMasks(fixture(108, 32, 3, xrgb), 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0x123456, 0xFFFFFF, 0x000000}}, {}},
        {"32 bits, compression 6 after a 40-byte header, every alpha 0: opaque",
         after(fixture(40, 32, 6, xrgb), words({0xFF0000, 0xFF00, 0xFF, 0xFF000000})),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0x123456, 0xFFFFFF, 0x000000}}, {}},
        {"32 bits, no bit fields, a version 5 header's alpha mask on the unused byte",
         withMasks(fixture(124, 32, 0, argb), 0, 0, 0, 0xFF000000),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0x345678, 0xFFFFFF, 0x000000}}, {{0xFF, 0x80, 0x00}, {0x12, 0xFF, 0x01}}},
        {"32 bits, no bit fields, a version 4 header's alpha mask on the unused byte",
         withMasks(fixture(108, 32, 0, argb), 0, 0, 0, 0xFF000000),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0x345678, 0xFFFFFF, 0x000000}}, {{0xFF, 0x80, 0x00}, {0x12, 0xFF, 0x01}}},
        {"32 bits, no bit fields, a version 5 header's alpha mask on the blue byte: not used",
         withMasks(fixture(124, 32, 0, argb), 0xFF0000, 0xFF00, 0xFF, 0x000000FF),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0x345678, 0xFFFFFF, 0x000000}}, {}},
        {"32 bits, no bit fields, a 56-byte header's alpha mask: not used",
         withMasks(fixture(56, 32, 0, argb), 0, 0, 0, 0xFF000000),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0x345678, 0xFFFFFF, 0x000000}}, {}},
        {"32 bits, 10-10-10 masks: the top 8 bits of each",
         after(fixture(40, 32, 3, tenBits), masks3(0x3FF00000, 0x000FFC00, 0x3FF)),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0x000000, 0x808080, 0x7F7F7F}}, {}},
        {"32 bits, red in the low byte, alpha on top, 56-byte header",
         withMasks(fixture(56, 32, 3, abgr), 0xFF, 0xFF00, 0xFF0000, 0xFF000000),
         {{0xFF0000, 0x123456, 0x0000FF}, {0xFFFFFF, 0x000000, 0x00FF00}}, {{0xFF, 0x40, 0x00}, {0x80, 0x01, 0x7F}}},
        {"32 bits, 52-byte header: no alpha mask there",
         withMasks(fixture(52, 32, 3, argb), 0xFF0000, 0xFF00, 0xFF, 0),
         {{0xFF0000, 0x00FF00, 0x0000FF}, {0x345678, 0xFFFFFF, 0x000000}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = decoded(build(c.file));
        ASSERT_TRUE(r.read) << r.why;
        expectColours(r.picture, c.rgb, c.alpha);
        EXPECT_EQ(r.picture.bitsPerPixel, c.file.bits);
        EXPECT_STREQ(r.picture.format, "BMP");
        EXPECT_FALSE(r.picture.pelgenReadsAsIs);
    }
}

// The same 24-bit picture in every header.
TEST(BmpDecode, TruecolourInEveryHeader) {
    const Rows rgb = {{0x010203, 0x405060, 0xFF8000, 0x00FF7F, 0x123456},
                      {0xAABBCC, 0x0F0F0F, 0xFEDCBA, 0x808080, 0x7F0000},
                      {0x00007F, 0x00FF00, 0xC0C0C0, 0x0000FF, 0xFF00FF}};
    for (const HeaderCase& h : kHeaders) {
        SCOPED_TRACE(h.name);
        Fixture f;
        f.infoSize = h.infoSize;
        f.width = 5;
        f.height = h.topDown ? negative(-3) : 3;
        f.bits = 24;
        f.pixels = packWords(3, rgb, h.topDown, 0xEE);
        const Result r = decoded(build(f));
        ASSERT_TRUE(r.read) << r.why;
        expectColours(r.picture, rgb, {});
        EXPECT_EQ(r.picture.bitsPerPixel, 24u);
    }
}

// ---------------------------------------------------------------------------
// RLE8 and RLE4, streams written by hand.

Fixture rleFixture(std::uint32_t compression, std::uint32_t width, std::uint32_t height, Bytes stream,
                   std::uint32_t infoSize = 40) {
    Fixture f;
    f.infoSize = infoSize;
    f.width = width;
    f.height = height;
    f.bits = compression == 1 ? 8 : 4;
    f.compression = compression;
    f.table = numberedTable(compression == 1 ? 256 : 16);
    f.pixels = std::move(stream);
    return f;
}

constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;

// RLE8, 5 by 3: runs, an end of line after each row, the end code.
const Bytes kRunsOfThreeRows = {0x05, 0x07, 0x00, 0x00, 0x02, 0x01, 0x03, 0x02,
                                0x00, 0x00, 0x01, 0xAB, 0x04, 0x09, 0x00, 0x01};

TEST(BmpDecode, RunLengthEncoded) {
    const struct {
        const char* name;
        Fixture file;
        Rows indices;  // top row first; pixels no code reaches are 0
    } cases[] = {
        {"RLE8 runs, ends of line, end of picture",
         rleFixture(kRle8, 5, 3, kRunsOfThreeRows),
         {{0xAB, 9, 9, 9, 9}, {1, 1, 2, 2, 2}, {7, 7, 7, 7, 7}}},
        {"RLE8 runs in a 64-byte OS/2 header",
         rleFixture(kRle8, 5, 3, kRunsOfThreeRows, 64),
         {{0xAB, 9, 9, 9, 9}, {1, 1, 2, 2, 2}, {7, 7, 7, 7, 7}}},
        {"RLE8 runs in a version 5 header",
         rleFixture(kRle8, 5, 3, kRunsOfThreeRows, 124),
         {{0xAB, 9, 9, 9, 9}, {1, 1, 2, 2, 2}, {7, 7, 7, 7, 7}}},
        {"RLE8 absolute runs of 3 (padded), 4 and 5 (padded)",
         rleFixture(kRle8, 5, 3, {0x00, 0x03, 0x10, 0x11, 0x12, 0x00, 0x02, 0x13, 0x00, 0x00,
                                  0x00, 0x04, 0x20, 0x21, 0x22, 0x23, 0x01, 0x24, 0x00, 0x00,
                                  0x00, 0x05, 0x30, 0x31, 0x32, 0x33, 0x34, 0x00, 0x00, 0x01}),
         {{0x30, 0x31, 0x32, 0x33, 0x34}, {0x20, 0x21, 0x22, 0x23, 0x24}, {0x10, 0x11, 0x12, 0x13, 0x13}}},
        {"RLE8 delta: right 2 and up 1",
         rleFixture(kRle8, 5, 3, {0x01, 0x05, 0x00, 0x02, 0x02, 0x01, 0x02, 0x06, 0x00, 0x00, 0x00, 0x01}),
         {{0, 0, 0, 0, 0}, {0, 0, 0, 6, 6}, {5, 0, 0, 0, 0}}},
        {"RLE8 delta to the end of a row",
         rleFixture(kRle8, 4, 2, {0x02, 0x01, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x04, 0x03, 0x00, 0x01}),
         {{3, 3, 3, 3}, {1, 1, 0, 0}}},
        {"RLE8 delta of no move", rleFixture(kRle8, 3, 1, {0x01, 0x04, 0x00, 0x02, 0x00, 0x00, 0x02, 0x05, 0x00, 0x01}),
         {{4, 5, 5}}},
        {"RLE8 ended after the first row", rleFixture(kRle8, 5, 3, {0x05, 0x08, 0x00, 0x01}),
         {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {8, 8, 8, 8, 8}}},
        {"RLE8 ended inside a row", rleFixture(kRle8, 5, 2, {0x05, 0x08, 0x00, 0x00, 0x02, 0x09, 0x00, 0x01}),
         {{9, 9, 0, 0, 0}, {8, 8, 8, 8, 8}}},
        {"RLE8 without an end code once the last row is full",
         rleFixture(kRle8, 5, 3, {0x05, 0x01, 0x00, 0x00, 0x05, 0x02, 0x00, 0x00, 0x05, 0x03}),
         {{3, 3, 3, 3, 3}, {2, 2, 2, 2, 2}, {1, 1, 1, 1, 1}}},
        {"RLE8 without an end code after the last end of line",
         rleFixture(kRle8, 5, 2, {0x05, 0x01, 0x00, 0x00, 0x05, 0x02, 0x00, 0x00}),
         {{2, 2, 2, 2, 2}, {1, 1, 1, 1, 1}}},
        {"RLE8 rows shorter than the picture, each ended by an end of line",
         rleFixture(kRle8, 6, 2, {0x02, 0x0A, 0x00, 0x00, 0x00, 0x03, 0x0B, 0x0C, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x01}),
         {{0x0B, 0x0C, 0x0D, 0, 0, 0}, {0x0A, 0x0A, 0, 0, 0, 0}}},
        {"RLE4 runs of 5, 2 and 7: the two indices by turns",
         rleFixture(kRle4, 7, 2, {0x05, 0x12, 0x02, 0x34, 0x00, 0x00, 0x07, 0x56, 0x00, 0x01}),
         {{5, 6, 5, 6, 5, 6, 5}, {1, 2, 1, 2, 1, 3, 4}}},
        {"RLE4 absolute runs of 3, 5 (padded) and 7",
         rleFixture(kRle4, 8, 2, {0x00, 0x03, 0x12, 0x30, 0x00, 0x05, 0x45, 0x67, 0x80, 0x00, 0x00, 0x00,
                                  0x00, 0x07, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x10, 0x00, 0x01}),
         {{9, 10, 11, 12, 13, 14, 15, 1}, {1, 2, 3, 4, 5, 6, 7, 8}}},
        {"RLE4 absolute run of 4: two bytes, no padding",
         rleFixture(kRle4, 4, 1, {0x00, 0x04, 0x12, 0x34, 0x00, 0x01}), {{1, 2, 3, 4}}},
        {"RLE4 deltas",
         rleFixture(kRle4, 6, 3, {0x03, 0xAB, 0x00, 0x02, 0x01, 0x01, 0x02, 0xCD, 0x00, 0x00,
                                  0x00, 0x02, 0x02, 0x00, 0x01, 0xE0, 0x00, 0x01}),
         {{0, 0, 14, 0, 0, 0}, {0, 0, 0, 0, 12, 13}, {10, 11, 10, 0, 0, 0}}},
        // ImageMagick writes each row's padding as pixels; they are dropped.
        {"RLE8 runs over a row's padding",
         rleFixture(kRle8, 5, 2,
                    {0x08, 0x03, 0x00, 0x00, 0x02, 0x04, 0x00, 0x06, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00, 0x01}),
         {{4, 4, 1, 2, 3}, {3, 3, 3, 3, 3}}},
        {"RLE8 delta into a row's padding, then the next row",
         rleFixture(kRle8, 5, 2, {0x01, 0x03, 0x00, 0x02, 0x06, 0x00, 0x00, 0x00, 0x05, 0x04, 0x00, 0x01}),
         {{4, 4, 4, 4, 4}, {3, 0, 0, 0, 0}}},
        {"RLE4 run over a row's padding", rleFixture(kRle4, 3, 1, {0x08, 0x12, 0x00, 0x01}), {{1, 2, 1}}},
        {"RLE4 absolute run over a row's padding",
         rleFixture(kRle4, 3, 1, {0x00, 0x07, 0x12, 0x34, 0x56, 0x70, 0x00, 0x01}), {{1, 2, 3}}},
        {"RLE4 in a 16-colour table of 3 entries, indices beyond it kept",
         [] {
             Fixture f = rleFixture(kRle4, 4, 1, {0x04, 0x2F, 0x00, 0x01});
             f.colorsUsed = 3;
             f.table = numberedTable(3);
             return f;
         }(),
         {{2, 15, 2, 15}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = decoded(build(c.file));
        ASSERT_TRUE(r.read) << r.why;
        expectIndices(r.picture, c.indices);
        EXPECT_EQ(r.picture.bitsPerPixel, c.file.bits);
        EXPECT_EQ(r.picture.table.size(), c.file.table.size() / 4);
        EXPECT_FALSE(r.picture.pelgenReadsAsIs);
    }
}

// A picture with no pixels is read as one: its table, and nothing else.
// The format does not forbid it, and nothing in it can be read wrong.
TEST(BmpDecode, PicturesWithNoPixels) {
    const auto indexed = [](std::uint32_t width, std::uint32_t height) {
        Fixture f;
        f.width = width;
        f.height = height;
        f.bits = 4;
        f.table = numberedTable(16);
        return f;
    };
    const auto truecolour = [](std::uint32_t width, std::uint32_t height) {
        Fixture f;
        f.width = width;
        f.height = height;
        f.bits = 24;
        return f;
    };
    const struct {
        const char* name;
        Fixture file;
        std::uint32_t width;
        std::uint32_t height;
    } cases[] = {
        {"4 bits, 0 by 5", indexed(0, 5), 0, 5},
        {"4 bits, 5 by 0", indexed(5, 0), 5, 0},
        {"4 bits, 0 by 0", indexed(0, 0), 0, 0},
        {"4 bits, 0 by -3 (top-down)", indexed(0, negative(-3)), 0, 3},
        {"4 bits, 16777216 by 0", indexed(16777216, 0), 16777216, 0},
        {"24 bits, 0 by 3", truecolour(0, 3), 0, 3},
        {"24 bits, 3 by 0", truecolour(3, 0), 3, 0},
        {"RLE8, 5 by 0, the end code alone", rleFixture(kRle8, 5, 0, {0x00, 0x01}), 5, 0},
        {"RLE8, 5 by 0, no codes", rleFixture(kRle8, 5, 0, {}), 5, 0},
        {"RLE4, 0 by 2, two ends of line", rleFixture(kRle4, 0, 2, {0x00, 0x00, 0x00, 0x00, 0x00, 0x01}), 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = decoded(build(c.file));
        ASSERT_TRUE(r.read) << r.why;
        EXPECT_EQ(r.picture.width, c.width);
        EXPECT_EQ(r.picture.height, c.height);
        EXPECT_TRUE(r.picture.indices.empty());
        EXPECT_TRUE(r.picture.colors.empty());
        EXPECT_TRUE(r.picture.alpha.empty());
        if (c.file.bits <= 8) {
            EXPECT_TRUE(r.picture.indexed);
            expectNumberedTable(r.picture, static_cast<std::uint32_t>(c.file.table.size() / 4));
        } else {
            EXPECT_FALSE(r.picture.indexed);
            EXPECT_TRUE(r.picture.table.empty());
        }
    }
}

// ---------------------------------------------------------------------------
// The old reader's colour table and header cases, against the new reader:
// what it refused for pelgen's sake (8 bits, odd widths, top-down) is now
// read, and the table and pixel checks stand.

BmpFile withTable(std::uint32_t biClrUsed, std::uint32_t entries) {
    BmpFile bmp = sampleImage(6, 2);
    bmp.biClrUsed = biClrUsed;
    bmp.palette = numberedTable(entries);
    return bmp;
}

TEST(BmpTables, ColourTablesAndHeaders) {
    const auto offsetTo = [](BmpFile bmp, std::uint32_t offset) {
        bmp.bfOffBits = offset;
        return bmp;
    };
    const auto infoOf = [](std::uint32_t size) {
        BmpFile bmp = withTable(16, 16);
        bmp.biSize = size;
        if (size > 40 && size <= 124) bmp.infoTail = Bytes(size - 40, 0);
        return bmp;
    };
    const auto sample = [](std::uint32_t x, std::uint32_t y) -> std::uint32_t { return samplePixel(x, y); };
    const Bytes whole = encode(withTable(16, 16));
    const struct {
        std::string name;
        Bytes file;
        std::uint32_t colors;  // 0: refused
        std::string why;
        std::uint32_t width = 6;
        std::uint32_t height = 2;
        std::function<std::uint32_t(std::uint32_t, std::uint32_t)> index = nullptr;  // default: the sample's
        bool asIs = true;
    } cases[] = {
        {"biClrUsed 0: the full table", encode(withTable(0, 16)), 16, ""},
        {"biClrUsed 1", encode(withTable(1, 1)), 1, ""},
        {"biClrUsed 16", encode(withTable(16, 16)), 16, ""},
        {"biClrUsed 17: the 16 a 4-bit index reaches", encode(withTable(17, 17)), 16, ""},
        {"biClrUsed 256", encode(withTable(256, 16)), 16, ""},
        {"biClrUsed 2^32-1", encode(withTable(0xFFFFFFFF, 16)), 16, ""},
        {"table overlaps the pixel data", encode(offsetTo(withTable(16, 16), 54 + 32)), 0,
         "has its pixel data (at byte 86) inside its headers or colour table (which end at byte 118)"},
        {"pixel data inside the headers", encode(offsetTo(withTable(16, 16), 20)), 0,
         "has its pixel data (at byte 20) inside its headers or colour table (which end at byte 118)"},
        {"table runs past the end", truncated(whole, 100), 0,
         "has a colour table (16 entries) that runs past the end of the file"},
        {"pixels cut short", truncated(whole, whole.size() - 1), 0, "ends inside its pixel data"},
        {"pixels far away", encode(offsetTo(withTable(16, 16), 0xFFFFFFF0)), 0, "ends inside its pixel data"},
        {"a gap before the pixels", [] {
             BmpFile bmp = withTable(16, 16);
             bmp.palette.resize(64 + 10, 0x40);  // ten bytes between the table and the pixels
             return encode(bmp);
         }(),
         16, ""},
        {"a 40-byte header that says it is 12 bytes", encode(infoOf(12)), 0, "has 2 colour planes; a BMP has 1"},
        {"info header 40", encode(infoOf(40)), 16, ""},
        {"info header 52", encode(infoOf(52)), 16, ""},
        {"info header 56", encode(infoOf(56)), 16, ""},
        {"info header 64 (OS/2 2.x)", encode(infoOf(64)), 16, ""},
        {"info header 108", encode(infoOf(108)), 16, ""},
        {"info header 124", encode(infoOf(124)), 16, ""},
        {"info header 2^32-1", encode(infoOf(0xFFFFFFFF)), 0,
         "has an info header of 4294967295 bytes; 12, 16, 40, 52, 56, 64, 108 and 124 are read"},
        {"the 4-bit rows read at 8 bits, 3 wide", [] {
             BmpFile bmp = withTable(16, 16);
             bmp.biBitCount = 8;
             bmp.biWidth = 3;
             return encode(bmp);
         }(),
         16, "", 3, 2,
         [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
             return static_cast<std::uint32_t>(samplePixel(2 * x, y) << 4 | samplePixel(2 * x + 1, y));
         },
         false},
        {"4-bit pixel data read as RLE4", [] {
             BmpFile bmp = withTable(16, 16);
             bmp.biCompression = 2;
             return encode(bmp);
         }(),
         0, "has an RLE run past the end of a row"},
        {"odd width: 5 of the 6 pixels stored", [] {
             BmpFile bmp = withTable(16, 16);
             bmp.biWidth = 5;
             return encode(bmp);
         }(),
         16, "", 5, 2},
        {"top-down: the rows the other way up", [] {
             BmpFile bmp = withTable(16, 16);
             bmp.biHeight = 0xFFFFFFFE;
             return encode(bmp);
         }(),
         16, "", 6, 2, [=](std::uint32_t x, std::uint32_t y) { return sample(x, 1 - y); }, false},
        {"20 bytes", truncated(whole, 20), 0, "is too short to be a BMP (20 bytes; its headers take 54)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = decoded(c.file);
        EXPECT_EQ(r.read, c.colors != 0) << r.why;
        if (r.read) {
            expectNumberedTable(r.picture, c.colors);
            Rows rows(c.height, std::vector<std::uint32_t>(c.width));
            for (std::uint32_t y = 0; y < c.height; ++y) {
                for (std::uint32_t x = 0; x < c.width; ++x) rows[y][x] = c.index ? c.index(x, y) : sample(x, y);
            }
            expectIndices(r.picture, rows);
            EXPECT_EQ(r.picture.pelgenReadsAsIs, c.asIs);
        } else {
            EXPECT_EQ(r.why, c.why);
        }
    }
}

// ---------------------------------------------------------------------------
// Hostile files.

// A small valid file of each kind, for the cases below to spoil.
Fixture indexedSample() {
    Fixture f;
    f.width = 5;
    f.height = 3;
    f.bits = 4;
    f.table = numberedTable(16);
    f.pixels = packIndices(4, indexRows(4, 5, 3));
    return f;
}

Fixture truecolourSample(std::uint16_t bits = 24, std::uint32_t infoSize = 40) {
    Fixture f;
    f.infoSize = infoSize;
    f.width = 3;
    f.height = 2;
    f.bits = bits;
    f.pixels = packWords(bits / 8u, {{0x112233, 0x445566, 0x778899}, {0xAABBCC, 0xDDEEFF, 0x102030}});
    return f;
}

Fixture bitFieldsSample(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint16_t bits = 16) {
    Fixture f = truecolourSample(bits);
    f.compression = 3;
    f.afterHeader = masks3(r, g, b);
    return f;
}

Fixture alphaFieldsSample(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    Fixture f = truecolourSample(32, 124);
    f.compression = 3;
    f.headerMasks[0] = r;
    f.headerMasks[1] = g;
    f.headerMasks[2] = b;
    f.headerMasks[3] = a;
    return f;
}

Fixture withHeader(Fixture f, std::uint32_t infoSize, std::uint32_t compression) {
    f.infoSize = infoSize;
    f.compression = compression;
    return f;
}

Fixture claiming(Fixture f, std::uint32_t width, std::uint32_t height) {
    f.width = width;
    f.height = height;
    return f;
}

Bytes patched(Bytes file, std::size_t offset, std::uint32_t value, int size = 4) {
    if (size == 2) {
        putU16(file, offset, static_cast<std::uint16_t>(value));
    } else {
        putU32(file, offset, value);
    }
    return file;
}

const char kRunPastRow[] = "has an RLE run past the end of a row";
const char kRunPastPicture[] = "has an RLE run past the end of the picture";
const char kEndsInside[] = "ends inside its pixel data";

TEST(BmpHostile, RefusedByName) {
    const Bytes indexed = build(indexedSample());
    const Bytes truecolour = build(truecolourSample());
    const struct {
        const char* name;
        Bytes file;
        std::string why;
    } cases[] = {
        // Not a BMP, or too short to be one.
        {"no bytes", {}, "is too short to be a BMP (0 bytes)"},
        {"17 bytes", truncated(indexed, 17), "is too short to be a BMP (17 bytes)"},
        {"18 bytes, a 40-byte header", truncated(indexed, 18),
         "is too short to be a BMP (18 bytes; its headers take 54)"},
        {"53 bytes, a 40-byte header", truncated(indexed, 53),
         "is too short to be a BMP (53 bytes; its headers take 54)"},
        {"25 bytes, a 12-byte header", truncated(build(withHeader(indexedSample(), 12, 0)), 25),
         "is too short to be a BMP (25 bytes; its headers take 26)"},
        {"137 bytes, a 124-byte header", truncated(build(truecolourSample(24, 124)), 137),
         "is too short to be a BMP (137 bytes; its headers take 138)"},
        {"an OS/2 bitmap array", patched(indexed, 0, 'B' | 'A' << 8, 2),
         "does not start with \"BM\", so it is not a BMP"},
        // Headers.
        {"info header 0", patched(indexed, 14, 0),
         "has an info header of 0 bytes; 12, 16, 40, 52, 56, 64, 108 and 124 are read"},
        {"info header 20", patched(indexed, 14, 20),
         "has an info header of 20 bytes; 12, 16, 40, 52, 56, 64, 108 and 124 are read"},
        {"info header 41", patched(indexed, 14, 41),
         "has an info header of 41 bytes; 12, 16, 40, 52, 56, 64, 108 and 124 are read"},
        {"info header 128", patched(indexed, 14, 128),
         "has an info header of 128 bytes; 12, 16, 40, 52, 56, 64, 108 and 124 are read"},
        {"0 planes", patched(indexed, 26, 0, 2), "has 0 colour planes; a BMP has 1"},
        {"3 planes", patched(indexed, 26, 3, 2), "has 3 colour planes; a BMP has 1"},
        {"0 planes in a 12-byte header", [] {
             Fixture f = withHeader(indexedSample(), 12, 0);
             f.planes = 0;
             f.table = numberedTable(16, 3);
             return build(f);
         }(),
         "has 0 colour planes; a BMP has 1"},
        {"0 bits per pixel", patched(indexed, 28, 0, 2), "has 0 bits per pixel; a BMP has 1, 2, 4, 8, 16, 24 or 32"},
        {"3 bits per pixel", patched(indexed, 28, 3, 2), "has 3 bits per pixel; a BMP has 1, 2, 4, 8, 16, 24 or 32"},
        {"48 bits per pixel", patched(truecolour, 28, 48, 2),
         "has 48 bits per pixel; a BMP has 1, 2, 4, 8, 16, 24 or 32"},
        {"a negative width", build(claiming(indexedSample(), negative(-5), 3)), "has a negative width (-5)"},
        {"the most negative width", build(claiming(indexedSample(), 0x80000000, 3)),
         "has a negative width (-2147483648)"},
        // Compression.
        {"JPEG inside", build(withHeader(truecolourSample(), 40, 4)),
         "is a JPEG picture inside a BMP, which pelgen-palette does not read"},
        {"PNG inside", build(withHeader(truecolourSample(), 124, 5)),
         "is a PNG picture inside a BMP, which pelgen-palette does not read"},
        {"PNG inside at 0 bits per pixel", patched(build(withHeader(truecolourSample(), 40, 5)), 28, 0, 2),
         "is a PNG picture inside a BMP, which pelgen-palette does not read"},
        {"OS/2 Huffman, 64-byte header", build(withHeader(indexedSample(), 64, 3)),
         "uses OS/2 Huffman compression, which pelgen-palette does not read"},
        {"OS/2 RLE24, 64-byte header", build(withHeader(truecolourSample(), 64, 4)),
         "uses OS/2 RLE24 compression, which pelgen-palette does not read"},
        {"compression 5 in an OS/2 header", build(withHeader(truecolourSample(), 64, 5)),
         "uses compression 5, which pelgen-palette does not read"},
        {"compression 6 in an OS/2 header", build(withHeader(truecolourSample(32), 64, 6)),
         "uses compression 6, which pelgen-palette does not read"},
        {"CMYK", build(withHeader(truecolourSample(32), 40, 11)),
         "is a CMYK BMP (compression 11), which pelgen-palette does not read"},
        {"CMYK RLE8", build(withHeader(indexedSample(), 40, 12)),
         "is a CMYK BMP (compression 12), which pelgen-palette does not read"},
        {"CMYK RLE4", build(withHeader(indexedSample(), 40, 13)),
         "is a CMYK BMP (compression 13), which pelgen-palette does not read"},
        {"compression 7", build(withHeader(indexedSample(), 40, 7)),
         "uses compression 7, which pelgen-palette does not read"},
        {"compression 2^32-1", build(withHeader(indexedSample(), 124, 0xFFFFFFFF)),
         "uses compression 4294967295, which pelgen-palette does not read"},
        {"RLE8 at 4 bits", build(withHeader(indexedSample(), 40, kRle8)),
         "uses RLE8 compression at 4 bits per pixel; RLE8 is for 8 bits per pixel"},
        {"RLE8 at 24 bits", build(withHeader(truecolourSample(), 40, kRle8)),
         "uses RLE8 compression at 24 bits per pixel; RLE8 is for 8 bits per pixel"},
        {"RLE4 at 1 bit", patched(build(rleFixture(kRle4, 2, 1, {0x00, 0x01})), 28, 1, 2),
         "uses RLE4 compression at 1 bit per pixel; RLE4 is for 4 bits per pixel"},
        {"RLE4 at 8 bits", patched(build(rleFixture(kRle4, 2, 1, {0x00, 0x01})), 28, 8, 2),
         "uses RLE4 compression at 8 bits per pixel; RLE4 is for 4 bits per pixel"},
        {"bit fields at 8 bits", patched(build(bitFieldsSample(0xE0, 0x1C, 0x03)), 28, 8, 2),
         "uses bit fields at 8 bits per pixel; bit fields are for 16 and 32 bits per pixel"},
        {"bit fields at 24 bits", build(bitFieldsSample(0xFF0000, 0xFF00, 0xFF, 24)),
         "uses bit fields at 24 bits per pixel; bit fields are for 16 and 32 bits per pixel"},
        {"top-down RLE8", build(rleFixture(kRle8, 2, negative(-1), {0x02, 0x01, 0x00, 0x01})),
         "is top-down and RLE-compressed; an RLE BMP is always stored bottom-up"},
        {"top-down RLE4 in a version 5 header",
         build(rleFixture(kRle4, 2, negative(-1), {0x02, 0x01, 0x00, 0x01}, 124)),
         "is top-down and RLE-compressed; an RLE BMP is always stored bottom-up"},
        // Bit-field masks.
        {"a red mask of 0", build(bitFieldsSample(0, 0x07E0, 0x001F)),
         "has a red bit-field mask of 0, which selects no bits"},
        {"a green mask of 0", build(bitFieldsSample(0xF800, 0, 0x001F)),
         "has a green bit-field mask of 0, which selects no bits"},
        {"a blue mask of 0", build(alphaFieldsSample(0xFF0000, 0xFF00, 0, 0xFF000000)),
         "has a blue bit-field mask of 0, which selects no bits"},
        {"a green mask not contiguous", build(bitFieldsSample(0xF800, 0x07C1, 0x001E)),
         "has a green bit-field mask (0x000007C1) whose bits are not contiguous"},
        {"an alpha mask not contiguous", build(alphaFieldsSample(0xFF0000, 0xFF00, 0xFF, 0x81000000)),
         "has an alpha bit-field mask (0x81000000) whose bits are not contiguous"},
        {"a blue mask beyond 16 bits", build(bitFieldsSample(0xF800, 0x07E0, 0x00010000)),
         "has a blue bit-field mask (0x00010000) with bits beyond its 16 bits per pixel"},
        {"red and green overlap", build(bitFieldsSample(0xFC00, 0x07E0, 0x001F)),
         "has red and green bit-field masks (0x0000FC00 and 0x000007E0) that overlap"},
        {"red and blue the same", build(bitFieldsSample(0xFF, 0xFF00, 0xFF, 32)),
         "has red and blue bit-field masks (0x000000FF and 0x000000FF) that overlap"},
        {"blue and alpha overlap", build(alphaFieldsSample(0xFF0000, 0xFF00, 0xFF, 0x7F)),
         "has blue and alpha bit-field masks (0x000000FF and 0x0000007F) that overlap"},
        {"masks past the end of the file", truncated(build(bitFieldsSample(0xF800, 0x07E0, 0x001F)), 62),
         "has bit-field masks that run past the end of the file"},
        {"four masks past the end of the file", truncated(build([] {
             Fixture f = truecolourSample(32);
             f.compression = 6;
             f.afterHeader = words({0xFF0000, 0xFF00, 0xFF, 0xFF000000});
             return f;
         }()), 69),
         "has bit-field masks that run past the end of the file"},
        // Claims.
        {"100000 by 100000", build(claiming(truecolourSample(), 100000, 100000)),
         "claims 100000 by 100000 pixels; pelgen-palette reads at most 16777216 (4096 by 4096)"},
        {"4097 by 4096", build(claiming(indexedSample(), 4097, 4096)),
         "claims 4097 by 4096 pixels; pelgen-palette reads at most 16777216 (4096 by 4096)"},
        {"1 by 16777217", build(claiming(indexedSample(), 1, 16777217)),
         "claims 1 by 16777217 pixels; pelgen-palette reads at most 16777216 (4096 by 4096)"},
        {"no width, 16777217 rows", build(claiming(indexedSample(), 0, 16777217)),
         "claims 0 by 16777217 pixels; pelgen-palette reads at most 16777216 (4096 by 4096)"},
        {"2147483647 columns, no rows", build(claiming(truecolourSample(), 0x7FFFFFFF, 0)),
         "claims 2147483647 by 0 pixels; pelgen-palette reads at most 16777216 (4096 by 4096)"},
        {"top-down, no width, the most rows", build(claiming(indexedSample(), 0, negative(-0x7FFFFFFF))),
         "claims 0 by 2147483647 pixels; pelgen-palette reads at most 16777216 (4096 by 4096)"},
        {"4096 by 4096 claimed, not there", build(claiming(indexedSample(), 4096, 4096)), kEndsInside},
        {"16777216 by 1 claimed, not there", build(claiming(truecolourSample(), 16777216, 1)), kEndsInside},
        {"top-down, 5000 by -5000", build(claiming(indexedSample(), 5000, negative(-5000))),
         "claims 5000 by 5000 pixels; pelgen-palette reads at most 16777216 (4096 by 4096)"},
        {"the most negative height", build(claiming(indexedSample(), 1, 0x80000000)),
         "claims 1 by 2147483648 pixels; pelgen-palette reads at most 16777216 (4096 by 4096)"},
        {"2^31-1 by 2^31-1", build(claiming(indexedSample(), 0x7FFFFFFF, 0x7FFFFFFF)),
         "claims 2147483647 by 2147483647 pixels; pelgen-palette reads at most 16777216 (4096 by 4096)"},
        {"OS/2 2.x: height unsigned", build(claiming(withHeader(truecolourSample(), 64, 0), 2, 0xFFFFFFFF)),
         "claims 2 by 4294967295 pixels; pelgen-palette reads at most 16777216 (4096 by 4096)"},
        {"OS/2 1.x 65535 by 65535", build([] {
             Fixture f = claiming(withHeader(truecolourSample(), 12, 0), 65535, 65535);
             return f;
         }()),
         "claims 65535 by 65535 pixels; pelgen-palette reads at most 16777216 (4096 by 4096)"},
        // Table and pixel data.
        {"an 8-bit table of 2^32-1 entries, 16 stored", [] {
             Fixture f = indexedSample();
             f.bits = 8;
             f.colorsUsed = 0xFFFFFFFF;
             return build(f);
         }(),
         "has a colour table (256 entries) that runs past the end of the file"},
        {"a 12-byte header's table cut short", truncated(build([] {
             Fixture f = withHeader(indexedSample(), 12, 0);
             f.table = numberedTable(16, 3);
             return f;
         }()), 26 + 47),
         "has a colour table (16 entries) that runs past the end of the file"},
        {"bfOffBits 0", build([] {
             Fixture f = indexedSample();
             f.offBits = 0;
             return f;
         }()),
         "has its pixel data (at byte 0) inside its headers or colour table (which end at byte 118)"},
        {"bfOffBits inside a 24-bit file's header", patched(truecolour, 10, 50),
         "has its pixel data (at byte 50) inside its headers (which end at byte 54)"},
        {"bfOffBits on the masks", patched(build(bitFieldsSample(0xF800, 0x07E0, 0x001F)), 10, 54),
         "has its pixel data (at byte 54) inside its headers (which end at byte 66)"},
        {"bfOffBits inside a 12-byte header's table", [] {
             Fixture f = withHeader(indexedSample(), 12, 0);
             f.table = numberedTable(16, 3);
             f.offBits = 26 + 45;
             return build(f);
         }(),
         "has its pixel data (at byte 71) inside its headers or colour table (which end at byte 74)"},
        {"bfOffBits past the end", patched(indexed, 10, 0xFFFFFFFF), kEndsInside},
        {"bfOffBits past the end, no pixels", build([] {
             Fixture f = claiming(indexedSample(), 0, 0);
             f.pixels.clear();
             f.offBits = 200;
             return f;
         }()),
         kEndsInside},
        {"4-bit pixels cut short", truncated(indexed, indexed.size() - 1), kEndsInside},
        {"24-bit pixels cut short", truncated(truecolour, truecolour.size() - 1), kEndsInside},
        // RLE.
        {"RLE8 run past a row", build(rleFixture(kRle8, 4, 1, {0x05, 0x01, 0x00, 0x01})), kRunPastRow},
        {"RLE8 run after a full row", build(rleFixture(kRle8, 4, 2, {0x04, 0x01, 0x01, 0x01, 0x00, 0x01})),
         kRunPastRow},
        {"RLE8 absolute run past a row", build(rleFixture(kRle8, 4, 1, {0x00, 0x05, 1, 2, 3, 4, 5, 0, 0x00, 0x01})),
         kRunPastRow},
        {"RLE8 absolute run of 255 in a row of 252",
         build(rleFixture(kRle8, 252, 1, [] {
             Bytes s = {0x00, 0xFF};
             s.resize(2 + 256, 0x07);
             s.insert(s.end(), {0x00, 0x01});
             return s;
         }())),
         kRunPastRow},
        {"RLE4 run past a row's padding", build(rleFixture(kRle4, 3, 1, {0x09, 0x12, 0x00, 0x01})), kRunPastRow},
        {"RLE4 absolute run past a row's padding",
         build(rleFixture(kRle4, 3, 1, {0x00, 0x09, 0x12, 0x34, 0x56, 0x78, 0x90, 0x00, 0x00, 0x01})), kRunPastRow},
        {"RLE4 run past a full row's end", build(rleFixture(kRle4, 8, 1, {0x09, 0x12, 0x00, 0x01})), kRunPastRow},
        {"RLE8 run past the picture", build(rleFixture(kRle8, 4, 1, {0x04, 0x01, 0x00, 0x00, 0x01, 0x02, 0x00, 0x01})),
         kRunPastPicture},
        {"RLE8 absolute run past the picture",
         build(rleFixture(kRle8, 4, 1, {0x04, 0x01, 0x00, 0x00, 0x00, 0x03, 1, 2, 3, 0, 0x00, 0x01})), kRunPastPicture},
        {"RLE4 run past the picture of no rows", build(rleFixture(kRle4, 4, 0, {0x01, 0x11, 0x00, 0x01})),
         kRunPastPicture},
        {"RLE8 end of line past the picture", build(rleFixture(kRle8, 4, 1, {0x00, 0x00, 0x00, 0x00, 0x00, 0x01})),
         "has an RLE end of line past the end of the picture"},
        {"RLE8 delta past the picture", build(rleFixture(kRle8, 4, 2, {0x00, 0x02, 0x00, 0x02, 0x00, 0x01})),
         "has an RLE delta past the end of the picture"},
        {"RLE8 delta up 255", build(rleFixture(kRle8, 4, 2, {0x00, 0x02, 0x00, 0xFF, 0x00, 0x01})),
         "has an RLE delta past the end of the picture"},
        {"RLE4 delta from the last row up one",
         build(rleFixture(kRle4, 4, 2, {0x00, 0x00, 0x00, 0x02, 0x01, 0x01, 0x00, 0x01})),
         "has an RLE delta past the end of the picture"},
        {"RLE8 delta past a row", build(rleFixture(kRle8, 4, 2, {0x02, 0x01, 0x00, 0x02, 0x03, 0x00, 0x00, 0x01})),
         "has an RLE delta past the end of a row"},
        {"RLE8 delta past a row's padding",
         build(rleFixture(kRle8, 5, 2, {0x02, 0x01, 0x00, 0x02, 0x07, 0x00, 0x00, 0x01})),
         "has an RLE delta past the end of a row"},
        {"RLE8 delta after the picture",
         build(rleFixture(kRle8, 4, 1, {0x04, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00})),
         "has an RLE delta past the end of the picture"},
        {"RLE8 delta cut short", build(rleFixture(kRle8, 4, 2, {0x00, 0x02, 0x01})), kEndsInside},
        {"RLE8 absolute run cut short", build(rleFixture(kRle8, 4, 2, {0x00, 0x04, 0x01, 0x02})), kEndsInside},
        {"RLE8 absolute run without its padding", build(rleFixture(kRle8, 4, 1, {0x00, 0x03, 0x01, 0x02, 0x03})),
         kEndsInside},
        {"RLE4 absolute run without its padding", build(rleFixture(kRle4, 5, 1, {0x00, 0x05, 0x12, 0x34, 0x50})),
         kEndsInside},
        {"RLE8 stopping inside the picture", build(rleFixture(kRle8, 4, 2, {0x04, 0x01, 0x00, 0x00})), kEndsInside},
        {"RLE8 stopping inside the last row", build(rleFixture(kRle8, 4, 1, {0x03, 0x01})), kEndsInside},
        {"RLE8 with no codes at all", build(rleFixture(kRle8, 4, 1, {})), kEndsInside},
        {"RLE8 with one byte", build(rleFixture(kRle8, 4, 1, {0x04})), kEndsInside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        picture.width = 99;  // what was there before goes
        picture.table.push_back(RGBColor{1, 2, 3});
        std::string why = "old";
        EXPECT_FALSE(decodeBmp(c.file.data(), c.file.size(), picture, why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(picture.width, 0u);
        EXPECT_EQ(picture.height, 0u);
        EXPECT_TRUE(picture.table.empty());
        EXPECT_TRUE(picture.indices.empty());
        EXPECT_TRUE(picture.colors.empty());
        EXPECT_TRUE(picture.alpha.empty());
    }
}

// A 60-byte file that claims ten billion pixels: refused at once, before
// any pixel store is made for it.
TEST(BmpHostile, PixelBombRefusedAtOnce) {
    Fixture f = truecolourSample();
    f.width = 100000;
    f.height = 100000;
    f.pixels.resize(6);
    const Bytes file = build(f);
    ASSERT_EQ(file.size(), 60u);
    const Result r = decoded(file);
    EXPECT_FALSE(r.read);
    EXPECT_EQ(r.why, "claims 100000 by 100000 pixels; pelgen-palette reads at most 16777216 (4096 by 4096)");
}

TEST(BmpHostile, RowsOfNoPixelsAreRead) {
    // The most rows a picture may have, of width 0: no pixels and no bytes.
    // (More rows are refused as a claim beyond the limit.)
    for (const std::uint16_t bits : {std::uint16_t{1}, std::uint16_t{4}, std::uint16_t{8}, std::uint16_t{24}}) {
        SCOPED_TRACE(bits);
        Fixture f = bits == 24 ? truecolourSample() : indexedSample();
        f.bits = bits;
        if (bits != 24) {
            f.colorsUsed = bits == 1 ? 2 : 16;
            f.table = numberedTable(f.colorsUsed);
        }
        f.width = 0;
        f.height = 16777216;
        f.pixels.clear();
        const Result r = decoded(build(f));
        ASSERT_TRUE(r.read) << r.why;
        EXPECT_EQ(r.picture.width, 0u);
        EXPECT_EQ(r.picture.height, 16777216u);
        EXPECT_TRUE(r.picture.indices.empty() && r.picture.colors.empty());
    }
}

// Small valid files of each kind, and how many of their last bytes a
// reader may do without: only an RLE stream's end codes, after the last
// pixel, may go.
struct Sample {
    const char* name;
    Bytes file;
    std::size_t optionalTail;
};

std::vector<Sample> samples() {
    return {
        {"4 bits, 40-byte header", build(indexedSample()), 0},
        {"1 bit, 12-byte header", [] {
             Fixture f = withHeader(indexedSample(), 12, 0);
             f.bits = 1;
             f.table = numberedTable(2, 3);
             f.pixels = packIndices(1, indexRows(1, 5, 3));
             return build(f);
         }(),
         0},
        {"8 bits, 16-byte header", [] {
             Fixture f = withHeader(indexedSample(), 16, 0);
             f.bits = 8;
             f.table = numberedTable(256);
             f.pixels = packIndices(8, indexRows(8, 5, 3));
             return build(f);
         }(),
         0},
        {"24 bits, version 5 header", build(truecolourSample(24, 124)), 0},
        {"16 bits, 5-6-5 masks", build(bitFieldsSample(0xF800, 0x07E0, 0x001F)), 0},
        {"32 bits, alpha", build(alphaFieldsSample(0xFF0000, 0xFF00, 0xFF, 0xFF000000)), 0},
        {"RLE8 ending with an end code", build(rleFixture(kRle8, 5, 3, kRunsOfThreeRows)),
         2},
        {"RLE8 ending with an end of line and an end code",
         build(rleFixture(kRle8, 3, 2,
                          {0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x03, 0x04, 0x00, 0x00, 0x00, 0x01})),
         4},
        {"RLE4 with absolute runs",
         build(rleFixture(kRle4, 8, 2, {0x00, 0x03, 0x12, 0x30, 0x00, 0x05, 0x45, 0x67, 0x80, 0x00, 0x00,
                                        0x00, 0x00, 0x07, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x10, 0x00, 0x01})),
         2},
        {"RLE4 ending inside the picture", build(rleFixture(kRle4, 8, 2, {0x08, 0x12, 0x00, 0x01})), 0},
        {"RLE8 running over the padding", build(rleFixture(kRle8, 5, 1, {0x08, 0x03, 0x00, 0x01})), 2},
    };
}

bool samePixels(const Picture& a, const Picture& b) {
    return a.width == b.width && a.height == b.height && a.indexed == b.indexed && a.table == b.table &&
           a.indices == b.indices && a.colors == b.colors && a.alpha == b.alpha;
}

TEST(BmpHostile, TruncatedAtEveryLength) {
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        const Result whole = decoded(s.file);
        ASSERT_TRUE(whole.read) << whole.why;
        for (std::size_t size = 0; size < s.file.size(); ++size) {
            SCOPED_TRACE(size);
            // A copy of exactly that size, so that a read past it is a
            // read outside the allocation.
            const Bytes cut(s.file.begin(), s.file.begin() + static_cast<long>(size));
            const Result r = decoded(cut);
            if (size >= s.file.size() - s.optionalTail) {
                EXPECT_TRUE(r.read) << r.why;
                EXPECT_TRUE(samePixels(r.picture, whole.picture));
            } else {
                EXPECT_FALSE(r.read);
                EXPECT_FALSE(r.why.empty());
            }
        }
    }
}

// Every byte of the sample files set to values that matter to a field:
// whatever comes of it is a refusal with a reason or a picture whose
// parts agree with its size. Under the sanitizers this also shows any
// read outside the file.
TEST(BmpHostile, EveryByteChanged) {
    long read = 0;
    long refused = 0;
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        for (std::size_t at = 0; at < s.file.size(); ++at) {
            for (const std::uint8_t value : Bytes{0x00, 0x01, 0x02, 0x03, 0x7F, 0x80, 0xFE, 0xFF}) {
                Bytes file = s.file;
                file[at] = value;
                const Result r = decoded(file);
                if (!r.read) {
                    ++refused;
                    ASSERT_FALSE(r.why.empty()) << "byte " << at << " = " << int{value};
                    continue;
                }
                ++read;
                const Picture& p = r.picture;
                const std::uint64_t pixels = std::uint64_t{p.width} * p.height;
                ASSERT_LE(pixels, kMaxPixels) << "byte " << at << " = " << int{value};
                ASSERT_STREQ(p.format, "BMP");
                if (p.indexed) {
                    ASSERT_LE(p.bitsPerPixel, 8u);
                    ASSERT_EQ(p.indices.size(), pixels);
                    ASSERT_LE(p.table.size(), std::size_t{1} << p.bitsPerPixel);
                    ASSERT_TRUE(p.colors.empty());
                    ASSERT_TRUE(p.alpha.empty());
                } else {
                    ASSERT_GT(p.bitsPerPixel, 8u);
                    ASSERT_EQ(p.colors.size(), pixels);
                    ASSERT_TRUE(p.alpha.empty() || p.alpha.size() == pixels);
                    ASSERT_TRUE(p.table.empty());
                    ASSERT_TRUE(p.indices.empty());
                }
            }
        }
    }
    // Both outcomes came up, so the loop tried what it meant to.
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

// ---------------------------------------------------------------------------
// Files from real encoders, pixel for pixel against ImageMagick's reading.

const std::string kImageMagick = PELGEN_IMAGEMAGICK;
const std::string kPpmToBmp = PELGEN_PPMTOBMP;

struct Rgba {
    std::uint8_t r, g, b, a;
};

// A picture to encode, with its pixels known. None is black, so that no
// pixel's colour is the black an encoder pads its table with.
struct Source {
    std::string name;
    std::uint32_t width;
    std::uint32_t height;
    std::vector<Rgba> pixels;  // top row first
    bool alpha;
};

RGBColor paletteColour(std::uint32_t k) {
    return RGBColor{static_cast<std::uint8_t>(10 + 6 * k), static_cast<std::uint8_t>(250 - 5 * k),
                    static_cast<std::uint8_t>(30 + (k * 37) % 200)};
}

Source sourceOf(std::string name, std::uint32_t width, std::uint32_t height,
                const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& colour) {
    Source s{std::move(name), width, height, {}, false};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const RGBColor c = paletteColour(colour(x, y));
            s.pixels.push_back({c.red, c.green, c.blue, 255});
        }
    }
    return s;
}

const Source& twoColours() {
    static const Source s = sourceOf("two colours", 11, 4, [](std::uint32_t x, std::uint32_t y) {
        return (x * 3 + y) % 4 < 2 ? 0u : 7u;
    });
    return s;
}

const Source& sixColours() {
    static const Source s = sourceOf("six colours", 7, 5, [](std::uint32_t x, std::uint32_t y) {
        return (x * 2 + y * 3 + x * y) % 6;
    });
    return s;
}

const Source& fortyColours() {
    static const Source s = sourceOf("forty colours", 13, 6, [](std::uint32_t x, std::uint32_t y) {
        return (x * 3 + y * 5 + x * y) % 40;
    });
    return s;
}

// Rows of runs and of changes at every pixel, for run-length encoders.
const Source& runs() {
    static const Source s = sourceOf("runs", 21, 7, [](std::uint32_t x, std::uint32_t y) {
        if (y % 3 == 0) return (x / 5) % 4;
        if (y % 3 == 1) return (x * 7 + y) % 23;
        return x < 10 ? 30u : 31u + x % 2;
    });
    return s;
}

const Source& withAlpha() {
    static const Source s = [] {
        Source a = sourceOf("alpha", 5, 4, [](std::uint32_t x, std::uint32_t y) { return (x + 4 * y) % 40; });
        const std::uint8_t alphas[] = {0, 255, 128, 1, 254, 64, 200, 127};
        for (std::size_t i = 0; i < a.pixels.size(); ++i) a.pixels[i].a = alphas[i % 8];
        a.alpha = true;
        return a;
    }();
    return s;
}

// The source as a file ImageMagick reads: a binary PPM, or raw RGBA with
// the size given on the command line.
std::vector<std::string> writeSource(const TempDir& dir, const Source& s) {
    if (s.alpha) {
        Bytes raw;
        for (const Rgba& p : s.pixels) raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
        writeFile(dir.file("source.rgba"), raw);
        return {"-size", std::to_string(s.width) + "x" + std::to_string(s.height), "-depth", "8",
                "rgba:" + dir.file("source.rgba")};
    }
    const std::string head = "P6\n" + std::to_string(s.width) + " " + std::to_string(s.height) + "\n255\n";
    Bytes ppm(head.begin(), head.end());
    for (const Rgba& p : s.pixels) ppm.insert(ppm.end(), {p.r, p.g, p.b});
    writeFile(dir.file("source.ppm"), ppm);
    return {dir.file("source.ppm")};
}

// ImageMagick's table, entry by entry, from its verbose description.
std::vector<RGBColor> imageMagickTable(const std::string& path) {
    const RunResult r = runProgram(kImageMagick, {path, "-verbose", "info:"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<RGBColor> table;
    std::istringstream lines(r.out);
    bool inTable = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "  Colormap:") {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        unsigned index = 0, red = 0, green = 0, blue = 0;
        if (std::sscanf(line.c_str(), " %u: (%u,%u,%u", &index, &red, &green, &blue) != 4) break;
        EXPECT_EQ(index, table.size());
        table.push_back(RGBColor{static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                 static_cast<std::uint8_t>(blue)});
    }
    return table;
}

struct EncoderCase {
    std::string name;
    const Source& (*source)();
    std::string program;             // ImageMagick or ppmtobmp
    std::vector<std::string> args;   // before the source (ImageMagick: after it)
    std::string output;              // ImageMagick: its format prefix; ppmtobmp: none
    // What the file is, from its own header: so the case covers what it says.
    std::uint32_t infoSize;
    unsigned bits;
    std::uint32_t compression;
    bool lossless;                   // every pixel the source's colour
};

void checkEncoded(const TempDir& dir, const EncoderCase& c) {
    const Source& source = c.source();
    const std::string bmp = dir.file("encoded.bmp");
    if (c.program == kImageMagick) {
        std::vector<std::string> args = writeSource(dir, source);
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(c.output + bmp);
        const RunResult r = runProgram(kImageMagick, args, {dir.path()});
        ASSERT_EQ(r.status, 0) << r.err;
    } else {
        std::vector<std::string> args = c.args;
        const std::vector<std::string> input = writeSource(dir, source);
        args.push_back(input.back());
        const RunResult r = runProgram(c.program, args, {dir.path()});
        ASSERT_EQ(r.status, 0) << r.err;
        writeFile(bmp, Bytes(r.out.begin(), r.out.end()));
    }
    const Bytes file = readFile(bmp);
    ASSERT_GE(file.size(), 30u);
    const std::uint32_t infoSize = getU32(file, 14);
    ASSERT_EQ(infoSize, c.infoSize);
    EXPECT_EQ(infoSize == 12 ? getU16(file, 24) : getU16(file, 28), c.bits);
    EXPECT_EQ(infoSize == 12 ? 0 : getU32(file, 30), c.compression);

    const Result r = decoded(file);
    ASSERT_TRUE(r.read) << r.why;
    const Picture& p = r.picture;
    ASSERT_EQ(p.width, source.width);
    ASSERT_EQ(p.height, source.height);
    EXPECT_EQ(p.bitsPerPixel, c.bits);
    EXPECT_EQ(p.indexed, c.bits <= 8);
    EXPECT_EQ(p.pelgenReadsAsIs, c.bits == 4 && c.compression == 0 && c.infoSize >= 40);

    const RunResult im = runProgram(kImageMagick, {bmp, "-depth", "8", "rgba:-"});
    ASSERT_EQ(im.status, 0) << im.err;
    const std::size_t pixels = std::size_t{source.width} * source.height;
    ASSERT_EQ(im.out.size(), 4 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(im.out[4 * i + k]); };
        const RGBColor seen{at(0), at(1), at(2)};
        const std::uint8_t seenAlpha = at(3);
        const RGBColor mine = colorAt(p, i);
        EXPECT_EQ(hexColor(mine), hexColor(seen)) << "pixel " << i;
        const std::uint8_t myAlpha = p.alpha.empty() ? 255 : p.alpha[i];
        EXPECT_EQ(int{myAlpha}, int{seenAlpha}) << "alpha of pixel " << i;
        if (c.lossless) {
            const Rgba& want = source.pixels[i];
            EXPECT_EQ(hexColor(mine), hexColor(RGBColor{want.r, want.g, want.b})) << "pixel " << i;
            EXPECT_EQ(int{myAlpha}, int{want.a}) << "alpha of pixel " << i;
        }
    }
    if (p.indexed) {
        // The table as ImageMagick reads it, and every pixel's index the
        // table's one entry of its colour.
        const std::vector<RGBColor> table = imageMagickTable(bmp);
        ASSERT_EQ(p.table.size(), table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(hexColor(p.table[i]), hexColor(table[i])) << "entry " << i;
        }
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t index = p.indices[i];
            ASSERT_LT(index, p.table.size()) << "pixel " << i;
            std::size_t same = 0;
            for (const RGBColor& entry : p.table) same += entry == p.table[index] ? 1u : 0u;
            EXPECT_EQ(same, 1u) << "pixel " << i << ": its colour is in the table more than once";
        }
    }
}

TEST(BmpEncoders, ImageMagick) {
    REQUIRE_TOOL(!kImageMagick.empty(), "ImageMagick (Debian: imagemagick)");
    const std::vector<std::string> palette = {"-type", "Palette"};
    const std::vector<std::string> paletteRle = {"-type", "Palette", "-compress", "RLE"};
    const std::vector<std::string> paletteNone = {"-type", "Palette", "-compress", "None"};
    const std::vector<std::string> none;
    const EncoderCase cases[] = {
        {"BMP2 24 bits", sixColours, kImageMagick, none, "BMP2:", 12, 24, 0, true},
        {"BMP2 palette of 2", twoColours, kImageMagick, palette, "BMP2:", 12, 1, 0, true},
        {"BMP2 palette of 6", sixColours, kImageMagick, palette, "BMP2:", 12, 4, 0, true},
        {"BMP2 palette of 40", fortyColours, kImageMagick, palette, "BMP2:", 12, 8, 0, true},
        {"BMP3 24 bits", sixColours, kImageMagick, none, "BMP3:", 40, 24, 0, true},
        {"BMP3 palette of 2", twoColours, kImageMagick, palette, "BMP3:", 40, 1, 0, true},
        {"BMP3 palette of 6", sixColours, kImageMagick, palette, "BMP3:", 40, 4, 0, true},
        {"BMP3 palette of 40", fortyColours, kImageMagick, paletteNone, "BMP3:", 40, 8, 0, true},
        // At 8 bits ImageMagick compresses unless told not to.
        {"BMP3 palette of 40, RLE8 unasked", fortyColours, kImageMagick, palette, "BMP3:", 40, 8, 1, true},
        // ImageMagick writes RLE8 even where 16 colours would do, and no
        // RLE4; its rows run on over their padding.
        {"BMP3 RLE8", runs, kImageMagick, paletteRle, "BMP3:", 40, 8, 1, true},
        {"BMP3 RLE8 of 6 colours", sixColours, kImageMagick, paletteRle, "BMP3:", 40, 8, 1, true},
        {"BMP 24 bits", sixColours, kImageMagick, none, "BMP:", 124, 24, 0, true},
        {"BMP palette of 2", twoColours, kImageMagick, palette, "BMP:", 124, 1, 0, true},
        {"BMP palette of 6", sixColours, kImageMagick, palette, "BMP:", 124, 4, 0, true},
        {"BMP palette of 40", fortyColours, kImageMagick, paletteNone, "BMP:", 124, 8, 0, true},
        {"BMP palette of 40, RLE8 unasked", fortyColours, kImageMagick, palette, "BMP:", 124, 8, 1, true},
        {"BMP RLE8", runs, kImageMagick, paletteRle, "BMP:", 124, 8, 1, true},
        {"BMP 32 bits with alpha", withAlpha, kImageMagick, none, "BMP:", 124, 32, 3, true},
        {"BMP 32 bits, alpha all opaque", sixColours, kImageMagick, {"-type", "TrueColorAlpha"}, "BMP:", 124, 32, 3,
         true},
        {"BMP 16 bits, 5-6-5", fortyColours, kImageMagick, {"-define", "bmp:subtype=RGB565"}, "BMP:", 124, 16, 3,
         false},
        {"BMP 16 bits, 5-5-5", fortyColours, kImageMagick, {"-define", "bmp:subtype=RGB555"}, "BMP:", 124, 16, 3,
         false},
    };
    for (const EncoderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        checkEncoded(dir, c);
    }
}

TEST(BmpEncoders, Netpbm) {
    REQUIRE_TOOL(!kImageMagick.empty(), "ImageMagick (Debian: imagemagick)");
    REQUIRE_TOOL(!kPpmToBmp.empty(), "ppmtobmp (Debian: netpbm)");
    const EncoderCase cases[] = {
        {"ppmtobmp -bpp 1", twoColours, kPpmToBmp, {"-bpp", "1"}, "", 40, 1, 0, true},
        {"ppmtobmp -bpp 4", sixColours, kPpmToBmp, {"-bpp", "4"}, "", 40, 4, 0, true},
        {"ppmtobmp -bpp 8", fortyColours, kPpmToBmp, {"-bpp", "8"}, "", 40, 8, 0, true},
        {"ppmtobmp -bpp 24", fortyColours, kPpmToBmp, {"-bpp", "24"}, "", 40, 24, 0, true},
        {"ppmtobmp -os2 -bpp 1", twoColours, kPpmToBmp, {"-os2", "-bpp", "1"}, "", 12, 1, 0, true},
        {"ppmtobmp -os2 -bpp 4", sixColours, kPpmToBmp, {"-os2", "-bpp", "4"}, "", 12, 4, 0, true},
        {"ppmtobmp -os2 -bpp 8", fortyColours, kPpmToBmp, {"-os2", "-bpp", "8"}, "", 12, 8, 0, true},
        {"ppmtobmp -os2 -bpp 24", runs, kPpmToBmp, {"-os2", "-bpp", "24"}, "", 12, 24, 0, true},
    };
    for (const EncoderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        checkEncoded(dir, c);
    }
}

}  // namespace
