// SPDX-License-Identifier: MIT
#include "palette/view.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "colour/difference.h"
#include "colour/spaces.h"

namespace {

constexpr char kUpperHalf[] = "\xE2\x96\x80";  // U+2580
constexpr char kLowerHalf[] = "\xE2\x96\x84";  // U+2584
constexpr char kResetLine[] = "\033[0m\n";
constexpr char kDefaultBackground[] = "\033[49m";

// xterm's entries 16 to 255 as the colour difference takes them, and in
// order of lightness (L*), darkest first; worked out once.
struct XtermTable {
    LabPoint lab[256] = {};
    std::uint8_t byLightness[240] = {};
    XtermTable() {
        for (int entry = 16; entry < 256; ++entry) {
            lab[entry] = labPointOf(cielabOf(xtermColor(static_cast<std::uint8_t>(entry))));
        }
        for (int i = 0; i < 240; ++i) byLightness[i] = static_cast<std::uint8_t>(16 + i);
        std::stable_sort(std::begin(byLightness), std::end(byLightness),
                         [&](std::uint8_t x, std::uint8_t y) { return lab[x].L < lab[y].L; });
    }
};

const XtermTable& xterm() {
    static const XtermTable made;
    return made;
}

// The cube's level nearest to an 8-bit value, for a first guess.
int cubeLevel(std::uint8_t value) {
    static const int kBetween[] = {48, 115, 155, 195, 235};  // the midpoints of 0, 95, 135, 175, 215, 255
    int level = 0;
    while (level < 5 && value >= kBetween[level]) ++level;
    return level;
}

// The nearest entry by the colour layer's difference (CIEDE2000), found
// exactly. The cube's entry of the nearest levels goes first; then the
// entries outwards from the colour's lightness, on both sides in turn. A
// side is left once its next entry's lightness term alone is past the best
// (the term grows outwards: S_L grows by at most 0.015 a unit of L*, for
// any colour's L* of 0 to 100), and an entry is passed over when its cheap
// lower bound is. A bound is computed with rounding, so an entry is ruled
// out only when it is past the best by a margin far larger than any
// rounding; what is left is compared in full, the lower entry winning a
// tie.
std::uint8_t nearestXterm(const RGBColor& color) {
    const XtermTable& table = xterm();
    const LabPoint wanted = labPointOf(cielabOf(color));
    int best = 16 + 36 * cubeLevel(color.red) + 6 * cubeLevel(color.green) + cubeLevel(color.blue);
    double bestDifference = ciede2000Squared(wanted, table.lab[best]);
    double cutoff = bestDifference * (1.0 + 1e-9);
    const auto lightnessTerm = [&](int entry) {
        const double dL = table.lab[entry].L - wanted.L;
        const double mid = 0.5 * (table.lab[entry].L + wanted.L) - 50.0;
        const double sL = 1.0 + 0.015 * (mid < 0.0 ? -mid : mid);
        return dL * dL / (sL * sL);
    };
    int up = 0;
    while (up < 240 && table.lab[table.byLightness[up]].L < wanted.L) ++up;
    int down = up - 1;
    bool takeUp = true;
    while (up < 240 || down >= 0) {
        const bool fromAbove = up < 240 && (takeUp || down < 0);
        takeUp = !takeUp;
        const int entry = table.byLightness[fromAbove ? up : down];
        if (lightnessTerm(entry) > cutoff) {
            // Every entry further out on this side is further still.
            (fromAbove ? up : down) = fromAbove ? 240 : -1;
            continue;
        }
        if (fromAbove) {
            ++up;
        } else {
            --down;
        }
        if (entry == best || ciede2000LowerBoundSquared(wanted, table.lab[entry]) > cutoff) continue;
        const double d = ciede2000SquaredUnless(wanted, table.lab[entry], cutoff);
        if (d < bestDifference || (d == bestDifference && entry < best)) {
            best = entry;
            bestDifference = d;
            cutoff = d * (1.0 + 1e-9);
        }
    }
    return static_cast<std::uint8_t>(best);
}

std::uint32_t keyOf(const RGBColor& c) { return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue; }

// The terminal's value for each drawn colour: the colour itself in 24 bits,
// else its xterm entry, each distinct colour matched once.
std::vector<std::uint32_t> terminalValues(const std::vector<RGBColor>& colors, TerminalColors kind) {
    std::vector<std::uint32_t> values(colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i) values[i] = keyOf(colors[i]);
    if (kind == TerminalColors::Direct24) return values;
    std::vector<std::uint32_t> distinct = values;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<std::uint8_t> entries(distinct.size());
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        const std::uint32_t k = distinct[i];
        entries[i] = xtermEntry(RGBColor{static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 8),
                                         static_cast<std::uint8_t>(k)});
    }
    for (std::uint32_t& value : values) {
        value = entries[static_cast<std::size_t>(std::lower_bound(distinct.begin(), distinct.end(), value) - distinct.begin())];
    }
    return values;
}

// The select-graphic-rendition sequence that sets the foreground or the
// background to a terminal value.
std::string colorCode(bool background, std::uint32_t value, TerminalColors kind) {
    const std::string head = background ? "\033[48;" : "\033[38;";
    if (kind == TerminalColors::Xterm256) return head + "5;" + std::to_string(value) + "m";
    return head + "2;" + std::to_string(value >> 16) + ";" + std::to_string(value >> 8 & 0xFF) + ";" +
           std::to_string(value & 0xFF) + "m";
}

// One of foreground and background as the terminal has it now: a value,
// or the terminal's own.
struct Pen {
    bool own = true;
    std::uint32_t value = 0;
    bool is(bool wantOwn, std::uint32_t wanted) const { return own == wantOwn && (own || value == wanted); }
};

// How many colours ownPalette would need for the opaque pixels: distinct
// indices of an indexed picture, distinct colours of a truecolour one.
std::size_t opaqueColours(const Picture& picture) {
    std::unordered_set<std::uint32_t> seen;
    for (std::size_t i = 0; i < pixelCount(picture); ++i) {
        if (transparentAt(picture, i)) continue;
        seen.insert(picture.indexed ? picture.indices[i] : keyOf(picture.colors[i]));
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

}  // namespace

RGBColor xtermColor(std::uint8_t entry) {
    static const std::uint8_t kLevels[] = {0, 95, 135, 175, 215, 255};
    if (entry < 16) return RGBColor{0, 0, 0};
    if (entry >= 232) {
        const auto grey = static_cast<std::uint8_t>(8 + 10 * (entry - 232));
        return RGBColor{grey, grey, grey};
    }
    const int n = entry - 16;
    return RGBColor{kLevels[n / 36], kLevels[n / 6 % 6], kLevels[n % 6]};
}

std::uint8_t xtermEntry(const RGBColor& color) { return nearestXterm(color); }

std::string halfBlocks(const ViewPixels& source, TerminalColors colors, std::uint32_t columns) {
    // No pixels, no cells.
    if (source.width == 0 || source.height == 0) return "";
    const ViewPixels pixels = scaledDown(source, columns);
    const std::vector<std::uint32_t> values = terminalValues(pixels.colors, colors);
    const std::uint32_t width = pixels.width;
    const std::uint32_t height = pixels.height;
    auto clearAt = [&](std::size_t i) { return !pixels.clear.empty() && pixels.clear[i]; };
    std::string text;
    for (std::uint32_t y = 0; y < height; y += 2) {
        Pen fore, back;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t top = std::size_t{y} * width + x;
            const bool hasBottom = y + 1 < height;
            const std::size_t bottom = hasBottom ? top + width : top;
            const bool topClear = clearAt(top);
            const bool bottomClear = !hasBottom || clearAt(bottom);
            // What the cell needs: a glyph, its foreground, its background.
            const char* glyph = kUpperHalf;
            std::uint32_t foreValue = values[top];
            if (topClear) {
                glyph = bottomClear ? " " : kLowerHalf;
                foreValue = values[bottom];
            }
            const bool foreNeeded = !(topClear && bottomClear);
            const bool backOwn = topClear || bottomClear;
            const std::uint32_t backValue = values[bottom];
            if (foreNeeded && !fore.is(false, foreValue)) {
                text += colorCode(false, foreValue, colors);
                fore = Pen{false, foreValue};
            }
            if (!back.is(backOwn, backValue)) {
                text += backOwn ? std::string(kDefaultBackground) : colorCode(true, backValue, colors);
                back = Pen{backOwn, backValue};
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

bool viewIndices(const std::string& name, const Picture& picture, const std::string& paletteName,
                 const Palette* palette, const ViewRequest& request, bool placeTransparent,
                 std::vector<std::uint8_t>& indices, std::string& why) {
    const bool remapped = palette != nullptr && (!picture.indexed || request.mode != MatchMode::Exact);
    if (!remapped) return pictureIndices(name, picture, request.transparent, placeTransparent, indices, why);
    indices.clear();
    RemapRequest remap;
    remap.mode = request.mode;
    remap.transparent = request.transparent;
    Remapped written;
    if (!remapPicture(name, picture, paletteName, *palette, remap, written, why)) return false;
    if (pixelCount(picture) == 0) return true;
    // The indices are those of the BMP remap writes, read back as pelgen
    // would read them: what the target gets, by remap's own code.
    Picture read;
    std::string unread;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(written.bmp.data());
    if (!decodePicture(bytes, written.bmp.size(), read, unread) || !read.indexed ||
        read.indices.size() != pixelCount(picture)) {
        why = name + ": remap's BMP of it does not read back (" + unread + ")";
        return false;
    }
    indices = std::move(read.indices);
    return true;
}

bool viewPixels(const std::string& name, const Picture& picture, const std::string& paletteName,
                const Palette* palette, const ViewRequest& request, ViewPixels& shown, std::string& why) {
    shown = ViewPixels{};
    const std::size_t count = pixelCount(picture);
    if (palette != nullptr) {
        std::vector<std::uint8_t> indices;
        if (!viewIndices(name, picture, paletteName, palette, request, false, indices, why)) return false;
        shown.colors.reserve(count);
        // Entries past the palette's count are black, as the exported table has them.
        for (const std::uint8_t index : indices) shown.colors.push_back(palette->colors[index & 0x0F]);
    } else {
        shown.colors.reserve(count);
        for (std::size_t i = 0; i < count; ++i) shown.colors.push_back(colorAt(picture, i));
    }
    shown.width = picture.width;
    shown.height = picture.height;
    if (!picture.alpha.empty()) {
        shown.clear.resize(count);
        for (std::size_t i = 0; i < count; ++i) shown.clear[i] = transparentAt(picture, i);
    }
    return true;
}

bool viewPicture(const std::string& name, const Picture& picture, const std::string& paletteName,
                 const Palette* palette, const ViewRequest& request, std::string& out, std::string& why) {
    out.clear();
    if (request.text) {
        std::vector<std::uint8_t> indices;
        if (!viewIndices(name, picture, paletteName, palette, request, true, indices, why)) return false;
        out = hexDigits(picture.width, picture.height, indices);
        return true;
    }
    ViewPixels shown;
    if (!viewPixels(name, picture, paletteName, palette, request, shown, why)) return false;
    out = halfBlocks(shown, request.colors, request.columns);
    return true;
}

ViewPixels pelgenCPixels(const PelgenC& source, const Palette& palette, int transparent) {
    ViewPixels shown;
    shown.width = source.width;
    shown.height = source.height;
    shown.colors.reserve(source.indices.size());
    for (const std::uint8_t index : source.indices) shown.colors.push_back(palette.colors[index & 0x0F]);
    if (transparent >= 0) {
        shown.clear.resize(source.indices.size());
        for (std::size_t i = 0; i < source.indices.size(); ++i) shown.clear[i] = source.indices[i] == transparent;
    }
    return shown;
}

std::string viewPelgenC(const PelgenC& source, const Palette& palette, const ViewRequest& request) {
    if (request.text) return hexDigits(source.width, source.height, source.indices);
    return halfBlocks(pelgenCPixels(source, palette, request.transparent), request.colors, request.columns);
}

bool viewAsPicture(const std::string& name, const ViewPixels& shown, std::uint32_t scale, Picture& out,
                   std::string& why) {
    out = Picture{};
    const std::string size = std::to_string(shown.width) + " by " + std::to_string(shown.height);
    if (shown.width == 0 || shown.height == 0) {
        why = name + " has no pixels (" + size + "), and a PNG has one at least";
        return false;
    }
    const std::uint64_t width = std::uint64_t{shown.width} * scale;
    const std::uint64_t height = std::uint64_t{shown.height} * scale;
    if (scale == 0 || width * height > kMaxPixels) {
        why = name + " is " + size + " pixels, which --scale " + std::to_string(scale) + " makes " +
              std::to_string(width) + " by " + std::to_string(height) + ": more than the " +
              std::to_string(kMaxPixels) + " pixels (4096 by 4096) of a picture";
        return false;
    }
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    out.colors.resize(static_cast<std::size_t>(width * height));
    if (!shown.clear.empty()) out.alpha.assign(out.colors.size(), 255);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const std::size_t from = std::size_t{y / scale} * shown.width;
        RGBColor* row = out.colors.data() + std::size_t{y} * out.width;
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::size_t i = from + x / scale;
            if (!shown.clear.empty() && shown.clear[i]) {
                row[x] = RGBColor{0, 0, 0};
                out.alpha[std::size_t{y} * out.width + x] = 0;
            } else {
                row[x] = shown.colors[i];
            }
        }
    }
    return true;
}
