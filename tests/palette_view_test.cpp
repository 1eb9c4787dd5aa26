// SPDX-License-Identifier: MIT
// pelgen-palette view, end to end: the digits of a picture and of the C
// file pelgen made of it, the half blocks on a pseudo-terminal read back
// cell by cell into the colours they show, the scaling to the terminal's
// width against averages worked out here, xterm's 256 colours, pictures
// shown as remap gives them, the PNG it writes read back through libpng,
// its fidelity against chafa's on a photograph, and every refusal; and the
// view's parts called directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "palette/cfile.h"
#include "palette/view.h"
#include "palette/viewoptions.h"
#include "palette/viewscale.h"
#include "picture/picture.h"
#include "support/bmpfile.h"
#include "support/expected.h"
#include "support/quality.h"
#include "support/run.h"
#include "support/terminalcells.h"

#ifdef PELGEN_TEST_HAVE_PNG
#include <png.h>
#endif

namespace {

const std::string kVga = std::string(PELGEN_PALETTES) + "/vga.gpl";

struct Rgba {
    unsigned red, green, blue, alpha = 255;
    bool operator==(const Rgba& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
};
using PixelAt = std::function<Rgba(std::uint32_t x, std::uint32_t y)>;
using IndexAt = std::function<std::uint8_t(std::uint32_t x, std::uint32_t y)>;

// A 32-bit BMP of these colours. With `alpha`, a version 4 header that
// names the top byte as alpha; otherwise a 40-byte one, all opaque.
Bytes truecolourBmp(std::uint32_t width, std::uint32_t height, const PixelAt& pixel, bool alpha = false) {
    BmpFile bmp;
    bmp.biWidth = width;
    bmp.biHeight = height;
    bmp.biBitCount = 32;
    bmp.biClrUsed = 0;
    bmp.palette.clear();
    if (alpha) {
        bmp.biSize = 108;
        bmp.infoTail.assign(68, 0);
        bmp.infoTail[12 + 3] = 0xFF;  // the alpha mask at offset 52 of the header
    }
    for (std::uint32_t row = height; row-- > 0;) {  // bottom row first
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgba c = pixel(x, row);
            bmp.pixelData.insert(bmp.pixelData.end(), {static_cast<std::uint8_t>(c.blue), static_cast<std::uint8_t>(c.green),
                                                       static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.alpha)});
        }
    }
    return encode(bmp);
}

// A 4-bit BMP with these indices and this table (blue, green, red, 0 an entry).
Bytes fourBitBmp(std::uint32_t width, std::uint32_t height, const IndexAt& index, const std::vector<Rgba>& table) {
    BmpFile bmp = withPixelData(width, height, packRows(width, height, index));
    bmp.biClrUsed = static_cast<std::uint32_t>(table.size());
    bmp.palette.clear();
    for (const Rgba& c : table) {
        bmp.palette.insert(bmp.palette.end(), {static_cast<std::uint8_t>(c.blue), static_cast<std::uint8_t>(c.green),
                                               static_cast<std::uint8_t>(c.red), 0});
    }
    return encode(bmp);
}

// Sixteen colours, none of them alike in any channel.
std::vector<Rgba> sixteenColours() {
    std::vector<Rgba> table;
    for (unsigned i = 0; i < 16; ++i) table.push_back({i * 16 + 3, 255 - i * 13, (i * 71) % 256});
    return table;
}

// The digits the view must print: a line a row, one hex digit a pixel.
std::string digitsOf(std::uint32_t width, std::uint32_t height, const IndexAt& index) {
    std::string text;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) text += "0123456789ABCDEF"[index(x, y)];
        text += '\n';
    }
    return text;
}

// What the view drew, read back cell by cell; every line of it ends, and
// ends by resetting the colours.
TerminalDrawing readScreen(const std::string& out) {
    TerminalDrawing screen = readTerminalCells(out);
    if (!screen.error.empty()) return screen;
    if (!out.empty() && out.back() != '\n') screen.error = "the drawing ends inside a line";
    for (const TerminalLine& line : screen.lines) {
        if (!line.endsWithReset) screen.error = "a line ends without resetting the colours";
    }
    return screen;
}

std::string hexOf(const Rgba& c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", c.red, c.green, c.blue);
    return hex;
}

// A PNG read back through libpng's own simplified reader, as RGBA, with
// what its header says.
struct DecodedPng {
    std::string why;  // "" when read
    std::uint32_t width = 0, height = 0;
    unsigned colourType = 0, bitDepth = 0, interlace = 0;
    std::vector<Rgba> pixels;
};
DecodedPng decodedPng(const Bytes& file) {
    DecodedPng out;
#ifdef PELGEN_TEST_HAVE_PNG
    if (file.size() < 33) {
        out.why = "too short";
        return out;
    }
    out.bitDepth = file[24];
    out.colourType = file[25];
    out.interlace = file[28];
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
        out.why = image.message;
        return out;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
        out.why = image.message;
        return out;
    }
    out.width = image.width;
    out.height = image.height;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) out.pixels.push_back({rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]});
#else
    (void)file;
    out.why = "this build reads no PNG";
#endif
    return out;
}

// How alike two colours look, as the 256 colours are chosen by: the
// CIEDE2000 difference, the colour reference's own.
double referenceDistance(const Srgb& first, const Srgb& second) { return ciede2000(first, second); }

// The entry of xterm's cube and grey ramp (16 to 255) nearest to a colour,
// worked out here over all 240; of two as near, the lower.
unsigned nearestEntry(const Srgb& c) {
    static const std::vector<Lab> entries = [] {
        std::vector<Lab> labs(256);
        for (unsigned entry = 16; entry < 256; ++entry) labs[entry] = cielabOf(xtermColour(static_cast<std::uint8_t>(entry)));
        return labs;
    }();
    const Lab lab = cielabOf(c);
    unsigned best = 16;
    double bestDistance = ciede2000(lab, entries[16]);
    for (unsigned entry = 17; entry < 256; ++entry) {
        const double distance = ciede2000(lab, entries[entry]);
        if (distance < bestDistance) {
            best = entry;
            bestDistance = distance;
        }
    }
    return best;
}
std::string entryOf(const Rgba& c) {
    return "entry " + std::to_string(nearestEntry(Srgb{std::uint8_t(c.red), std::uint8_t(c.green), std::uint8_t(c.blue)}));
}

// Every half of every cell against the pixel it must show: rows 2n and
// 2n + 1 in line n, a transparent pixel and the missing half under an odd
// last row as the terminal's background.
void expectScreenShows(const TerminalDrawing& screen, std::uint32_t width, std::uint32_t height, const PixelAt& pixel,
                       const std::function<std::string(const Rgba&)>& colourOf) {
    ASSERT_EQ(screen.error, "");
    ASSERT_EQ(screen.lines.size(), (height + 1) / 2);
    auto shown = [&](std::uint32_t x, std::uint32_t y) {
        if (y >= height) return std::string();
        const Rgba c = pixel(x, y);
        return c.alpha < 128 ? std::string() : colourOf(c);
    };
    for (std::uint32_t line = 0; line < screen.lines.size(); ++line) {
        ASSERT_EQ(screen.lines[line].cells.size(), width) << "line " << line;
        for (std::uint32_t x = 0; x < width; ++x) {
            EXPECT_EQ(screen.lines[line].cells[x].top.text(), shown(x, 2 * line)) << "pixel " << x << ", " << 2 * line;
            EXPECT_EQ(screen.lines[line].cells[x].bottom.text(), shown(x, 2 * line + 1)) << "pixel " << x << ", " << 2 * line + 1;
        }
    }
}

// A picture as the colour reference takes it.
QualityImage imageOf(std::uint32_t width, std::uint32_t height, const PixelAt& pixel) {
    QualityImage image;
    image.width = width;
    image.height = height;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgba c = pixel(x, y);
            image.pixels.push_back({std::uint8_t(c.red), std::uint8_t(c.green), std::uint8_t(c.blue)});
            image.transparent.push_back(c.alpha < 128);
        }
    }
    return image;
}

// Whether a code is the one an average in linear light rounds to: the
// nearest to it once encoded, or either of the two nearest where it lies
// halfway between them, as an average of two codes in the linear segment
// of sRGB can, to within what fixed point may tell apart.
bool roundsTo(double linear, int code) {
    const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    const double at = v * 255.0;
    if (std::fabs(at - std::floor(at) - 0.5) < 1e-3) return code == static_cast<int>(std::floor(at)) || code == static_cast<int>(std::ceil(at));
    return code == encodedOf(linear);
}

// Every half of every cell against the source averaged in linear light to
// the drawing's grid, worked out here (see roundsTo); the terminal's
// background where more than half of the share is transparent, and under
// an odd last row.
void expectScreenAverages(const TerminalDrawing& screen, const QualityImage& source, std::uint32_t width,
                          std::uint32_t height) {
    ASSERT_EQ(screen.error, "");
    ASSERT_EQ(screen.lines.size(), (height + 1) / 2);
    const QualityGrid grid = averagedTo(source, width, height);
    for (std::uint32_t line = 0; line < screen.lines.size(); ++line) {
        ASSERT_EQ(screen.lines[line].cells.size(), width) << "line " << line;
        for (std::uint32_t x = 0; x < width; ++x) {
            for (std::uint32_t half = 0; half < 2; ++half) {
                const std::uint32_t y = 2 * line + half;
                const ShownColour& shown = half == 0 ? screen.lines[line].cells[x].top : screen.lines[line].cells[x].bottom;
                const std::size_t i = std::size_t{y} * width + x;
                if (y >= height || grid.opaque[i] < 0.5) {
                    EXPECT_EQ(shown.text(), "") << "pixel " << x << ", " << y;
                    continue;
                }
                ASSERT_TRUE(shown.kind == ShownColour::Kind::Set && shown.entry < 0)
                    << "pixel " << x << ", " << y << " is " << shown.text();
                const LinearRgb& want = grid.light[i];
                EXPECT_TRUE(roundsTo(want.r, shown.colour.r) && roundsTo(want.g, shown.colour.g) &&
                            roundsTo(want.b, shown.colour.b))
                    << "pixel " << x << ", " << y << " is " << shown.text() << ", the average #" << std::hex
                    << unsigned(encodedOf(want.r)) << "," << unsigned(encodedOf(want.g)) << ","
                    << unsigned(encodedOf(want.b)) << std::dec;
            }
        }
    }
}

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The surroundings of a run, the test's own left out: no NO_COLOR, no
// COLUMNS, 24-bit colour unless a test says otherwise.
Environment plainEnvironment(Environment more = {}) {
    Environment env = {{"NO_COLOR", std::nullopt}, {"COLUMNS", std::nullopt}, {"COLORTERM", "truecolor"}};
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

class PaletteView : public ::testing::Test {
protected:
    RunResult run(const std::vector<std::string>& args, Environment env = {}) {
        RunOptions options(dir.path());
        options.environment = plainEnvironment(env);
        return runPaletteTool(args, options);
    }
    // remap of the picture with these options onto vga into out.bmp, then
    // pelgen of that into out.c; false when either fails.
    bool remapThenConvert(const std::string& picture, const std::vector<std::string>& options) {
        std::vector<std::string> remap = {"remap"};
        remap.insert(remap.end(), options.begin(), options.end());
        remap.insert(remap.end(), {picture, "vga", "out.bmp"});
        return run(remap).status == 0 && runPelgen({"out.bmp", "out.c"}, {dir.path()}).status == 0;
    }
    TempDir dir;
};

// Every index, in a pattern no row repeats.
std::uint8_t patternIndex(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>((x * 3 + y * 5 + x * y) % 16); }

TEST_F(PaletteView, TheDigitsOfABmpAndOfTheCFilePelgenMadeOfItAreTheIndicesWritten) {
    writeFile(dir.file("art.bmp"), fourBitBmp(14, 5, patternIndex, sixteenColours()));
    const std::string digits = digitsOf(14, 5, patternIndex);
    ASSERT_EQ(runPelgen({"art.bmp", "art.c"}, {dir.path()}).status, 0);
    // The root is the name up to its first '.': none at all here.
    ASSERT_EQ(runPelgen({"art.bmp", "./rootless.c"}, {dir.path()}).status, 0);
    writeFile(dir.file("picture.c"), readFile(dir.file("art.bmp")));
    const std::string c = readText(dir.file("art.c"));
    const struct {
        const char* name;
        std::vector<std::string> args;
        Environment env;
    } cases[] = {
        {"the picture, --text", {"view", "--text", "art.bmp"}, {}},
        {"the picture into a pipe", {"view", "art.bmp"}, {}},
        {"the picture with a palette", {"view", "art.bmp", "vga"}, {}},
        {"the C file with the picture as its palette", {"view", "art.c", "art.bmp", "--text"}, {}},
        {"the C file with a shipped palette", {"view", "art.c", "vga"}, {}},
        {"--width does not cut the digits", {"view", "--width", "3", "art.c", kVga}, {{"COLUMNS", "4"}}},
        {"a picture named .c is a picture", {"view", "picture.c"}, {}},
        {"the C file pelgen wrote as ./rootless.c", {"view", "./rootless.c", "vga"}, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const RunResult r = run(k.args, k.env);
        EXPECT_EQ(r.out, digits);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(readText(dir.file("art.c")), c) << "the C file was changed";
}

// pelgen's reviewed C files read back as the indices of the pictures they
// were made of, whatever their line ends.
TEST_F(PaletteView, PelgensGoldenFilesReadBackAsTheirPictures) {
    for (const std::string name : {"imagemagick-bmp3-24x10", "imagemagick-bmp5-20x6", "netpbm-14x5"}) {
        SCOPED_TRACE(name);
        const std::string bmp = std::string(PELGEN_FIXTURES) + "/" + name + ".bmp";
        const std::string c = std::string(PELGEN_GOLDEN) + "/" + name + ".c";
        const RunResult picture = run({"view", "--text", bmp});
        ASSERT_EQ(picture.status, 0) << picture.err;
        const auto pixel = pixelsOf(readFile(bmp));
        const std::uint32_t width = getU32(readFile(bmp), 18), height = getU32(readFile(bmp), 22);
        EXPECT_EQ(picture.out, digitsOf(width, height, pixel));
        EXPECT_EQ(run({"view", c, bmp}).out, picture.out);
        std::string crlf;
        for (const char ch : readText(c)) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        writeFile(dir.file("crlf.c"), crlf);
        EXPECT_EQ(run({"view", "crlf.c", bmp}).out, picture.out);
    }
}

// A truecolour picture's digits are the indices `remap ... own` writes,
// --transparent included; a picture pelgen does not read as it stands
// (here 8 bits, 20 table entries of which 3 are used) is renumbered too.
TEST_F(PaletteView, PicturesWithoutFourBitIndicesShowTheIndicesRemapOwnGives) {
    const PixelAt truecolour = [](std::uint32_t x, std::uint32_t y) {
        const Rgba colours[] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {90, 90, 90}};
        return colours[(x / 2 + y) % 4];
    };
    const PixelAt withHoles = [&](std::uint32_t x, std::uint32_t y) {
        Rgba c = truecolour(x, y);
        if ((x + y) % 5 == 0) c.alpha = 0;
        return c;
    };
    BmpFile eightBit = withPixelData(6, 3, {});
    eightBit.biBitCount = 8;
    eightBit.biClrUsed = 20;
    eightBit.palette.clear();
    for (unsigned i = 0; i < 20; ++i) eightBit.palette.insert(eightBit.palette.end(), {std::uint8_t(i), std::uint8_t(i * 5), 7, 0});
    for (std::uint32_t row = 3; row-- > 0;) {
        for (std::uint32_t x = 0; x < 8; ++x) eightBit.pixelData.push_back(x < 6 ? std::uint8_t(19 - (x + row) % 3 * 4) : 0);
    }
    writeFile(dir.file("true.bmp"), truecolourBmp(8, 3, truecolour));
    writeFile(dir.file("holes.bmp"), truecolourBmp(8, 3, withHoles, true));
    writeFile(dir.file("eight.bmp"), encode(eightBit));
    const struct {
        const char* picture;
        std::vector<std::string> options;
    } cases[] = {
        {"true.bmp", {}},
        {"true.bmp", {"--transparent", "1"}},
        {"holes.bmp", {"--transparent", "0"}},
        {"holes.bmp", {"--transparent", "15"}},
        {"eight.bmp", {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.picture) + (k.options.empty() ? "" : " --transparent " + k.options[1]));
        std::vector<std::string> remap = {"remap"};
        remap.insert(remap.end(), k.options.begin(), k.options.end());
        remap.insert(remap.end(), {k.picture, "own", "own.bmp"});
        ASSERT_EQ(run(remap).status, 0);
        const Bytes written = readFile(dir.file("own.bmp"));
        std::vector<std::string> view = {"view", "--text", k.picture};
        view.insert(view.end(), k.options.begin(), k.options.end());
        const RunResult r = run(view);
        EXPECT_EQ(r.out, digitsOf(getU32(written, 18), getU32(written, 22), pixelsOf(written)));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(PaletteView, RefusalsSayWhatWasExpected) {
    writeFile(dir.file("art.bmp"), fourBitBmp(4, 2, patternIndex, sixteenColours()));
    ASSERT_EQ(runPelgen({"art.bmp", "art.c"}, {dir.path()}).status, 0);
    const std::string c = readOutput(dir.file("art.c"));
    ASSERT_EQ(c, expectedCText("art", 4, 2, patternIndex));
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    auto edited = [&](const std::string& from, const std::string& to) { return replaced(c, from, to); };
    const std::string noLayout = ": not a C file as pelgen writes it: expected ";
    const struct {
        const char* file;
        std::string text;
        std::string err;
    } cFiles[] = {
        {"main.c", "#include <stdio.h>\nint main(void) { return 0; }\n",
         "main.c:1" + noLayout + "#include \"bitmaps.h\", not \"#include <stdio.h>\""},
        {"empty.c", "", "empty.c:1" + noLayout + "#include \"bitmaps.h\", not the end of the file"},
        {"escape.c", "\033[31mred\n", "escape.c:1" + noLayout + "#include \"bitmaps.h\", not \"?[31mred\""},
        {"signed.c", edited("const static unsigned char", "const static signed char"),
         "signed.c:2" + noLayout + "const static unsigned char PLX_raw_<root>[] = {, not \"const static signed char...\""},
        {"big.c", edited("122, ", "256, "), "big.c:3" + noLayout + "a value from 0 to 255, not \"256,\""},
        {"hex.c", edited("122, ", "0x7A, "), "hex.c:3" + noLayout + "a value from 0 to 255, not \"0x7A,\""},
        // 0122 is 82 to a compiler, not 122.
        {"octal.c", edited("122, ", "0122, "),
         "octal.c:3" + noLayout + "a value from 0 to 255 without a leading zero, not \"0122,\""},
        {"trailing.c", edited("226", "226,"), "trailing.c:9" + noLayout + "a value from 0 to 255, not \"};\""},
        {"cut.c", c.substr(0, c.find("106")), "cut.c:6" + noLayout + "a value from 0 to 255, not the end of the file"},
        {"nocomma.c", edited("20, ", "20 "), "nocomma.c:3" + noLayout + ", or the }; that ends PLX_raw_art, not \"122,\""},
        {"renamed.c", edited("PX_art", "PX_title"),
         "renamed.c:10" + noLayout + "const BitmapData PX_art = {, not \"const BitmapData PX_titl...\""},
        {"odd.c", edited("4, 2, ", "3, 2, "), "odd.c:11" + noLayout + "the width, an even number from 0 to 16376, not \"3, 2,\""},
        {"flat.c", edited("4, 2, ", "4, 0, "), "flat.c:11" + noLayout + "the height, from 1 to 32767, not \"0,\""},
        {"more.c", c + "int more;\n", "more.c:13" + noLayout + "the end of the file after PX_'s closing };, not \"int more;\""},
        {"short.c", edited("4, 2, ", "4, 3, "),
         "short.c: not a C file as pelgen writes it: PX_art is 4 by 3, which takes 6 values, but PLX_raw_art holds 4"},
        // What the file holds is shown without its control characters and
        // its bytes outside UTF-8, the root too.
        {"csi.c", edited("122, ", "\xC2\x9B" "31m, "), "csi.c:3" + noLayout + "a value from 0 to 255, not \"?31m,\""},
        {"latin1.c", edited("122, ", "\xE9t\xE9, "), "latin1.c:3" + noLayout + "a value from 0 to 255, not \"?t?,\""},
        {"root.c", edited("PLX_raw_art[]", "PLX_raw_a\033]0;x\007rt[]"),
         "root.c:10" + noLayout + "const BitmapData PX_a?]0;x?rt = {, not \"const BitmapData PX_art ...\""},
        {"rootshort.c", replaced(expectedCText("a\033]2;b\007c", 4, 2, patternIndex), "4, 2, ", "4, 3, "),
         "rootshort.c: not a C file as pelgen writes it: PX_a?]2;b?c is 4 by 3, which takes 6 values, but "
         "PLX_raw_a?]2;b?c holds 4"},
    };
    for (const auto& k : cFiles) {
        SCOPED_TRACE(k.file);
        writeFile(dir.file(k.file), k.text);
        const RunResult r = run({"view", k.file, "vga"});
        EXPECT_EQ(r.err, "pelgen-palette: " + k.err + "\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
    }

    std::vector<Rgba> many;
    for (unsigned i = 0; i < 17; ++i) many.push_back({i, 0, 0});
    writeFile(dir.file("many.bmp"), truecolourBmp(17, 1, [&](std::uint32_t x, std::uint32_t) { return many[x]; }));
    writeFile(dir.file("clear.bmp"), truecolourBmp(2, 2, [](std::uint32_t x, std::uint32_t y) {
        return Rgba{255, 255, 255, x == y ? 0u : 255u};
    }, true));
    BmpFile beyond = withPixelData(4, 1, {0, 1, 200, 200});
    beyond.biBitCount = 8;
    beyond.biClrUsed = 2;
    beyond.palette = Bytes(8, 0);
    writeFile(dir.file("beyond.bmp"), encode(beyond));
    writeFile(dir.file("x.jpg"), std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10));
    const std::string usage = "usage: pelgen-palette show <picture>\n";
    const std::string width = "pelgen-palette: --width takes a number of columns from 1 to 65535\n";
    const std::string scale = "pelgen-palette: --scale takes a number from 1 to 4096\n";
    std::string manyMissing;
    for (unsigned i = 1; i <= 16; ++i) manyMissing += (i == 1 ? "" : ", ") + hexOf({i, 0, 0}) + " (1 pixel)";
    writeFile(dir.file("empty.bmp"), fourBitBmp(0, 3, patternIndex, sixteenColours()));
    writeFile(dir.file("art.gpl"), readFile(kVga));
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
        bool pngWritten = false;  // the PNG was to be written: a build without libpng refuses it first
    } cases[] = {
        {{"view"}, 2, usage},
        {{"view", "art.bmp", "vga", "more"}, 2, usage},
        {{"view", "--text"}, 2, usage},
        {{"view", "--width", "0", "art.bmp"}, 2, width},
        {{"view", "--width", "80x", "art.bmp"}, 2, width},
        {{"view", "--width", "65536", "art.bmp"}, 2, width},
        {{"view", "--width", "-1", "art.bmp"}, 2, width},
        {{"view", "art.bmp", "--width"}, 2, width},
        {{"view", "--transparent", "16", "art.bmp"}, 2, "pelgen-palette: --transparent takes a palette index from 0 to 15\n"},
        {{"view", "--colour", "art.bmp"}, 2, "pelgen-palette: view has no option --colour\n"},
        {{"view", "art.c"}, 2,
         "pelgen-palette: art.c holds colour indices and no colours: name the palette they index, as in "
         "pelgen-palette view art.c vga\n"},
        {{"view", "--text", "art.c"}, 2,
         "pelgen-palette: art.c holds colour indices and no colours: name the palette they index, as in "
         "pelgen-palette view art.c vga\n"},
        {{"view", "missing.bmp"}, 2, "pelgen-palette: can not read missing.bmp: No such file or directory\n"},
        {{"view", "art.c", "missing.gpl"}, 2, "pelgen-palette: can not read missing.gpl: No such file or directory\n"},
        {{"view", "x.jpg"}, 1, "pelgen-palette: x.jpg is a JPEG file; pelgen-palette reads PNG, BMP, GIF and Aseprite\n"},
        {{"view", "--text", "many.bmp"}, 1,
         "pelgen-palette: many.bmp has 17 colours, and a 4-bit index holds 16: pelgen-palette remap --nearest maps "
         "them onto a palette\n"},
        // A truecolour picture with a palette is shown as remap gives it, and
        // refused as remap refuses it.
        {{"view", "many.bmp", "vga"}, 1, "pelgen-palette: many.bmp: vga lacks colours that the picture uses: " + manyMissing +
         "; nothing was written\npelgen-palette: --nearest, --dither or --ordered maps them to the palette's nearest colours\n"},
        {{"view", "--text", "many.bmp", "vga"}, 1, "pelgen-palette: many.bmp: vga lacks colours that the picture uses: " +
         manyMissing + "; nothing was written\npelgen-palette: --nearest, --dither or --ordered maps them to the palette's nearest colours\n"},
        {{"view", "clear.bmp", "vga"}, 1,
         "pelgen-palette: clear.bmp has 2 transparent pixels; --transparent <index> says which palette entry they "
         "become\n"},
        {{"view", "--nearest", "art.bmp"}, 2,
         "pelgen-palette: --nearest maps a picture's colours onto a palette: name one, as in pelgen-palette view "
         "--nearest art.bmp vga\n"},
        {{"view", "art.c", "--dither", "vga"}, 2,
         "pelgen-palette: art.c holds colour indices, which --dither does not change: pelgen-palette view art.c vga "
         "shows them\n"},
        {{"view", "--nearest", "art.bmp", "--dither", "vga"}, 2,
         "pelgen-palette: --nearest, --dither and --ordered can not be given together\n"},
        {{"view", "art.bmp", "--ordered", "vga", "--dither"}, 2,
         "pelgen-palette: --nearest, --dither and --ordered can not be given together\n"},
        {{"view", "--ordered", "art.c", "vga"}, 2,
         "pelgen-palette: art.c holds colour indices, which --ordered does not change: pelgen-palette view art.c vga "
         "shows them\n"},
        {{"view", "--ordered", "art.bmp"}, 2,
         "pelgen-palette: --ordered maps a picture's colours onto a palette: name one, as in pelgen-palette view "
         "--ordered art.bmp vga\n"},
        {{"view", "--dither", "--dither", "many.bmp", "vga"}, 0, ""},
        // The PNG's options.
        {{"view", "--png", "a.png", "--text", "art.bmp"}, 2, "pelgen-palette: --png and --text can not be given together\n"},
        {{"view", "--width", "40", "art.bmp", "--png", "a.png"}, 2,
         "pelgen-palette: --png and --width can not be given together\n"},
        {{"view", "--scale", "2", "art.bmp"}, 2,
         "pelgen-palette: --scale sizes the pixels of a PNG, and needs --png <out.png>\n"},
        {{"view", "art.bmp", "--png"}, 2, "pelgen-palette: --png takes the name of the PNG file to write\n"},
        {{"view", "--png", "", "art.bmp"}, 2, "pelgen-palette: --png takes the name of the PNG file to write\n"},
        {{"view", "--png", "a.png", "--scale", "0", "art.bmp"}, 2, scale},
        {{"view", "--png", "a.png", "--scale", "4097", "art.bmp"}, 2, scale},
        {{"view", "--png", "a.png", "--scale", "3x", "art.bmp"}, 2, scale},
        {{"view", "--png", "a.png", "art.bmp", "--scale"}, 2, scale},
        {{"view", "--png", "a.png", "--scale", "4096", "art.bmp"}, 1,
         "pelgen-palette: art.bmp is 4 by 2 pixels, which --scale 4096 makes 16384 by 8192: more than the 16777216 "
         "pixels (4096 by 4096) of a picture\n", true},
        {{"view", "--png", "a.png", "--scale", "1449", "art.c", "vga"}, 1,
         "pelgen-palette: art.c is 4 by 2 pixels, which --scale 1449 makes 5796 by 2898: more than the 16777216 "
         "pixels (4096 by 4096) of a picture\n", true},
        {{"view", "--png", "a.png", "empty.bmp"}, 1,
         "pelgen-palette: empty.bmp has no pixels (0 by 3), and a PNG has one at least\n", true},
        {{"view", "--png", "art.bmp", "art.bmp"}, 2, "pelgen-palette: art.bmp is also an input; nothing was written\n", true},
        {{"view", "--png", "art.gpl", "art.c", "art.gpl"}, 2,
         "pelgen-palette: art.gpl is also an input; nothing was written\n", true},
        {{"view", "--png", "a.png", "clear.bmp", "vga"}, 1,
         "pelgen-palette: clear.bmp has 2 transparent pixels; --transparent <index> says which palette entry they "
         "become\n", true},
        {{"view", "--text", "--transparent", "3", "many.bmp"}, 1,
         "pelgen-palette: many.bmp has 17 colours besides its transparent pixels, and with --transparent a 4-bit "
         "index holds 15 more: pelgen-palette remap --nearest maps them onto a palette\n"},
        {{"view", "clear.bmp"}, 1,
         "pelgen-palette: clear.bmp has 2 transparent pixels; --transparent <index> says which palette entry they "
         "become\n"},
        {{"view", "beyond.bmp"}, 1,
         "pelgen-palette: beyond.bmp: index 200 is used by 2 pixels but lies beyond the picture's 2 colours, and a "
         "4-bit index goes up to 15\n"},
    };
    for (const auto& k : cases) {
        std::string name;
        for (const std::string& word : k.args) name += word + " ";
        SCOPED_TRACE(name);
        const auto before = dir.snapshot();
        const RunResult r = run(k.args);
        if (k.pngWritten && testingWindowsBuild()) {
            const auto png = std::find(k.args.begin(), k.args.end(), "--png");
            const std::string& out = *(png + 1);
            EXPECT_EQ(r.err, "pelgen-palette: can not write " + out +
                                 ": this build of pelgen-palette writes no PNG (it was built without libpng)\n");
            EXPECT_EQ(r.status, 2);
        } else {
            EXPECT_EQ(r.status, k.status);
            // The usage is checked by its first line; every other text whole.
            if (k.err == usage) {
                EXPECT_EQ(r.err.substr(0, k.err.size()), k.err);
            } else {
                EXPECT_EQ(r.err, k.err);
            }
        }
        if (k.status != 0) {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_TRUE(dir.snapshot() == before) << "a refusal changed or left a file";
    }
}

// VGA's sixteen colours, each in many places.
const PixelAt kInVga = [](std::uint32_t x, std::uint32_t y) {
    static const Rgba vga[] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                               {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                               {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                               {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    return vga[(x * 7 + y * 3 + x * y) % 16];
};
// Smooth and busy colours that no palette of 16 holds.
const PixelAt kPhoto = [](std::uint32_t x, std::uint32_t y) {
    return Rgba{x * 255 / 39, (y * 255 / 11 + x * 3) % 256, (x * y * 5 + 60) % 256};
};
// The same with transparent pixels.
const PixelAt kPhotoHoles = [](std::uint32_t x, std::uint32_t y) {
    Rgba c = kPhoto(x, y);
    if ((x + 2 * y) % 7 == 0) c.alpha = 0;
    return c;
};

// The view of a truecolour picture with a palette is what remap writes of
// it, in the palette's colours: the digits and the drawing of the picture
// are those of the BMP remap writes and of the C file pelgen makes of it,
// with every mapping option, --transparent included; an indexed picture
// with a mapping option is mapped as remap maps it.
TEST_F(PaletteView, APictureWithAPaletteShowsWhatRemapGivesIt) {
    writeFile(dir.file("vga.bmp"), truecolourBmp(24, 10, kInVga));
    writeFile(dir.file("photo.bmp"), truecolourBmp(40, 12, kPhoto));
    writeFile(dir.file("holes.bmp"), truecolourBmp(40, 12, kPhotoHoles, true));
    writeFile(dir.file("art.bmp"), fourBitBmp(40, 12, patternIndex, sixteenColours()));
    const struct {
        const char* picture;
        std::vector<std::string> options;
        int transparent;
    } cases[] = {
        {"vga.bmp", {}, -1},
        {"photo.bmp", {"--nearest"}, -1},
        {"photo.bmp", {"--dither"}, -1},
        {"holes.bmp", {"--dither", "--transparent", "5"}, 5},
        {"holes.bmp", {"--transparent", "0", "--nearest"}, 0},
        {"photo.bmp", {"--ordered"}, -1},
        {"holes.bmp", {"--ordered", "--transparent", "3"}, 3},
        {"art.bmp", {"--nearest"}, -1},
        {"art.bmp", {"--dither"}, -1},
        {"art.bmp", {"--ordered"}, -1},
    };
    for (const auto& k : cases) {
        std::string name = k.picture;
        for (const std::string& word : k.options) name += " " + word;
        SCOPED_TRACE(name);
        ASSERT_TRUE(remapThenConvert(k.picture, k.options));
        const Bytes written = readFile(dir.file("out.bmp"));
        std::vector<std::string> view = {"view", "--text", k.picture, "vga"};
        view.insert(view.end(), k.options.begin(), k.options.end());
        const RunResult r = run(view);
        EXPECT_EQ(r.out, digitsOf(getU32(written, 18), getU32(written, 22), pixelsOf(written)));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(run({"view", "--text", "out.c", "vga"}).out, r.out);
    }
}

// view --png writes what view shows as a PNG, read back here through
// libpng pixel for pixel: the picture's own colours at full size (RGB, 8
// bits), each pixel n by n with --scale, transparent pixels transparent
// (RGBA, alpha 0) and the rest opaque, a C file through its palette with
// its --transparent index clear, a truecolour picture as remap --dither
// gives it; /dev/stdout takes the same bytes; the inputs stay as they were.
TEST_F(PaletteView, ThePngIsTheViewPixelForPixel) {
    writeFile(dir.file("photo.bmp"), truecolourBmp(40, 12, kPhoto));
    writeFile(dir.file("holes.bmp"), truecolourBmp(40, 12, kPhotoHoles, true));
    writeFile(dir.file("art.bmp"), fourBitBmp(14, 5, patternIndex, sixteenColours()));
    ASSERT_EQ(runPelgen({"art.bmp", "art.c"}, {dir.path()}).status, 0);
    ASSERT_EQ(run({"remap", "--dither", "photo.bmp", "vga", "dithered.bmp"}).status, 0);
    if (testingWindowsBuild()) {
        const RunResult r = run({"view", "--png", "out.png", "photo.bmp"});
        EXPECT_EQ(r.err, "pelgen-palette: can not write out.png: this build of pelgen-palette writes no PNG (it was "
                         "built without libpng)\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_FALSE(fileExists(dir.file("out.png")));
        return;
    }
    const Bytes dithered = readFile(dir.file("dithered.bmp"));
    const auto ditheredIndex = pixelsOf(dithered);
    const std::vector<Rgba> vga = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                   {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                   {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                   {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    const std::vector<Rgba> table = sixteenColours();
    const PixelAt clearBlack = [](std::uint32_t, std::uint32_t) { return Rgba{0, 0, 0, 0}; };
    const PixelAt holes = [&](std::uint32_t x, std::uint32_t y) {
        const Rgba c = kPhotoHoles(x, y);
        return c.alpha < 128 ? clearBlack(x, y) : c;
    };
    const PixelAt cThroughVga = [&](std::uint32_t x, std::uint32_t y) {
        return patternIndex(x, y) == 3 ? clearBlack(x, y) : vga[patternIndex(x, y)];
    };
    const PixelAt ownColours = [&](std::uint32_t x, std::uint32_t y) { return table[patternIndex(x, y)]; };
    const PixelAt ditheredInVga = [&](std::uint32_t x, std::uint32_t y) { return vga[ditheredIndex(x, y)]; };
    const auto before = readFile(dir.file("photo.bmp"));
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::uint32_t width, height, scale;
        unsigned colourType;  // 2: RGB, 6: RGBA
        const PixelAt& pixel;
    } cases[] = {
        {"a truecolour picture", {"view", "--png", "out.png", "photo.bmp"}, 40, 12, 1, 2, kPhoto},
        {"--scale 3", {"view", "photo.bmp", "--scale", "3", "--png", "out.png"}, 40, 12, 3, 2, kPhoto},
        {"--scale 1", {"view", "--scale", "1", "--png", "out.png", "photo.bmp"}, 40, 12, 1, 2, kPhoto},
        {"transparent pixels", {"view", "--png", "out.png", "holes.bmp"}, 40, 12, 1, 6, holes},
        {"transparent pixels, --scale 2", {"view", "--png", "out.png", "--scale", "2", "holes.bmp"}, 40, 12, 2, 6, holes},
        {"an indexed picture", {"view", "--png", "out.png", "art.bmp"}, 14, 5, 1, 2, ownColours},
        {"a C file through vga, --transparent 3",
         {"view", "--png", "out.png", "--transparent", "3", "--scale", "3", "art.c", "vga"}, 14, 5, 3, 6, cThroughVga},
        {"--dither onto vga", {"view", "--dither", "--png", "out.png", "photo.bmp", "vga"}, 40, 12, 1, 2, ditheredInVga},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const RunResult r = run(k.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        const DecodedPng png = decodedPng(readFile(dir.file("out.png")));
        ASSERT_EQ(png.why, "");
        EXPECT_EQ(png.bitDepth, 8u);
        EXPECT_EQ(png.colourType, k.colourType);
        EXPECT_EQ(png.interlace, 0u);
        ASSERT_EQ(png.width, k.width * k.scale);
        ASSERT_EQ(png.height, k.height * k.scale);
        std::size_t wrong = 0;
        for (std::uint32_t y = 0; y < png.height; ++y) {
            for (std::uint32_t x = 0; x < png.width; ++x) {
                if (!(png.pixels[std::size_t{y} * png.width + x] == k.pixel(x / k.scale, y / k.scale)) && wrong++ < 5) {
                    ADD_FAILURE() << "pixel " << x << ", " << y;
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
        std::remove(dir.file("out.png").c_str());
    }
    EXPECT_TRUE(readFile(dir.file("photo.bmp")) == before);

    // Down standard output, the same bytes as into a file.
    ASSERT_EQ(run({"view", "--png", "file.png", "holes.bmp"}).status, 0);
    const RunResult piped = run({"view", "--png", "/dev/stdout", "holes.bmp"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_TRUE(Bytes(piped.out.begin(), piped.out.end()) == readFile(dir.file("file.png")));
}

// On a pseudo-terminal, which the Windows build under wine does not have.
class PaletteViewTerminal : public PaletteView {
protected:
    void SetUp() override {
        if (testingWindowsBuild()) GTEST_SKIP() << "the Windows build under wine has no terminal to draw on";
    }
    RunResult onTerminal(const std::vector<std::string>& args, Environment env = {}, unsigned short columns = 80) {
        RunOptions options(dir.path());
        options.environment = plainEnvironment(env);
        options.terminalColumns = columns;
        return runPaletteTool(args, options);
    }
};

TEST_F(PaletteViewTerminal, HalfBlocksShowThePicturesColoursPixelForPixel) {
    // Five rows: the last line has top halves only.
    const PixelAt colours = [](std::uint32_t x, std::uint32_t y) {
        return Rgba{x * 40 + 7, y * 60 + 1, (x * y * 37) % 256};
    };
    const PixelAt withHoles = [&](std::uint32_t x, std::uint32_t y) {
        Rgba c = colours(x, y);
        if (x == y || (x == 3 && y < 2) || (x == 1 && y == 4)) c.alpha = 0;
        return c;
    };
    writeFile(dir.file("true.bmp"), truecolourBmp(6, 5, colours));
    writeFile(dir.file("holes.bmp"), truecolourBmp(6, 5, withHoles, true));
    const struct {
        const char* name;
        const char* file;
        Environment env;
        const PixelAt& pixel;
        std::function<std::string(const Rgba&)> colourOf;
    } cases[] = {
        {"24-bit colour", "true.bmp", {{"COLORTERM", "truecolor"}}, colours, hexOf},
        {"COLORTERM=24bit", "true.bmp", {{"COLORTERM", "24bit"}}, colours, hexOf},
        {"no COLORTERM: the 256 colours", "true.bmp", {{"COLORTERM", std::nullopt}}, colours, entryOf},
        {"another COLORTERM: the 256 colours", "true.bmp", {{"COLORTERM", "yes"}}, colours, entryOf},
        {"transparent pixels show the terminal's background", "holes.bmp", {}, withHoles, hexOf},
        {"an empty NO_COLOR counts as none", "true.bmp", {{"NO_COLOR", ""}}, colours, hexOf},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const RunResult r = onTerminal({"view", k.file}, k.env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        expectScreenShows(readScreen(r.out), 6, 5, k.pixel, k.colourOf);
    }
}

// With a palette, each index in the palette's colour: a picture and the C
// file pelgen made of it look alike, and alike the picture's own colours
// when the palette is its table.
TEST_F(PaletteViewTerminal, IndicesAreDrawnInThePalettesColours) {
    const std::vector<Rgba> table = sixteenColours();
    writeFile(dir.file("art.bmp"), fourBitBmp(8, 3, patternIndex, table));
    ASSERT_EQ(runPelgen({"art.bmp", "art.c"}, {dir.path()}).status, 0);
    // Three colours, so indices 3 to 15 are black, as the exported table has them.
    writeFile(dir.file("three.hex"), std::string("102030\n405060\n708090\n"));
    const Rgba three[] = {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}, {0x70, 0x80, 0x90}};
    const PixelAt own = [&](std::uint32_t x, std::uint32_t y) { return table[patternIndex(x, y)]; };
    const PixelAt inThree = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t i = patternIndex(x, y);
        return i < 3 ? three[i] : Rgba{0, 0, 0};
    };
    // --transparent of a C file: that index is what the target leaves clear.
    const PixelAt ownClear3 = [&](std::uint32_t x, std::uint32_t y) {
        Rgba c = own(x, y);
        if (patternIndex(x, y) == 3) c.alpha = 0;
        return c;
    };
    const struct {
        std::vector<std::string> args;
        const PixelAt& pixel;
    } cases[] = {
        {{"view", "art.bmp"}, own},
        {{"view", "art.bmp", "art.bmp"}, own},
        {{"view", "art.c", "art.bmp"}, own},
        {{"view", "art.c", "three.hex"}, inThree},
        {{"view", "art.bmp", "three.hex"}, inThree},
        {{"view", "--transparent", "3", "art.c", "art.bmp"}, ownClear3},
    };
    for (const auto& k : cases) {
        std::string name;
        for (const std::string& word : k.args) name += word + " ";
        SCOPED_TRACE(name);
        const RunResult r = onTerminal(k.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        expectScreenShows(readScreen(r.out), 8, 3, k.pixel, hexOf);
    }
}

// 4 by 4 blocks of one colour each.
const PixelAt kBlocks = [](std::uint32_t x, std::uint32_t y) { return Rgba{x / 4 * 3, y / 4 * 4, 77}; };

TEST_F(PaletteViewTerminal, AWidePictureIsScaledDownToTheWidthNeverUp) {
    writeFile(dir.file("screen.bmp"), truecolourBmp(320, 240, kBlocks));
    writeFile(dir.file("small.bmp"), truecolourBmp(12, 8, kBlocks));
    // By 4, each cell is one block; by 8, the average of four.
    const PixelAt blockBy4 = [](std::uint32_t x, std::uint32_t y) { return kBlocks(x * 4, y * 4); };
    const struct {
        const char* name;
        std::vector<std::string> args;
        Environment env;
        unsigned short terminal;
        std::uint32_t width, height;
    } cases[] = {
        {"320 by 240 on 80 columns", {"view", "screen.bmp"}, {}, 80, 80, 60},
        {"COLUMNS over the terminal's own", {"view", "screen.bmp"}, {{"COLUMNS", "40"}}, 80, 40, 30},
        {"--width over COLUMNS", {"view", "--width", "80", "screen.bmp"}, {{"COLUMNS", "40"}}, 100, 80, 60},
        {"a COLUMNS that is no number is passed over", {"view", "screen.bmp"}, {{"COLUMNS", "wide"}}, 40, 40, 30},
        {"never up", {"view", "--width", "100", "small.bmp"}, {}, 200, 12, 8},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const RunResult r = onTerminal(k.args, k.env, k.terminal);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const bool small = k.args.back() == "small.bmp";
        expectScreenAverages(readScreen(r.out), small ? imageOf(12, 8, kBlocks) : imageOf(320, 240, kBlocks), k.width,
                             k.height);
        if (k.width == 80) expectScreenShows(readScreen(r.out), 80, 60, blockBy4, hexOf);
        if (small) expectScreenShows(readScreen(r.out), 12, 8, kBlocks, hexOf);
    }
}

// Each cell is the average of its share in linear light, never one pixel
// of it: fine detail keeps its brightness, shares of a fraction of a pixel
// count by their area, and a cell more than half transparent is.
TEST_F(PaletteViewTerminal, ScalingAveragesEachCellsShareInLinearLight) {
    // One white pixel in every 2 by 2: a quarter of the light, #898989,
    // where sampling shows black or white.
    const PixelAt sparse = [](std::uint32_t x, std::uint32_t y) {
        return x % 2 == 0 && y % 2 == 0 ? Rgba{255, 255, 255} : Rgba{0, 0, 0};
    };
    // Colours that change at every pixel, in all three channels.
    const PixelAt busy = [](std::uint32_t x, std::uint32_t y) {
        return Rgba{(x * 37 + y * 11) % 256, (x * x + y * 53) % 256, (x * y * 7 + 90) % 256};
    };
    // Transparent in a pattern finer than the cells, three pixels in four
    // in some places and one in four in others.
    const PixelAt holes = [&](std::uint32_t x, std::uint32_t y) {
        Rgba c = busy(x, y);
        const bool mostlyClear = (x / 12 + y / 10) % 2 == 0;
        const bool clearHere = mostlyClear ? !(x % 2 == 0 && y % 2 == 0) : (x % 2 == 1 && y % 2 == 1);
        if (clearHere) c.alpha = 0;
        return c;
    };
    writeFile(dir.file("sparse.bmp"), truecolourBmp(320, 240, sparse));
    writeFile(dir.file("busy.bmp"), truecolourBmp(203, 97, busy));
    writeFile(dir.file("holes.bmp"), truecolourBmp(120, 60, holes, true));
    const struct {
        const char* name;
        const char* file;
        std::uint32_t sourceWidth, sourceHeight;
        const PixelAt& pixel;
        std::string width;
        std::uint32_t gridWidth, gridHeight;
    } cases[] = {
        {"by 4", "sparse.bmp", 320, 240, sparse, "80", 80, 60},
        {"by 3.2", "sparse.bmp", 320, 240, sparse, "100", 100, 75},
        {"by 2.54, the rows by 2.55", "busy.bmp", 203, 97, busy, "80", 80, 38},
        {"by 29", "busy.bmp", 203, 97, busy, "7", 7, 3},
        {"transparent shares", "holes.bmp", 120, 60, holes, "30", 30, 15},
        {"transparent shares by 1.6", "holes.bmp", 120, 60, holes, "75", 75, 38},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const RunResult r = onTerminal({"view", "--width", k.width, k.file});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        expectScreenAverages(readScreen(r.out), imageOf(k.sourceWidth, k.sourceHeight, k.pixel), k.gridWidth,
                             k.gridHeight);
    }
    const TerminalDrawing quarter = readScreen(onTerminal({"view", "sparse.bmp"}).out);
    ASSERT_EQ(quarter.error, "");
    EXPECT_EQ(quarter.lines[7].cells[9].top.text(), "#898989");
}

// A picture of no pixels, or the C file pelgen made of it, has nothing to
// draw, however narrow the terminal: the drawing is empty, and the digits
// are a line a row, so empty too without rows and empty lines without
// columns.
TEST_F(PaletteViewTerminal, APictureOfNoPixelsDrawsNothing) {
    BmpFile oneBit = withPixelData(2, 0, {});
    oneBit.biBitCount = 1;
    oneBit.biClrUsed = 2;
    oneBit.palette = Bytes{0, 0, 0, 0, 255, 255, 255, 0};
    writeFile(dir.file("wide.bmp"), fourBitBmp(200, 0, patternIndex, sixteenColours()));
    writeFile(dir.file("two.bmp"), encode(oneBit));
    writeFile(dir.file("clear.bmp"), truecolourBmp(90, 0, kBlocks, true));
    writeFile(dir.file("narrow.bmp"), fourBitBmp(0, 3, patternIndex, sixteenColours()));
    ASSERT_EQ(runPelgen({"narrow.bmp", "narrow.c"}, {dir.path()}).status, 0);
    const struct {
        const char* name;
        std::vector<std::string> args;
        Environment env;
        unsigned short terminal;
        std::string out;
    } cases[] = {
        {"200 by 0 on 80 columns", {"view", "wide.bmp"}, {}, 80, ""},
        {"in the 256 colours", {"view", "wide.bmp"}, {{"COLORTERM", std::nullopt}}, 80, ""},
        {"in a palette's colours", {"view", "wide.bmp", "vga"}, {}, 80, ""},
        {"2 by 0, --width 1", {"view", "--width", "1", "two.bmp"}, {}, 80, ""},
        {"with transparent pixels", {"view", "clear.bmp"}, {}, 40, ""},
        {"0 by 3", {"view", "narrow.bmp"}, {}, 80, ""},
        {"0 by 3, --width 1", {"view", "--width", "1", "narrow.bmp"}, {}, 80, ""},
        {"digits of 200 by 0", {"view", "--text", "wide.bmp"}, {}, 80, ""},
        {"digits into a pipe", {"view", "--width", "1", "two.bmp"}, {}, 0, ""},
        {"digits of 0 by 3", {"view", "--text", "narrow.bmp"}, {}, 80, "\n\n\n"},
        {"the C file pelgen wrote of 0 by 3", {"view", "narrow.c", "vga"}, {}, 80, ""},
        {"its digits", {"view", "--text", "narrow.c", "vga"}, {}, 80, "\n\n\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const RunResult r = onTerminal(k.args, k.env, k.terminal);
        EXPECT_EQ(r.out, k.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(PaletteViewTerminal, NoColorAndTextGiveTheDigits) {
    writeFile(dir.file("art.bmp"), fourBitBmp(14, 5, patternIndex, sixteenColours()));
    const std::string digits = digitsOf(14, 5, patternIndex);
    for (const auto& env : {Environment{{"NO_COLOR", "1"}}, Environment{}}) {
        const bool noColor = !env.empty();
        SCOPED_TRACE(noColor ? "NO_COLOR" : "--text");
        const RunResult r = onTerminal(noColor ? std::vector<std::string>{"view", "art.bmp"}
                                               : std::vector<std::string>{"view", "--text", "art.bmp"},
                                       env);
        EXPECT_EQ(r.out, digits);
        EXPECT_EQ(r.out.find('\033'), std::string::npos);
        EXPECT_EQ(r.status, 0);
    }
}

// The same in the drawing: the picture with a palette and the C file
// pelgen made of what remap wrote draw alike, byte for byte, at full size
// and scaled; its transparent pixels are the C file's --transparent index.
TEST_F(PaletteViewTerminal, APictureWithAPaletteIsDrawnAsRemapGivesIt) {
    writeFile(dir.file("vga.bmp"), truecolourBmp(24, 10, kInVga));
    writeFile(dir.file("photo.bmp"), truecolourBmp(40, 12, kPhoto));
    writeFile(dir.file("holes.bmp"), truecolourBmp(40, 12, kPhotoHoles, true));
    const struct {
        const char* picture;
        std::vector<std::string> options;
        std::vector<std::string> cOptions;
        std::size_t lines, scaledLines;  // at 80 columns and at 16
    } cases[] = {
        {"vga.bmp", {}, {}, 5, 4},
        {"photo.bmp", {"--nearest"}, {}, 6, 3},
        {"photo.bmp", {"--dither"}, {}, 6, 3},
        {"holes.bmp", {"--dither", "--transparent", "5"}, {"--transparent", "5"}, 6, 3},
        {"holes.bmp", {"--nearest", "--transparent", "0"}, {"--transparent", "0"}, 6, 3},
        {"photo.bmp", {"--ordered"}, {}, 6, 3},
        {"holes.bmp", {"--ordered", "--transparent", "3"}, {"--transparent", "3"}, 6, 3},
    };
    for (const auto& k : cases) {
        std::string name = k.picture;
        for (const std::string& word : k.options) name += " " + word;
        SCOPED_TRACE(name);
        ASSERT_TRUE(remapThenConvert(k.picture, k.options));
        for (const std::string width : {"80", "16"}) {
            SCOPED_TRACE("--width " + width);
            std::vector<std::string> view = {"view", "--width", width, k.picture, "vga"};
            view.insert(view.end(), k.options.begin(), k.options.end());
            std::vector<std::string> viewC = {"view", "--width", width, "out.c", "vga"};
            viewC.insert(viewC.end(), k.cOptions.begin(), k.cOptions.end());
            const RunResult picture = onTerminal(view);
            const RunResult c = onTerminal(viewC);
            EXPECT_EQ(picture.status, 0);
            EXPECT_EQ(picture.err, "");
            const TerminalDrawing cells = readScreen(picture.out);
            EXPECT_EQ(cells.error, "");
            EXPECT_EQ(cells.lines.size(), width == "80" ? k.lines : k.scaledLines);
            EXPECT_TRUE(picture.out == c.out) << "the picture and the C file remap made of it draw differently";
        }
    }
}

// Without COLORTERM, each cell takes the entry of xterm's cube or grey
// ramp nearest to it, worked out here over all 240: every grey and a
// colour of every hue, and a grey between the cube's levels from the ramp.
TEST_F(PaletteViewTerminal, The256ColoursAreTheNearestOfTheCubeAndTheGreyRamp) {
    const PixelAt greys = [](std::uint32_t x, std::uint32_t y) {
        return y == 0 ? Rgba{x, x, x} : Rgba{x, (x * 7) % 256, 255 - x};
    };
    writeFile(dir.file("greys.bmp"), truecolourBmp(256, 2, greys));
    writeFile(dir.file("sparse.bmp"), truecolourBmp(8, 8, [](std::uint32_t x, std::uint32_t y) {
        return x % 2 == 0 && y % 2 == 0 ? Rgba{255, 255, 255} : Rgba{0, 0, 0};
    }));
    const Environment noColorTerm = {{"COLORTERM", std::nullopt}};
    const RunResult r = onTerminal({"view", "greys.bmp"}, noColorTerm, 256);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    expectScreenShows(readScreen(r.out), 256, 2, greys, entryOf);
    const TerminalDrawing cells = readScreen(r.out);
    ASSERT_EQ(cells.error, "");
    EXPECT_EQ(cells.lines[0].cells[128].top.text(), "entry 244");  // #808080, where the cube has only #878787
    EXPECT_EQ(cells.lines[0].cells[18].top.text(), "entry 233");   // #121212
    // Averaged first: a quarter of the light, #898989, is the ramp's #8A8A8A.
    const TerminalDrawing scaled = readScreen(onTerminal({"view", "--width", "4", "sparse.bmp"}, noColorTerm).out);
    ASSERT_EQ(scaled.error, "");
    ASSERT_EQ(scaled.lines.size(), 2u);
    EXPECT_EQ(scaled.lines[1].cells[3].bottom.text(), "entry 245");
}

// At 80 columns, a photograph (a crop of scikit-image's astronaut) drawn
// by view and by chafa, the same way (half blocks, no dithering, on view's
// own grid), each read back from its terminal codes and compared with the
// photograph averaged in linear light to that grid: the mean OKLab error
// of view's cells is at most chafa's, in 24-bit colour and in 256.
TEST_F(PaletteViewTerminal, AtEightyColumnsAPhotographIsDrawnAtLeastAsTrueAsChafaDrawsIt) {
#ifndef PELGEN_TEST_HAVE_PNG
    GTEST_SKIP() << "this build reads no PNG";
#else
    REQUIRE_TOOL(std::string(PELGEN_CHAFA) != "", "chafa (Debian: chafa)");
    const std::string photo = std::string(PELGEN_FIXTURES) + "/astronaut-192x144.png";
    const DecodedPng source = decodedPng(readFile(photo));
    ASSERT_EQ(source.why, "");
    ASSERT_EQ(source.width, 192u);
    ASSERT_EQ(source.height, 144u);
    QualityImage image;
    image.width = source.width;
    image.height = source.height;
    for (const Rgba& c : source.pixels) image.pixels.push_back({std::uint8_t(c.red), std::uint8_t(c.green), std::uint8_t(c.blue)});
    // 192 by 144 on 80 columns: 80 by 60 pixels, 30 lines.
    const QualityGrid grid = averagedTo(image, 80, 60);
    const struct {
        const char* name;
        Environment env;
        const char* chafaColours;
        // view's error on this crop, rounded up. The 256 colours are
        // matched as the eye sees them (CIEDE2000), which this OKLab
        // measure does not favour: matched by OKLab they gave 0.0308.
        double figure;
    } modes[] = {
        {"24-bit colour", {{"COLORTERM", "truecolor"}}, "full", 0.0025},
        {"xterm's 256 colours", {{"COLORTERM", std::nullopt}}, "240", 0.0390},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        const RunResult view = onTerminal({"view", photo}, m.env, 80);
        ASSERT_EQ(view.status, 0) << view.err;
        const RunResult chafa = runProgram(PELGEN_CHAFA, {"-f", "symbols", "--symbols", "vhalf+space+solid", "-c",
                                                          m.chafaColours, "--dither", "none", "--size", "80x30",
                                                          "--stretch", photo});
        ASSERT_EQ(chafa.status, 0) << chafa.err;
        const TerminalDrawing viewCells = readScreen(view.out);
        const TerminalDrawing chafaCells = readTerminalCells(chafa.out);
        ASSERT_EQ(viewCells.error, "");
        ASSERT_EQ(chafaCells.error, "");
        ASSERT_EQ(viewCells.lines.size(), 30u);
        ASSERT_EQ(chafaCells.lines.size(), 30u);
        const DrawingFigures ours = drawingError(viewCells, grid);
        const DrawingFigures theirs = drawingError(chafaCells, grid);
        ASSERT_EQ(ours.error, "");
        ASSERT_EQ(theirs.error, "");
        EXPECT_EQ(ours.compared, 4800u);
        EXPECT_EQ(theirs.compared, 4800u);
        std::printf("[ figures  ] %s: mean OKLab error of view %.4f, of chafa %.4f\n", m.name, ours.oklab, theirs.oklab);
        EXPECT_LE(ours.oklab, theirs.oklab);
        EXPECT_LE(ours.oklab, m.figure);
    }
#endif
}

// The parts, called directly.
// Of xterm's cube and grey ramp, the entry nearest as the eye sees it:
// on the 16-step grid and every grey, against the nearest worked out here
// over all 240 (of two as near as the reference can tell, either).
TEST(ViewParts, TheXtermEntryIsTheNearestOfTheCubeAndTheGreyRamp) {
    for (unsigned entry = 16; entry < 256; ++entry) {
        const RGBColor c = xtermColor(static_cast<std::uint8_t>(entry));
        const Srgb want = xtermColour(static_cast<std::uint8_t>(entry));
        EXPECT_TRUE(c.red == want.r && c.green == want.g && c.blue == want.b) << "entry " << entry;
    }
    std::vector<Srgb> colours;
    for (unsigned v = 0; v < 256; ++v) colours.push_back({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    for (unsigned r = 0; r < 256; r += 17) {
        for (unsigned g = 0; g < 256; g += 17) {
            for (unsigned b = 0; b < 256; b += 17) colours.push_back({std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
        }
    }
    std::size_t rampChosen = 0;
    for (const Srgb& c : colours) {
        const unsigned got = xtermEntry(RGBColor{c.r, c.g, c.b});
        const unsigned want = nearestEntry(c);
        ASSERT_GE(got, 16u);
        EXPECT_LE(referenceDistance(c, xtermColour(static_cast<std::uint8_t>(got))), referenceDistance(c, xtermColour(static_cast<std::uint8_t>(want))) + 1e-12)
            << "#" << unsigned(c.r) << "," << unsigned(c.g) << "," << unsigned(c.b) << ": entry " << got << ", not " << want;
        if (got >= 232) ++rampChosen;
    }
    // Greys between the cube's levels are the ramp's: #808080 is entry 244
    // exactly, where the cube's nearest is #878787.
    EXPECT_EQ(xtermEntry(RGBColor{128, 128, 128}), 244);
    EXPECT_EQ(xtermEntry(RGBColor{18, 18, 18}), 233);
    EXPECT_EQ(xtermEntry(RGBColor{135, 135, 135}), 102);
    EXPECT_GT(rampChosen, 100u);
}

TEST(ViewParts, TheSurroundingsChooseDigitsOrColoursAndTheWidth) {
    ViewWords text;
    text.text = true;
    ViewWords wide;
    wide.width = 33;
    const struct {
        const char* name;
        ViewWords words;
        ViewSurroundings around;
        bool digits;
        TerminalColors colors;
        std::uint32_t columns;
    } cases[] = {
        {"a terminal", {}, {true, nullptr, "truecolor", nullptr, 120}, false, TerminalColors::Direct24, 120},
        {"a pipe", {}, {false, nullptr, "truecolor", nullptr, 0}, true, TerminalColors::Direct24, 80},
        {"--text", text, {true, nullptr, "truecolor", nullptr, 120}, true, TerminalColors::Direct24, 120},
        {"NO_COLOR", {}, {true, "1", "truecolor", nullptr, 120}, true, TerminalColors::Direct24, 120},
        {"an empty NO_COLOR", {}, {true, "", nullptr, nullptr, 120}, false, TerminalColors::Xterm256, 120},
        {"COLORTERM=24bit", {}, {true, nullptr, "24bit", nullptr, 120}, false, TerminalColors::Direct24, 120},
        {"COLORTERM=TRUECOLOR is no word of its", {}, {true, nullptr, "TRUECOLOR", nullptr, 0}, false, TerminalColors::Xterm256, 80},
        {"COLUMNS", {}, {true, nullptr, nullptr, "50", 120}, false, TerminalColors::Xterm256, 50},
        {"COLUMNS=0 is passed over", {}, {true, nullptr, nullptr, "0", 120}, false, TerminalColors::Xterm256, 120},
        {"--width", wide, {true, nullptr, nullptr, "50", 120}, false, TerminalColors::Xterm256, 33},
        {"nothing says a width", {}, {true, nullptr, nullptr, nullptr, 0}, false, TerminalColors::Xterm256, 80},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const ViewRequest request = chooseView(k.words, k.around);
        EXPECT_EQ(request.text, k.digits);
        EXPECT_EQ(request.colors, k.colors);
        EXPECT_EQ(request.columns, k.columns);
    }
}

// A cell whose share is all one colour is drawn in that colour exactly,
// for every code of every channel, whole pixels a cell or fractions.
TEST(ViewParts, ACellOfOneColourIsDrawnInItExactly) {
    for (const std::uint32_t perCode : {2u, 3u, 5u}) {
        SCOPED_TRACE(std::to_string(perCode) + " pixels a code");
        ViewPixels pixels;
        pixels.width = 256 * perCode;
        pixels.height = 2 * perCode;
        for (std::uint32_t y = 0; y < pixels.height; ++y) {
            for (std::uint32_t x = 0; x < pixels.width; ++x) {
                const auto c = static_cast<std::uint8_t>(x / perCode);
                pixels.colors.push_back(RGBColor{c, static_cast<std::uint8_t>(255 - c), static_cast<std::uint8_t>(c * 7)});
            }
        }
        const ViewPixels shown = scaledDown(pixels, 256);
        ASSERT_EQ(shown.width, 256u);
        ASSERT_EQ(shown.height, 2u);
        EXPECT_TRUE(shown.clear.empty());
        for (std::uint32_t x = 0; x < 256; ++x) {
            const auto c = static_cast<std::uint8_t>(x);
            for (std::uint32_t y = 0; y < 2; ++y) {
                const RGBColor& got = shown.colors[y * 256 + x];
                EXPECT_TRUE(got == (RGBColor{c, static_cast<std::uint8_t>(255 - c), static_cast<std::uint8_t>(c * 7)}))
                    << "code " << x;
            }
        }
    }
}

// Random pictures, transparent pixels among them, at sizes whose shares
// are fractions of pixels both ways, against the average worked out here.
TEST(ViewParts, ScalingDownIsTheAverageOfEachShareInLinearLight) {
    std::mt19937 random(2026);
    const struct {
        std::uint32_t width, height, columns;
    } sizes[] = {{97, 61, 40}, {97, 61, 13}, {97, 61, 96}, {97, 61, 1}, {1000, 3, 7}, {5, 300, 2}, {640, 400, 80}};
    for (const auto& size : sizes) {
        for (const bool withClear : {false, true}) {
            SCOPED_TRACE(std::to_string(size.width) + " by " + std::to_string(size.height) + " on " +
                         std::to_string(size.columns) + (withClear ? ", transparent pixels" : ""));
            ViewPixels pixels;
            pixels.width = size.width;
            pixels.height = size.height;
            QualityImage image;
            image.width = size.width;
            image.height = size.height;
            for (std::uint32_t i = 0; i < size.width * size.height; ++i) {
                const auto r = static_cast<std::uint8_t>(random()), g = static_cast<std::uint8_t>(random()),
                           b = static_cast<std::uint8_t>(random());
                const bool clear = withClear && random() % 3 == 0;
                pixels.colors.push_back({r, g, b});
                if (withClear) pixels.clear.push_back(clear);
                image.pixels.push_back({r, g, b});
                image.transparent.push_back(clear);
            }
            const ViewPixels shown = scaledDown(pixels, size.columns);
            std::uint32_t width = 0, height = 0;
            viewGrid(size.width, size.height, size.columns, width, height);
            ASSERT_EQ(shown.width, width);
            ASSERT_EQ(shown.height, height);
            ASSERT_EQ(width, std::min(size.width, size.columns));
            const QualityGrid grid = averagedTo(image, width, height);
            for (std::size_t i = 0; i < grid.light.size(); ++i) {
                const bool shownClear = !shown.clear.empty() && shown.clear[i];
                const bool clear = grid.opaque[i] < 0.5;
                ASSERT_EQ(shownClear, clear) << "pixel " << i;
                if (clear) continue;
                const LinearRgb& want = grid.light[i];
                ASSERT_TRUE(roundsTo(want.r, shown.colors[i].red) && roundsTo(want.g, shown.colors[i].green) &&
                            roundsTo(want.b, shown.colors[i].blue))
                    << "pixel " << i;
            }
        }
    }
}

// The PNG's picture: each pixel a block, transparent ones clear and black,
// at most kMaxPixels in all.
TEST(ViewParts, TheViewAsAPictureHasBlocksOfItsPixelsUpToThePictureLimit) {
    ViewPixels shown;
    shown.width = 3;
    shown.height = 2;
    shown.colors = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}};
    shown.clear = {false, true, false, false, false, false};
    Picture picture;
    std::string why;
    ASSERT_TRUE(viewAsPicture("a.bmp", shown, 2, picture, why)) << why;
    ASSERT_EQ(picture.width, 6u);
    ASSERT_EQ(picture.height, 4u);
    EXPECT_FALSE(picture.indexed);
    ASSERT_EQ(picture.alpha.size(), 24u);
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 6; ++x) {
            const std::size_t from = (y / 2) * 3 + x / 2, at = y * 6 + x;
            EXPECT_EQ(picture.alpha[at], shown.clear[from] ? 0 : 255);
            EXPECT_TRUE(picture.colors[at] == (shown.clear[from] ? RGBColor{0, 0, 0} : shown.colors[from]));
        }
    }
    shown.clear.clear();
    ASSERT_TRUE(viewAsPicture("a.bmp", shown, 1, picture, why));
    EXPECT_TRUE(picture.alpha.empty());

    ViewPixels one;
    one.width = one.height = 1;
    one.colors = {{9, 9, 9}};
    ASSERT_TRUE(viewAsPicture("one.bmp", one, kMaxViewScale, picture, why)) << why;
    EXPECT_EQ(pixelCount(picture), kMaxPixels);
    ViewPixels two = one;
    two.width = 2;
    two.colors.push_back({0, 0, 0});
    EXPECT_FALSE(viewAsPicture("two.bmp", two, kMaxViewScale, picture, why));
    EXPECT_EQ(why, "two.bmp is 2 by 1 pixels, which --scale 4096 makes 8192 by 4096: more than the 16777216 pixels "
                   "(4096 by 4096) of a picture");
    EXPECT_EQ(pixelCount(picture), 0u);
}

// A file reformatted (other blank space, CR LF) reads as pelgen wrote it;
// the root may be anything pelgen takes from the output's name.
TEST(ViewParts, TheCReaderTakesAnyBlankSpaceBetweenTheTokens) {
    const std::string reformatted =
        "#include   \"bitmaps.h\"\r\n\r\nconst static unsigned char PLX_raw_my art[] =\r\n{ 1,2,\t16 ,\r\n 0xff };";
    PelgenC read;
    std::string why;
    EXPECT_FALSE(readPelgenC("a.c", reformatted, read, why));
    EXPECT_EQ(why, "a.c:5: not a C file as pelgen writes it: expected a value from 0 to 255, not \"0xff };\"");
    const std::string text = "#include \"bitmaps.h\"\r\nconst static unsigned char PLX_raw_out/my art[] =\r\n{ 1,2,\t16 ,\r\n"
                             " 255 };const BitmapData PX_out/my art={4,2,PLX_raw_out/my art};\r\n";
    ASSERT_TRUE(readPelgenC("a.c", text, read, why)) << why;
    EXPECT_EQ(read.root, "out/my art");
    EXPECT_EQ(read.width, 4u);
    EXPECT_EQ(read.height, 2u);
    EXPECT_EQ(read.indices, (std::vector<std::uint8_t>{15, 0, 15, 1, 0, 15, 14, 14}));
    EXPECT_TRUE(isCSource("A.C", ""));
    EXPECT_TRUE(isCSource("art", "#include \"bitmaps.h\"\n"));
    EXPECT_FALSE(isCSource("art.cpp", "#include <cstdio>\n"));
}

}  // namespace
