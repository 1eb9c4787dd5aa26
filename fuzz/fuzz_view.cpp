// SPDX-License-Identifier: MIT
// libFuzzer target for view's scaling and drawing, in memory:
//   byte 0        what is shown (mod 3): 0 pixels drawn as they are, 1 a
//                 picture (PNG or any BMP) through view, 2 the indices of a
//                 C file pelgen wrote
//   byte 1        bit 0 the digits (--text) rather than half blocks, bit 1
//                 the 256 colours rather than 24-bit ones, bits 2-6
//                 --transparent (16 and over: none)
//   bytes 2-3     the columns, little-endian (0 to 65535)
// then for pixels: the width and the height (2 bytes each, up to 1024;
// at most 16384 pixels are drawn, whatever is shown),
// the number of colours (1 to 16) and their red, green and blue, and a byte
// a pixel: its colour in the low four bits, transparent in the top one
// (taken round again when too few, all colour 0 when none);
// for a picture: a palette (a count, 0 for none, then 3 bytes a colour) and
// the picture's bytes;
// for a C file: the width (2 bytes, an even 0 to 512), the height (2 bytes,
// 1 to 256), a palette as above and an index a byte, taken round again.
// Besides the sanitizers' own checks it traps when a drawing does not have
// exactly the lines and cells the scaling promises (the width cut to the
// columns, the height by the same scale, a line for two rows, nothing for
// a picture of no pixels), has a colour that is not one drawn (the
// picture's own, or the palette's), sets a colour the cell before already
// had, or a glyph no cell of its kind takes; or when the digits are not a
// line a row of one digit a pixel, each the index of a 4-bit picture
// (below 16, the picture's own where it has them, one a colour otherwise).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "palette/view.h"

namespace {

// Keep each run quick: a drawing costs some bytes a cell, its check more.
constexpr std::uint64_t kMostPixels = 16384;

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }

std::uint32_t colorKey(const RGBColor& c) { return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue; }

struct Promise {
    std::uint32_t width = 0;   // pixels wide, before scaling
    std::uint32_t height = 0;
    std::uint32_t columns = 80;
    TerminalColors colors = TerminalColors::Direct24;
    std::set<std::uint32_t> drawn;  // the colours a cell may show
    bool anyClear = false;
    bool allClear = false;
};

// One SGR parameter list: numbers without leading zeros, ';' between.
bool parameters(const std::string& text, std::vector<unsigned>& out) {
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        const std::string n = text.substr(at, end - at);
        if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos ||
            (n.size() > 1 && n[0] == '0')) {
            return false;
        }
        out.push_back(static_cast<unsigned>(std::stoul(n)));
        at = end + 1;
    }
    return true;
}

void checkDrawing(const std::string& text, const Promise& p) {
    if (p.width == 0 || p.height == 0) {
        if (!text.empty()) __builtin_trap();
        return;
    }
    const std::uint32_t columns = std::max<std::uint32_t>(p.columns, 1);
    std::uint32_t width = p.width;
    std::uint32_t height = p.height;
    if (width > columns) {
        width = columns;
        const std::uint64_t rows = (std::uint64_t{p.height} * columns + p.width / 2) / p.width;
        height = rows == 0 ? 1 : static_cast<std::uint32_t>(rows);
    }
    const std::uint32_t lines = (height + 1) / 2;
    std::set<std::uint32_t> cube;
    for (const std::uint32_t key : p.drawn) {
        cube.insert(cubeEntry(RGBColor{static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                                       static_cast<std::uint8_t>(key)}));
    }

    std::size_t at = 0;
    for (std::uint32_t line = 0; line < lines; ++line) {
        // What the terminal holds: none, its own background, or a colour.
        std::int64_t fore = -1, back = -2;  // -1: unset, -2: the terminal's own
        std::uint32_t cells = 0;
        for (;;) {
            if (text.compare(at, 5, "\033[0m\n") == 0) {
                at += 5;
                break;
            }
            if (text.compare(at, 2, "\033[") == 0) {
                const std::size_t end = text.find('m', at);
                std::vector<unsigned> n;
                if (end == std::string::npos || !parameters(text.substr(at + 2, end - at - 2), n)) __builtin_trap();
                at = end + 1;
                if (n == std::vector<unsigned>{49}) {
                    if (back == -2) __builtin_trap();
                    back = -2;
                    continue;
                }
                std::int64_t value = -1;
                if (p.colors == TerminalColors::Direct24 && n.size() == 5 && n[1] == 2 && n[2] < 256 && n[3] < 256 &&
                    n[4] < 256) {
                    value = n[2] << 16 | n[3] << 8 | n[4];
                    if (p.drawn.count(static_cast<std::uint32_t>(value)) == 0) __builtin_trap();
                } else if (p.colors == TerminalColors::Cube256 && n.size() == 3 && n[1] == 5) {
                    value = n[2];
                    if (cube.count(n[2]) == 0) __builtin_trap();
                } else {
                    __builtin_trap();
                }
                if (n[0] != 38 && n[0] != 48) __builtin_trap();
                std::int64_t& pen = n[0] == 38 ? fore : back;
                // Two colours of one cube entry are two colours still.
                if (pen == value && p.colors == TerminalColors::Direct24) __builtin_trap();
                pen = value;
                continue;
            }
            const bool upper = text.compare(at, 3, "\xE2\x96\x80") == 0;
            const bool lower = text.compare(at, 3, "\xE2\x96\x84") == 0;
            const bool space = at < text.size() && text[at] == ' ';
            if (!upper && !lower && !space) __builtin_trap();
            // A half block has a colour to show; nothing is clear without
            // transparent pixels, so only an odd last row leaves a half to
            // the terminal; all of them clear, every cell is.
            if ((upper || lower) && fore < 0) __builtin_trap();
            if (space && back != -2) __builtin_trap();
            if (!p.anyClear && (lower || space)) __builtin_trap();
            if (!p.anyClear && back == -2 && !(height % 2 == 1 && line + 1 == lines)) __builtin_trap();
            if (p.allClear && !space) __builtin_trap();
            at += space ? 1 : 3;
            ++cells;
        }
        if (cells != width) __builtin_trap();
    }
    if (at != text.size()) __builtin_trap();
}

// A line a row, one digit a pixel, each the index.
void checkDigits(const std::string& text, std::uint32_t width, std::uint32_t height,
                 const std::vector<std::uint8_t>& indices) {
    if (indices.size() != std::size_t{width} * height) __builtin_trap();
    if (text.size() != (std::size_t{width} + 1) * height) __builtin_trap();
    std::size_t at = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t index = indices[std::size_t{y} * width + x];
            if (index >= 16 || text[at++] != "0123456789ABCDEF"[index]) __builtin_trap();
        }
        if (text[at++] != '\n') __builtin_trap();
    }
}

// The indices a picture shows: below 16, one a pixel, the transparent
// index on transparent pixels; its own where it has at most 16 table
// entries, and otherwise one a colour (one an index of a larger table),
// never the transparent one.
void checkIndices(const Picture& picture, int transparent, const std::vector<std::uint8_t>& indices) {
    if (indices.size() != pixelCount(picture)) __builtin_trap();
    const bool own = picture.indexed && picture.table.size() <= kMaxColors;
    std::map<std::uint32_t, std::uint8_t> indexOf;
    std::map<std::uint8_t, std::uint32_t> sourceOf;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (indices[i] >= 16) __builtin_trap();
        if (transparentAt(picture, i)) {
            if (indices[i] != (transparent >= 0 ? transparent : 0)) __builtin_trap();
        } else if (own) {
            if (indices[i] != picture.indices[i]) __builtin_trap();
        } else {
            if (indices[i] == transparent) __builtin_trap();
            const std::uint32_t source = picture.indexed ? picture.indices[i] : colorKey(picture.colors[i]);
            if (indexOf.emplace(source, indices[i]).first->second != indices[i] ||
                sourceOf.emplace(indices[i], source).first->second != source) {
                __builtin_trap();
            }
        }
    }
}

Palette paletteFrom(const std::uint8_t*& at, const std::uint8_t* end, bool& given) {
    Palette palette{};
    given = at < end && *at != 0;
    if (!given) {
        if (at < end) ++at;
        return palette;
    }
    palette.count = 1 + (*at++ - 1u) % kMaxColors;
    for (std::uint32_t i = 0; i < palette.count; ++i) {
        std::uint8_t rgb[3] = {0, 0, 0};
        for (std::uint8_t& c : rgb) c = at < end ? *at++ : 0;
        palette.colors[i] = RGBColor{rgb[0], rgb[1], rgb[2]};
    }
    return palette;
}

std::set<std::uint32_t> paletteColors(const Palette& palette) {
    std::set<std::uint32_t> drawn;
    for (const RGBColor& c : palette.colors) drawn.insert(colorKey(c));
    return drawn;
}

void pixels(const std::uint8_t* at, const std::uint8_t* end, Promise& promise) {
    if (end - at < 5) return;
    promise.width = le16(at) % 1025;
    promise.height = le16(at + 2) % 1025;
    if (std::uint64_t{promise.width} * promise.height > kMostPixels) return;
    const std::uint32_t count = 1 + at[4] % 16u;
    at += 5;
    RGBColor table[16] = {};
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t rgb[3] = {0, 0, 0};
        for (std::uint8_t& c : rgb) c = at < end ? *at++ : 0;
        table[i] = RGBColor{rgb[0], rgb[1], rgb[2]};
    }
    ViewPixels shown;
    shown.width = promise.width;
    shown.height = promise.height;
    const std::size_t n = std::size_t{shown.width} * shown.height;
    std::vector<std::uint8_t> indices;
    bool anyClear = false, allClear = n != 0;
    std::vector<bool> clear(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = at < end ? at[i % static_cast<std::size_t>(end - at)] : 0;
        const RGBColor& c = table[(b & 0x0F) % count];
        shown.colors.push_back(c);
        indices.push_back(b & 0x0F);
        clear[i] = (b & 0x80) != 0;
        anyClear = anyClear || clear[i];
        allClear = allClear && clear[i];
        promise.drawn.insert(colorKey(c));
    }
    if (anyClear) shown.clear = clear;
    promise.anyClear = anyClear;
    promise.allClear = allClear;
    checkDrawing(halfBlocks(shown, promise.colors, promise.columns), promise);
    checkDigits(hexDigits(shown.width, shown.height, indices), shown.width, shown.height, indices);
}

void picture(const std::uint8_t* at, const std::uint8_t* end, const ViewRequest& request, Promise& promise) {
    bool named = false;
    const Palette palette = paletteFrom(at, end, named);
    Picture picture;
    std::string why;
    if (!decodePicture(at, static_cast<std::size_t>(end - at), picture, why)) return;
    if (pixelCount(picture) > kMostPixels) return;
    std::string out;
    const bool shown = viewPicture("p.bmp", picture, named ? &palette : nullptr, request, out, why);
    std::vector<std::uint8_t> indices;
    std::string reason;
    if (request.text || named) {
        const bool have = pictureIndices("p.bmp", picture, request.transparent, request.text, indices, reason);
        if (shown != have || (!shown && (why != reason || why.compare(0, 5, "p.bmp") != 0))) __builtin_trap();
        if (!have) return;
        checkIndices(picture, request.transparent, indices);
    } else if (!shown) {
        __builtin_trap();  // a picture's own colours need no indices
    }
    if (request.text) {
        checkDigits(out, picture.width, picture.height, indices);
        return;
    }
    promise.width = picture.width;
    promise.height = picture.height;
    bool allClear = pixelCount(picture) != 0;
    for (std::size_t i = 0; i < pixelCount(picture); ++i) {
        const bool clear = transparentAt(picture, i);
        promise.anyClear = promise.anyClear || clear;
        allClear = allClear && clear;
        if (!named) promise.drawn.insert(colorKey(colorAt(picture, i)));
    }
    promise.allClear = allClear;
    if (named) promise.drawn = paletteColors(palette);
    checkDrawing(out, promise);
}

void cFile(const std::uint8_t* at, const std::uint8_t* end, const ViewRequest& request, Promise& promise) {
    if (end - at < 4) return;
    PelgenC source;
    source.root = "c";
    source.width = 2 * (le16(at) % 257);
    source.height = 1 + le16(at + 2) % 256;
    if (std::uint64_t{source.width} * source.height > kMostPixels) return;
    at += 4;
    bool named = false;
    Palette palette = paletteFrom(at, end, named);
    if (!named) palette.count = 1;  // a C file is always shown with a palette
    const std::size_t n = std::size_t{source.width} * source.height;
    for (std::size_t i = 0; i < n; ++i) {
        source.indices.push_back(at < end ? at[i % static_cast<std::size_t>(end - at)] & 0x0F : 0);
    }
    const std::string out = viewPelgenC(source, palette, request);
    if (request.text) {
        checkDigits(out, source.width, source.height, source.indices);
        return;
    }
    promise.width = source.width;
    promise.height = source.height;
    promise.drawn = paletteColors(palette);
    checkDrawing(out, promise);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    ViewRequest request;
    request.text = (data[1] & 1) != 0;
    request.colors = (data[1] & 2) != 0 ? TerminalColors::Cube256 : TerminalColors::Direct24;
    request.transparent = (data[1] >> 2 & 31) < 16 ? data[1] >> 2 & 31 : -1;
    request.columns = le16(data + 2);
    Promise promise;
    promise.columns = request.columns;
    promise.colors = request.colors;
    const std::uint8_t* end = data + size;
    switch (data[0] % 3) {
    case 0:
        pixels(data + 4, end, promise);
        break;
    case 1:
        picture(data + 4, end, request, promise);
        break;
    default:
        cFile(data + 4, end, request, promise);
        break;
    }
    return 0;
}
