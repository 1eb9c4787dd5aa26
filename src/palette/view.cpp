// SPDX-License-Identifier: MIT
#include "palette/view.h"

#include <cstdlib>
#include <unordered_set>

#include "palette/commands.h"

namespace {

constexpr char kUpperHalf[] = "\xE2\x96\x80";  // U+2580
constexpr char kLowerHalf[] = "\xE2\x96\x84";  // U+2584
constexpr char kResetLine[] = "\033[0m\n";
constexpr char kDefaultBackground[] = "\033[49m";

// The select-graphic-rendition sequence that sets the foreground or the
// background to a colour.
std::string colorCode(bool background, const RGBColor& c, TerminalColors colors) {
    const std::string head = background ? "\033[48;" : "\033[38;";
    if (colors == TerminalColors::Cube256) return head + "5;" + std::to_string(cubeEntry(c)) + "m";
    return head + "2;" + std::to_string(c.red) + ";" + std::to_string(c.green) + ";" + std::to_string(c.blue) + "m";
}

// One of foreground and background as the terminal has it now: a colour,
// or the terminal's own.
struct Pen {
    bool own = true;
    RGBColor color{0, 0, 0};
    bool is(bool wantOwn, const RGBColor& wanted) const { return own == wantOwn && (own || color == wanted); }
};

// The source pixel that stands at output position `at` of `scaled`, when
// `size` pixels are scaled to `scaled`: the one at the centre of its share.
std::uint32_t sampled(std::uint32_t at, std::uint32_t scaled, std::uint32_t size) {
    return static_cast<std::uint32_t>((std::uint64_t{at} * 2 + 1) * size / (std::uint64_t{scaled} * 2));
}

// How many colours ownPalette would need for the opaque pixels: distinct
// indices of an indexed picture, distinct colours of a truecolour one.
std::size_t opaqueColours(const Picture& picture) {
    std::unordered_set<std::uint32_t> seen;
    for (std::size_t i = 0; i < pixelCount(picture); ++i) {
        if (transparentAt(picture, i)) continue;
        if (picture.indexed) {
            seen.insert(picture.indices[i]);
        } else {
            const RGBColor& c = picture.colors[i];
            seen.insert(std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue);
        }
    }
    return seen.size();
}

// The first index that no 4-bit picture made from this one could keep:
// 16 or more beyond a small table, or anything beyond a large one; -1 when
// there is none.
int indexBeyondTable(const Picture& picture, std::uint64_t& uses) {
    if (!picture.indexed) return -1;
    const std::size_t first = picture.table.size() <= kMaxColors ? kMaxColors : picture.table.size();
    int found = -1;
    uses = 0;
    for (const std::uint8_t index : picture.indices) {
        if (index < first) continue;
        if (found < 0) found = index;
        if (index == found) ++uses;
    }
    return found;
}

ViewPixels drawnIndices(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& indices,
                        const Palette& palette) {
    ViewPixels shown;
    shown.width = width;
    shown.height = height;
    shown.colors.reserve(indices.size());
    // Entries past the palette's count are black, as the exported table has them.
    for (const std::uint8_t index : indices) shown.colors.push_back(palette.colors[index & 0x0F]);
    return shown;
}

}  // namespace

std::uint8_t cubeEntry(const RGBColor& color) {
    // The levels are 0, then 95 to 255 in steps of 40. 115, 155, 195 and
    // 235 lie halfway between two of them and take the lower.
    auto level = [](std::uint8_t v) { return v < 48 ? 0 : v <= 115 ? 1 : (v - 36) / 40; };
    return static_cast<std::uint8_t>(16 + 36 * level(color.red) + 6 * level(color.green) + level(color.blue));
}

std::string halfBlocks(const ViewPixels& pixels, TerminalColors colors, std::uint32_t columns) {
    // No pixels, no cells: the scaling below keeps a row at least, which
    // would be a pixel the picture does not have.
    if (pixels.width == 0 || pixels.height == 0) return "";
    if (columns == 0) columns = 1;
    std::uint32_t width = pixels.width;
    std::uint32_t height = pixels.height;
    if (width > columns) {
        width = columns;
        // The same scale down the picture, rounded, and one row at least.
        const std::uint64_t rows = (std::uint64_t{pixels.height} * columns + pixels.width / 2) / pixels.width;
        height = rows == 0 ? 1 : static_cast<std::uint32_t>(rows);
    }
    auto at = [&](std::uint32_t x, std::uint32_t y) {
        return std::size_t{sampled(y, height, pixels.height)} * pixels.width + sampled(x, width, pixels.width);
    };
    auto clearAt = [&](std::size_t i) { return !pixels.clear.empty() && pixels.clear[i]; };
    std::string text;
    for (std::uint32_t y = 0; y < height; y += 2) {
        Pen fore, back;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t top = at(x, y);
            const bool hasBottom = y + 1 < height;
            const std::size_t bottom = hasBottom ? at(x, y + 1) : top;
            const bool topClear = clearAt(top);
            const bool bottomClear = !hasBottom || clearAt(bottom);
            // What the cell needs: a glyph, its foreground, its background.
            const char* glyph = kUpperHalf;
            RGBColor foreColor = pixels.colors[top];
            if (topClear) {
                glyph = bottomClear ? " " : kLowerHalf;
                foreColor = pixels.colors[bottom];
            }
            const bool foreNeeded = !(topClear && bottomClear);
            const bool backOwn = topClear || bottomClear;
            const RGBColor backColor = pixels.colors[bottom];
            if (foreNeeded && !fore.is(false, foreColor)) {
                text += colorCode(false, foreColor, colors);
                fore = Pen{false, foreColor};
            }
            if (!back.is(backOwn, backColor)) {
                text += backOwn ? std::string(kDefaultBackground) : colorCode(true, backColor, colors);
                back = Pen{backOwn, backColor};
            }
            text += glyph;
        }
        text += kResetLine;
    }
    return text;
}

std::string hexDigits(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& indices) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve((std::size_t{width} + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) text += kDigits[indices[std::size_t{y} * width + x] & 0x0F];
        text += '\n';
    }
    return text;
}

bool pictureIndices(const std::string& name, const Picture& picture, int transparent, bool placeTransparent,
                    std::vector<std::uint8_t>& indices, std::string& why) {
    indices.clear();
    if (placeTransparent && !transparencyPlaced(name, picture, RemapRequest{MatchMode::Exact, transparent}, why)) {
        return false;
    }
    std::uint64_t uses = 0;
    const int beyond = indexBeyondTable(picture, uses);
    if (beyond >= 0) {
        why = name + ": index " + std::to_string(beyond) + " is used by " + pixels(uses) +
              " but lies beyond the picture's " + std::to_string(picture.table.size()) +
              " colours, and a 4-bit index goes up to 15";
        return false;
    }
    if (picture.indexed && picture.table.size() <= kMaxColors) {
        indices = picture.indices;
    } else {
        Palette own{};
        if (!ownPalette(name, picture, transparent, own, indices, why)) {
            why = name + " has " + std::to_string(opaqueColours(picture)) +
                  (transparent >= 0 ? " colours besides its transparent pixels, and with --transparent a 4-bit index "
                                      "holds 15 more"
                                    : " colours, and a 4-bit index holds 16") +
                  ": pelgen-palette remap --nearest maps them onto a palette";
            return false;
        }
    }
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (transparentAt(picture, i)) indices[i] = static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0);
    }
    return true;
}

bool viewPicture(const std::string& name, const Picture& picture, const Palette* palette, const ViewRequest& request,
                 std::string& out, std::string& why) {
    out.clear();
    std::vector<std::uint8_t> indices;
    if (request.text) {
        if (!pictureIndices(name, picture, request.transparent, true, indices, why)) return false;
        out = hexDigits(picture.width, picture.height, indices);
        return true;
    }
    ViewPixels shown;
    if (palette != nullptr) {
        if (!pictureIndices(name, picture, request.transparent, false, indices, why)) return false;
        shown = drawnIndices(picture.width, picture.height, indices, *palette);
    } else {
        shown.width = picture.width;
        shown.height = picture.height;
        shown.colors.reserve(pixelCount(picture));
        for (std::size_t i = 0; i < pixelCount(picture); ++i) shown.colors.push_back(colorAt(picture, i));
    }
    if (!picture.alpha.empty()) {
        shown.clear.resize(pixelCount(picture));
        for (std::size_t i = 0; i < pixelCount(picture); ++i) shown.clear[i] = transparentAt(picture, i);
    }
    out = halfBlocks(shown, request.colors, request.columns);
    return true;
}

std::string viewPelgenC(const PelgenC& source, const Palette& palette, const ViewRequest& request) {
    if (request.text) return hexDigits(source.width, source.height, source.indices);
    return halfBlocks(drawnIndices(source.width, source.height, source.indices, palette), request.colors,
                      request.columns);
}
