// SPDX-License-Identifier: MIT
// libFuzzer target for view's scaling, drawing and PNG, in memory:
//   byte 0        what is shown (mod 3): 0 pixels drawn as they are, 1 a
//                 picture (PNG or any BMP) through view, 2 the indices of a
//                 C file pelgen wrote; and (divided by 3, mod 4) how a
//                 picture with a palette is mapped onto it: 0 as it is, 1
//                 --nearest, 2 --dither, 3 --ordered
//   byte 1        bit 0 the digits (--text) rather than half blocks, bit 1
//                 the 256 colours rather than 24-bit ones, bits 2-6
//                 --transparent (16 and over: none), bit 7 --png instead
//                 (written to memory)
//   bytes 2-3     the columns, little-endian (0 to 65535); for --png,
//                 --scale 1 to 3 (1 + columns mod 3)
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
// a picture of no pixels); when a drawn half is not what averaging its
// share of the pixels can give (transparent where all of them are, opaque
// where none is; in 24-bit colour each channel within the range of the
// share's opaque pixels; in 256 colours an entry of the cube or the ramp,
// xtermEntry's for a share of one colour); when a drawing sets a colour the
// cell before already had, or a block in no colour; when the digits are not
// a line a row of one digit a pixel, each the index a 4-bit picture gives it
// (the picture's own or remap's onto the palette, remap's contract kept:
// --nearest one entry a colour, --ordered one a colour and place in the
// pattern);
// or when the PNG does not read back as the view's pixels in blocks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "palette/view.h"
#include "picture/png.h"
#include "picture/pngwrite.h"

namespace {

// Keep each run quick: a drawing costs some bytes a cell, its check more.
constexpr std::uint64_t kMostPixels = 16384;
// And a PNG, written and read back, at most this many.
constexpr std::uint64_t kMostPngPixels = 65536;

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }

std::uint32_t colorKey(const RGBColor& c) { return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue; }

struct Promise {
    std::uint32_t columns = 80;
    TerminalColors colors = TerminalColors::Direct24;
    std::uint32_t scale = 1;  // --png's
    bool png = false;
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

// What a drawn half shows: a terminal value, or kOwn for the terminal's
// own background.
constexpr std::int64_t kOwn = -2;

// The drawing read back into its halves, a row of them for each pixel row
// (two a line, the last odd row's bottom halves left out), trapping on
// anything that is not a cell, a colour or a line end.
std::vector<std::vector<std::int64_t>> halvesOf(const std::string& text, const Promise& p, std::uint32_t width,
                                                std::uint32_t height) {
    const std::uint32_t lines = (height + 1) / 2;
    std::vector<std::vector<std::int64_t>> rows(std::size_t{lines} * 2, std::vector<std::int64_t>(width, kOwn));
    std::size_t at = 0;
    for (std::uint32_t line = 0; line < lines; ++line) {
        std::int64_t fore = -1, back = kOwn;  // -1: unset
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
                    if (back == kOwn) __builtin_trap();
                    back = kOwn;
                    continue;
                }
                std::int64_t value = -1;
                if (p.colors == TerminalColors::Direct24 && n.size() == 5 && n[1] == 2 && n[2] < 256 && n[3] < 256 &&
                    n[4] < 256) {
                    value = n[2] << 16 | n[3] << 8 | n[4];
                } else if (p.colors == TerminalColors::Xterm256 && n.size() == 3 && n[1] == 5 && n[2] >= 16 &&
                           n[2] < 256) {
                    value = n[2];
                } else {
                    __builtin_trap();
                }
                if (n[0] != 38 && n[0] != 48) __builtin_trap();
                std::int64_t& pen = n[0] == 38 ? fore : back;
                if (pen == value) __builtin_trap();  // set again, to what it was
                pen = value;
                continue;
            }
            const bool upper = text.compare(at, 3, "\xE2\x96\x80") == 0;
            const bool lower = text.compare(at, 3, "\xE2\x96\x84") == 0;
            const bool space = at < text.size() && text[at] == ' ';
            if ((!upper && !lower && !space) || cells >= width) __builtin_trap();
            if ((upper || lower) && fore < 0) __builtin_trap();
            rows[2 * line][cells] = upper ? fore : back;
            rows[2 * line + 1][cells] = lower ? fore : back;
            at += space ? 1 : 3;
            ++cells;
        }
        if (cells != width) __builtin_trap();
    }
    if (at != text.size()) __builtin_trap();
    return rows;
}

// The drawing of `shown` against what the scaling promises: its size, and
// each half what averaging its share can give.
void checkDrawing(const std::string& text, const ViewPixels& shown, const Promise& p) {
    if (shown.width == 0 || shown.height == 0) {
        if (!text.empty()) __builtin_trap();
        return;
    }
    const std::uint32_t columns = std::max<std::uint32_t>(p.columns, 1);
    std::uint32_t width = shown.width;
    std::uint32_t height = shown.height;
    if (width > columns) {
        width = columns;
        const std::uint64_t rows = (std::uint64_t{shown.height} * columns + shown.width / 2) / shown.width;
        height = rows == 0 ? 1 : static_cast<std::uint32_t>(rows);
    }
    const std::vector<std::vector<std::int64_t>> halves = halvesOf(text, p, width, height);
    if (height % 2 == 1) {
        for (const std::int64_t half : halves.back()) {
            if (half != kOwn) __builtin_trap();  // under the last odd row
        }
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        // The source rows and columns a drawn pixel's share touches.
        const auto top = static_cast<std::uint32_t>(std::uint64_t{y} * shown.height / height);
        const auto bottom = static_cast<std::uint32_t>((std::uint64_t{y + 1} * shown.height + height - 1) / height);
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto left = static_cast<std::uint32_t>(std::uint64_t{x} * shown.width / width);
            const auto right = static_cast<std::uint32_t>((std::uint64_t{x + 1} * shown.width + width - 1) / width);
            bool anyClear = false, anyOpaque = false;
            RGBColor low{255, 255, 255}, high{0, 0, 0};
            for (std::uint32_t j = top; j < bottom; ++j) {
                for (std::uint32_t i = left; i < right; ++i) {
                    const std::size_t at = std::size_t{j} * shown.width + i;
                    if (!shown.clear.empty() && shown.clear[at]) {
                        anyClear = true;
                        continue;
                    }
                    anyOpaque = true;
                    const RGBColor& c = shown.colors[at];
                    low = RGBColor{std::min(low.red, c.red), std::min(low.green, c.green), std::min(low.blue, c.blue)};
                    high = RGBColor{std::max(high.red, c.red), std::max(high.green, c.green), std::max(high.blue, c.blue)};
                }
            }
            const std::int64_t half = halves[y][x];
            if (half == kOwn) {
                if (!anyClear) __builtin_trap();
                continue;
            }
            if (!anyOpaque) __builtin_trap();
            if (p.colors == TerminalColors::Direct24) {
                const auto r = static_cast<std::uint8_t>(half >> 16), g = static_cast<std::uint8_t>(half >> 8),
                           b = static_cast<std::uint8_t>(half);
                if (r < low.red || r > high.red || g < low.green || g > high.green || b < low.blue || b > high.blue) {
                    __builtin_trap();
                }
            } else if (low == high && half != xtermEntry(low)) {
                __builtin_trap();
            }
        }
    }
}

// The PNG of the view: it writes, and reads back as the view's pixels,
// each a block of the scale, transparent ones clear; refused only for no
// pixels (too many cannot come from the fuzzer's sizes).
void checkPng(const ViewPixels& shown, const Promise& p) {
    const std::uint32_t scale =
        std::uint64_t{shown.width} * shown.height * p.scale * p.scale > kMostPngPixels ? 1 : p.scale;
    Picture picture;
    std::string why;
    if (!viewAsPicture("p", shown, scale, picture, why)) {
        if (shown.width != 0 && shown.height != 0) __builtin_trap();
        return;
    }
    std::string bytes;
    if (!encodePng(picture, bytes, why)) {
        if (pngSupported()) __builtin_trap();
        return;
    }
    Picture read;
    if (!decodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), read, why)) __builtin_trap();
    if (read.indexed || read.width != shown.width * scale || read.height != shown.height * scale) __builtin_trap();
    if (read.alpha.empty() != shown.clear.empty()) __builtin_trap();
    for (std::uint32_t y = 0; y < read.height; ++y) {
        for (std::uint32_t x = 0; x < read.width; ++x) {
            const std::size_t from = std::size_t{y / scale} * shown.width + x / scale;
            const std::size_t at = std::size_t{y} * read.width + x;
            const bool clear = !shown.clear.empty() && shown.clear[from];
            if (clear != (!read.alpha.empty() && read.alpha[at] == 0)) __builtin_trap();
            if (!read.alpha.empty() && read.alpha[at] != 0 && read.alpha[at] != 255) __builtin_trap();
            if (read.colors[at] != (clear ? RGBColor{0, 0, 0} : shown.colors[from])) __builtin_trap();
        }
    }
}

void show(const std::string& text, const ViewPixels& shown, const Promise& p) {
    if (p.png) {
        checkPng(shown, p);
    } else {
        checkDrawing(text, shown, p);
    }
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

// The indices a picture shows of its own: below 16, one a pixel, the
// transparent index on transparent pixels; its own where it has at most 16
// table entries, and otherwise one a colour (one an index of a larger
// table), never the transparent one.
void checkOwnIndices(const Picture& picture, int transparent, const std::vector<std::uint8_t>& indices) {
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

// The indices remap gives a picture onto a palette: one a pixel, an entry
// of the palette other than the transparent one on opaque pixels, which
// transparent ones take; in exact mode the pixel's own colour, --nearest
// one entry a colour, --ordered one entry a colour at each place of the
// 8 by 8 pattern.
void checkRemapped(const Picture& picture, const Palette& palette, const ViewRequest& request,
                   const std::vector<std::uint8_t>& indices) {
    if (indices.size() != pixelCount(picture)) __builtin_trap();
    std::map<std::uint64_t, std::uint8_t> entryOf;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (transparentAt(picture, i)) {
            if (indices[i] != request.transparent) __builtin_trap();
            continue;
        }
        if (indices[i] >= palette.count || indices[i] == request.transparent) __builtin_trap();
        const RGBColor c = colorAt(picture, i);
        if (request.mode == MatchMode::Exact && palette.colors[indices[i]] != c) __builtin_trap();
        std::uint64_t key = colorKey(c);
        if (request.mode == MatchMode::Ordered) {
            const std::uint64_t x = i % picture.width, y = i / picture.width;
            key |= (y % 8 * 8 + x % 8) << 24;
        }
        if ((request.mode == MatchMode::Nearest || request.mode == MatchMode::Ordered) &&
            entryOf.emplace(key, indices[i]).first->second != indices[i]) {
            __builtin_trap();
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

void pixels(const std::uint8_t* at, const std::uint8_t* end, const Promise& promise) {
    if (end - at < 5) return;
    ViewPixels shown;
    shown.width = le16(at) % 1025;
    shown.height = le16(at + 2) % 1025;
    if (std::uint64_t{shown.width} * shown.height > kMostPixels) return;
    const std::uint32_t count = 1 + at[4] % 16u;
    at += 5;
    RGBColor table[16] = {};
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t rgb[3] = {0, 0, 0};
        for (std::uint8_t& c : rgb) c = at < end ? *at++ : 0;
        table[i] = RGBColor{rgb[0], rgb[1], rgb[2]};
    }
    const std::size_t n = std::size_t{shown.width} * shown.height;
    std::vector<std::uint8_t> indices;
    bool anyClear = false;
    std::vector<bool> clear(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = at < end ? at[i % static_cast<std::size_t>(end - at)] : 0;
        shown.colors.push_back(table[(b & 0x0F) % count]);
        indices.push_back(b & 0x0F);
        clear[i] = (b & 0x80) != 0;
        anyClear = anyClear || clear[i];
    }
    if (anyClear) shown.clear = clear;
    show(promise.png ? "" : halfBlocks(shown, promise.colors, promise.columns), shown, promise);
    checkDigits(hexDigits(shown.width, shown.height, indices), shown.width, shown.height, indices);
}

void picture(const std::uint8_t* at, const std::uint8_t* end, const ViewRequest& request, const Promise& promise) {
    bool named = false;
    const Palette palette = paletteFrom(at, end, named);
    const Palette* const onto = named ? &palette : nullptr;
    Picture picture;
    std::string why;
    if (!decodePicture(at, static_cast<std::size_t>(end - at), picture, why)) return;
    if (pixelCount(picture) > kMostPixels) return;
    const bool remapped = named && (!picture.indexed || request.mode != MatchMode::Exact);
    std::vector<std::uint8_t> indices;
    std::string reason;
    // What the digits show, or the drawing draws through the palette.
    const bool have = viewIndices("p.bmp", picture, "pal", onto, request, request.text, indices, reason);
    if (have) {
        if (remapped) {
            checkRemapped(picture, palette, request, indices);
        } else {
            checkOwnIndices(picture, request.transparent, indices);
        }
    } else if (!remapped && reason.compare(0, 5, "p.bmp") != 0) {
        __builtin_trap();
    }
    if (request.text) {
        std::string out;
        const bool shown = viewPicture("p.bmp", picture, "pal", onto, request, out, why);
        if (shown != have || (!shown && why != reason)) __builtin_trap();
        if (shown) checkDigits(out, picture.width, picture.height, indices);
        return;
    }
    ViewPixels pixels;
    const bool drawn = viewPixels("p.bmp", picture, "pal", onto, request, pixels, why);
    if (!named && !drawn) __builtin_trap();  // a picture's own colours need no indices
    if (named && drawn != have) __builtin_trap();
    if (!drawn) return;
    // The colours: the picture's own, or its indices in the palette's.
    if (pixels.width != picture.width || pixels.height != picture.height ||
        pixels.colors.size() != pixelCount(picture) || pixels.clear.empty() != picture.alpha.empty()) {
        __builtin_trap();
    }
    for (std::size_t i = 0; i < pixelCount(picture); ++i) {
        if (!pixels.clear.empty() && pixels.clear[i] != transparentAt(picture, i)) __builtin_trap();
        if (pixels.colors[i] != (named ? palette.colors[indices[i] & 0x0F] : colorAt(picture, i))) __builtin_trap();
    }
    std::string out;
    if (!promise.png) {
        if (!viewPicture("p.bmp", picture, "pal", onto, request, out, why)) __builtin_trap();
        if (out != halfBlocks(pixels, request.colors, request.columns)) __builtin_trap();
    }
    show(out, pixels, promise);
}

void cFile(const std::uint8_t* at, const std::uint8_t* end, const ViewRequest& request, const Promise& promise) {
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
    const ViewPixels pixels = pelgenCPixels(source, palette, request.transparent);
    if (pixels.colors.size() != n || pixels.clear.size() != (request.transparent >= 0 ? n : 0)) __builtin_trap();
    for (std::size_t i = 0; i < n; ++i) {
        if (pixels.colors[i] != palette.colors[source.indices[i]]) __builtin_trap();
        if (!pixels.clear.empty() && pixels.clear[i] != (source.indices[i] == request.transparent)) __builtin_trap();
    }
    if (promise.png) {
        show("", pixels, promise);
        return;
    }
    const std::string out = viewPelgenC(source, palette, request);
    if (request.text) {
        checkDigits(out, source.width, source.height, source.indices);
        return;
    }
    show(out, pixels, promise);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    static const MatchMode kModes[] = {MatchMode::Exact, MatchMode::Nearest, MatchMode::Dither, MatchMode::Ordered};
    ViewRequest request;
    request.text = (data[1] & 1) != 0;
    request.colors = (data[1] & 2) != 0 ? TerminalColors::Xterm256 : TerminalColors::Direct24;
    request.transparent = (data[1] >> 2 & 31) < 16 ? data[1] >> 2 & 31 : -1;
    request.columns = le16(data + 2);
    request.mode = kModes[data[0] / 3 % 4];
    Promise promise;
    promise.columns = request.columns;
    promise.colors = request.colors;
    promise.png = (data[1] & 0x80) != 0;
    promise.scale = 1 + request.columns % 3;
    // --png writes the pixels, never the digits.
    if (promise.png) request.text = false;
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
