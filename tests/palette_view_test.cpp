// SPDX-License-Identifier: MIT
// pelgen-palette view, end to end: the digits of a picture and of the C
// file pelgen made of it, the half blocks on a pseudo-terminal read back
// cell by cell into the colours they show, the scaling to the terminal's
// width, and every refusal; and the view's parts called directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "palette/cfile.h"
#include "palette/view.h"
#include "palette/viewoptions.h"
#include "support/bmpfile.h"
#include "support/expected.h"
#include "support/run.h"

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

// The colours a cell of a terminal shows in its top and its bottom half:
// "#RRGGBB" for 24-bit colours, "cube N" for one of the 256, "" for the
// terminal's own background.
struct Cell {
    std::string top;
    std::string bottom;
};
struct Screen {
    std::vector<std::vector<Cell>> lines;
    std::string error;  // what in the output is no cell, no colour, no line end
};

// Reads what the view wrote to the terminal: SGR sequences that set the
// foreground or background to a 24-bit colour or a cube entry, 49 (the
// terminal's background) and 0 (reset), the glyphs U+2580, U+2584 and
// space, and line ends, each line's after a reset.
Screen readScreen(const std::string& out) {
    Screen screen;
    std::string fore = "unset", back;
    std::vector<Cell> line;
    bool resetLast = false;
    const std::string upper = "\xE2\x96\x80", lower = "\xE2\x96\x84";
    for (std::size_t i = 0; i < out.size() && screen.error.empty();) {
        if (out.compare(i, 2, "\033[") == 0) {
            const std::size_t end = out.find('m', i);
            if (end == std::string::npos) {
                screen.error = "an unfinished sequence at byte " + std::to_string(i);
                break;
            }
            std::vector<unsigned> p;
            std::string digits;
            for (std::size_t j = i + 2; j <= end; ++j) {
                if (out[j] == ';' || out[j] == 'm') {
                    p.push_back(static_cast<unsigned>(std::stoul(digits.empty() ? "0" : digits)));
                    digits.clear();
                } else if (out[j] >= '0' && out[j] <= '9') {
                    digits += out[j];
                } else {
                    screen.error = "a sequence other than SGR at byte " + std::to_string(i);
                }
            }
            char hex[8];
            std::string colour;
            if (p.size() == 5 && p[1] == 2 && p[2] < 256 && p[3] < 256 && p[4] < 256) {
                std::snprintf(hex, sizeof hex, "#%02X%02X%02X", p[2], p[3], p[4]);
                colour = hex;
            } else if (p.size() == 3 && p[1] == 5 && p[2] < 256) {
                colour = "cube " + std::to_string(p[2]);
            }
            resetLast = false;
            if (p == std::vector<unsigned>{0}) {
                fore = "unset";
                back = "";
                resetLast = true;
            } else if (p == std::vector<unsigned>{49}) {
                back = "";
            } else if (!colour.empty() && p[0] == 38) {
                fore = colour;
            } else if (!colour.empty() && p[0] == 48) {
                back = colour;
            } else {
                screen.error = "an unexpected SGR sequence " + out.substr(i, end + 1 - i).substr(1);
            }
            i = end + 1;
        } else if (out[i] == '\n') {
            if (!resetLast) screen.error = "line " + std::to_string(screen.lines.size() + 1) + " ends without a reset";
            screen.lines.push_back(line);
            line.clear();
            ++i;
        } else if (out.compare(i, 3, upper) == 0 || out.compare(i, 3, lower) == 0 || out[i] == ' ') {
            const bool space = out[i] == ' ';
            if (!space && fore == "unset") screen.error = "a half block with no foreground at byte " + std::to_string(i);
            if (space) {
                line.push_back({back, back});
            } else if (out.compare(i, 3, upper) == 0) {
                line.push_back({fore, back});
            } else {
                line.push_back({back, fore});
            }
            resetLast = false;
            i += space ? 1 : 3;
        } else {
            screen.error = "the byte " + std::to_string(static_cast<unsigned char>(out[i])) + " at " + std::to_string(i);
        }
    }
    if (screen.error.empty() && !out.empty() && out.back() != '\n') screen.error = "the output ends inside a line";
    return screen;
}

std::string hexOf(const Rgba& c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", c.red, c.green, c.blue);
    return hex;
}

// xterm's cube, worked out here by distance to its six levels; of two as
// near, the lower.
std::string cubeOf(const Rgba& c) {
    const unsigned levels[] = {0, 95, 135, 175, 215, 255};
    auto nearest = [&](unsigned v) {
        unsigned best = 0;
        for (unsigned i = 1; i < 6; ++i) {
            const unsigned d = v > levels[i] ? v - levels[i] : levels[i] - v;
            const unsigned b = v > levels[best] ? v - levels[best] : levels[best] - v;
            if (d < b) best = i;
        }
        return best;
    };
    return "cube " + std::to_string(16 + 36 * nearest(c.red) + 6 * nearest(c.green) + nearest(c.blue));
}

// Every half of every cell against the pixel it must show: rows 2n and
// 2n + 1 in line n, a transparent pixel and the missing half under an odd
// last row as the terminal's background.
void expectScreenShows(const Screen& screen, std::uint32_t width, std::uint32_t height, const PixelAt& pixel,
                       const std::function<std::string(const Rgba&)>& colourOf) {
    ASSERT_EQ(screen.error, "");
    ASSERT_EQ(screen.lines.size(), (height + 1) / 2);
    auto shown = [&](std::uint32_t x, std::uint32_t y) {
        if (y >= height) return std::string();
        const Rgba c = pixel(x, y);
        return c.alpha < 128 ? std::string() : colourOf(c);
    };
    for (std::uint32_t line = 0; line < screen.lines.size(); ++line) {
        ASSERT_EQ(screen.lines[line].size(), width) << "line " << line;
        for (std::uint32_t x = 0; x < width; ++x) {
            EXPECT_EQ(screen.lines[line][x].top, shown(x, 2 * line)) << "pixel " << x << ", " << 2 * line;
            EXPECT_EQ(screen.lines[line][x].bottom, shown(x, 2 * line + 1)) << "pixel " << x << ", " << 2 * line + 1;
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
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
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
        {{"view", "x.jpg"}, 1, "pelgen-palette: x.jpg is a JPEG file; pelgen-palette reads PNG and BMP\n"},
        {{"view", "--text", "many.bmp"}, 1,
         "pelgen-palette: many.bmp has 17 colours, and a 4-bit index holds 16: pelgen-palette remap --nearest maps "
         "them onto a palette\n"},
        {{"view", "many.bmp", "vga"}, 1,
         "pelgen-palette: many.bmp has 17 colours, and a 4-bit index holds 16: pelgen-palette remap --nearest maps "
         "them onto a palette\n"},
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
        const RunResult r = run(k.args);
        EXPECT_EQ(r.status, k.status);
        // The usage is checked by its first line; every other text whole.
        if (k.err == usage) {
            EXPECT_EQ(r.err.substr(0, k.err.size()), k.err);
        } else {
            EXPECT_EQ(r.err, k.err);
        }
        EXPECT_EQ(r.out, "");
    }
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
        {"no COLORTERM: the cube", "true.bmp", {{"COLORTERM", std::nullopt}}, colours, cubeOf},
        {"another COLORTERM: the cube", "true.bmp", {{"COLORTERM", "yes"}}, colours, cubeOf},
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
    const struct {
        std::vector<std::string> args;
        const PixelAt& pixel;
    } cases[] = {
        {{"view", "art.bmp"}, own},
        {{"view", "art.bmp", "art.bmp"}, own},
        {{"view", "art.c", "art.bmp"}, own},
        {{"view", "art.c", "three.hex"}, inThree},
        {{"view", "art.bmp", "three.hex"}, inThree},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args[1] + " " + (k.args.size() > 2 ? k.args[2] : ""));
        const RunResult r = onTerminal(k.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        expectScreenShows(readScreen(r.out), 8, 3, k.pixel, hexOf);
    }
}

// 4 by 4 blocks of one colour each, so every sampled pixel is known.
const PixelAt kBlocks = [](std::uint32_t x, std::uint32_t y) { return Rgba{x / 4 * 3, y / 4 * 4, 77}; };

TEST_F(PaletteViewTerminal, AWidePictureIsScaledDownToTheWidthNeverUp) {
    writeFile(dir.file("screen.bmp"), truecolourBmp(320, 240, kBlocks));
    writeFile(dir.file("small.bmp"), truecolourBmp(12, 8, kBlocks));
    // The pixel at the centre of each cell's share of the picture.
    const PixelAt sampledBy4 = [](std::uint32_t x, std::uint32_t y) { return kBlocks(x * 4 + 2, y * 4 + 2); };
    const PixelAt sampledBy8 = [](std::uint32_t x, std::uint32_t y) { return kBlocks(x * 8 + 4, y * 8 + 4); };
    const struct {
        const char* name;
        std::vector<std::string> args;
        Environment env;
        unsigned short terminal;
        std::uint32_t width, height;
        const PixelAt& pixel;
    } cases[] = {
        {"320 by 240 on 80 columns", {"view", "screen.bmp"}, {}, 80, 80, 60, sampledBy4},
        {"COLUMNS over the terminal's own", {"view", "screen.bmp"}, {{"COLUMNS", "40"}}, 80, 40, 30, sampledBy8},
        {"--width over COLUMNS", {"view", "--width", "80", "screen.bmp"}, {{"COLUMNS", "40"}}, 100, 80, 60, sampledBy4},
        {"a COLUMNS that is no number is passed over", {"view", "screen.bmp"}, {{"COLUMNS", "wide"}}, 40, 40, 30, sampledBy8},
        {"never up", {"view", "--width", "100", "small.bmp"}, {}, 200, 12, 8, kBlocks},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const RunResult r = onTerminal(k.args, k.env, k.terminal);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        expectScreenShows(readScreen(r.out), k.width, k.height, k.pixel, hexOf);
    }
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

// The parts, called directly.
TEST(ViewParts, TheCubeEntryIsTheNearestLevelOfEachChannel) {
    for (unsigned v = 0; v < 256; ++v) {
        SCOPED_TRACE(v);
        const RGBColor grey{std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)};
        const RGBColor red{std::uint8_t(v), 0, 0};
        const RGBColor blue{0, 0, std::uint8_t(v)};
        EXPECT_EQ("cube " + std::to_string(cubeEntry(grey)), cubeOf({v, v, v}));
        EXPECT_EQ("cube " + std::to_string(cubeEntry(red)), cubeOf({v, 0, 0}));
        EXPECT_EQ("cube " + std::to_string(cubeEntry(blue)), cubeOf({0, 0, v}));
    }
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
        {"an empty NO_COLOR", {}, {true, "", nullptr, nullptr, 120}, false, TerminalColors::Cube256, 120},
        {"COLORTERM=24bit", {}, {true, nullptr, "24bit", nullptr, 120}, false, TerminalColors::Direct24, 120},
        {"COLORTERM=TRUECOLOR is no word of its", {}, {true, nullptr, "TRUECOLOR", nullptr, 0}, false, TerminalColors::Cube256, 80},
        {"COLUMNS", {}, {true, nullptr, nullptr, "50", 120}, false, TerminalColors::Cube256, 50},
        {"COLUMNS=0 is passed over", {}, {true, nullptr, nullptr, "0", 120}, false, TerminalColors::Cube256, 120},
        {"--width", wide, {true, nullptr, nullptr, "50", 120}, false, TerminalColors::Cube256, 33},
        {"nothing says a width", {}, {true, nullptr, nullptr, nullptr, 0}, false, TerminalColors::Cube256, 80},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const ViewRequest request = chooseView(k.words, k.around);
        EXPECT_EQ(request.text, k.digits);
        EXPECT_EQ(request.colors, k.colors);
        EXPECT_EQ(request.columns, k.columns);
    }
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
