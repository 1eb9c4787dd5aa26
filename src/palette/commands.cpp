// SPDX-License-Identifier: MIT
#include "palette/commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_map>

#include "colour/difference.h"
#include "colour/dither.h"
#include "colour/match.h"
#include "colour/moves.h"
#include "colour/ordered.h"
#include "colour/quantise.h"
#include "colour/refine.h"
#include "convert/limits.h"

namespace {

// The options a text names: the command line's, or those of
// pelgen_add_bitmap when the build step (prepare) runs it.
struct Phrases {
    // Each member is a piece of text dropped into a sentence as it stands, so the wording around
    // it has to fit both sets: transparent is followed by an index, mappingOptions by a verb in
    // the plural, and namePalette comes after a colon and ends the message.
    const char* transparent;
    const char* mappingOptions;
    const char* namePalette;
    const char* nearest;
    const char* dither;
    const char* ordered;
};
// The strings fill Phrases by position, so a member added to or moved within the struct needs the
// same change in both returns below.
Phrases phrasesFor(bool buildStep) {
    if (buildStep) {
        return {"TRANSPARENT", "NEAREST, DITHER or ORDERED",
                "add NEAREST, DITHER or ORDERED for a palette made for it, or give pelgen_add_bitmap a PALETTE "
                "(pelgen_make_palette makes one for a set of pictures)",
                "NEAREST", "DITHER", "ORDERED"};
    }
    return {"--transparent", "--nearest, --dither or --ordered",
            "add --nearest, --dither or --ordered for a palette made for it, or name a palette "
            "(pelgen-palette make makes one for a set of pictures)",
            "--nearest", "--dither", "--ordered"};
}

}  // namespace

// It has external linkage, between two unnamed namespaces, while the helpers around it stay local.
// A count of 0 takes the plural: "0 pixels", "1 pixel", "2 pixels".
std::string pixels(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " pixel" : " pixels"); }

namespace {

// A terminal escape sets the 24-bit background colour, four blanks show it and the reset ends it,
// so the text that follows keeps the terminal's own colours. The callers add it on request, since
// the escape codes are noise in plain text.
std::string swatch(const RGBColor& c) {
    return "\033[48;2;" + std::to_string(c.red) + ";" + std::to_string(c.green) + ";" + std::to_string(c.blue) +
           "m    \033[0m ";
}

// Lines up the one-digit and two-digit indices, which covers a table of 16; indices from 100 up
// make a wider column.
std::string padded(std::size_t index) { return (index < 10 ? " " : "") + std::to_string(index); }

// Packs a colour as 0xRRGGBB, so #1E3C1E becomes 0x1E3C1E. Different colours get different keys,
// and a key stays below 1 << 24, which nearestColours needs to index its table with it directly.
std::uint32_t keyOf(const RGBColor& c) {
    return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
}


// How many pixels use each index of an indexed picture.
std::vector<std::uint64_t> indexUses(const Picture& picture) {
    // One slot for each value a byte can take, not for each entry of the colour table, so an index
    // beyond the table is counted too and can be reported by the callers.
    std::vector<std::uint64_t> uses(256, 0);
    for (const std::uint8_t index : picture.indices) ++uses[index];
    return uses;
}

// The indices an indexed picture's pixels use, in the order they first
// appear (top row first). The search ends once every index that the
// picture's depth can hold has turned up.
std::vector<std::uint8_t> indicesInOrder(const Picture& picture) {
    // A depth of 4 gives 1 << 4 = 16 possible indices; a depth of 8, or one outside 1 to 7, falls
    // back to 256. The bound must not be lower than the number of indices that can turn up, or the
    // search would stop early and drop some.
    const std::size_t possible = picture.bitsPerPixel >= 1 && picture.bitsPerPixel < 8
                                     ? std::size_t{1} << picture.bitsPerPixel
                                     : 256;
    bool seen[256] = {};
    std::vector<std::uint8_t> order;
    for (const std::uint8_t index : picture.indices) {
        if (seen[index]) continue;
        seen[index] = true;
        order.push_back(index);
        if (order.size() == possible) break;
    }
    return order;
}

// The distinct colours of the picture's opaque pixels, in the order they
// first appear, with how many pixels show each and (into *transparent) how
// many are transparent; when `counted` is not set, no pixels are counted
// (every count is 0): for an indexed picture counting takes a pass of its own.
struct ColorUse {
    RGBColor color;
    std::uint64_t pixels;
};
// Walks an indexed picture by its distinct indices and a truecolour one pixel by pixel, with
// `where` giving each colour's place in `uses`. For an indexed picture the indices should have
// passed indicesInTable first, as remapPicture sees to, because each one is turned into a colour
// here.
std::vector<ColorUse> colorUses(const Picture& picture, bool counted = true, std::uint64_t* transparent = nullptr) {
    std::vector<ColorUse> uses;
    std::unordered_map<std::uint32_t, std::size_t> where;
    std::uint64_t clear = 0;
    auto add = [&](const RGBColor& c, std::uint64_t pixels) {
        // try_emplace records uses.size() as the place only when the colour is new, and the
        // push_back then fills exactly that place. Two indices with the same colour therefore
        // share one entry: 30 and 12 pixels of it add up to 42.
        const auto found = where.try_emplace(keyOf(c), uses.size());
        if (found.second) uses.push_back(ColorUse{c, 0});
        uses[found.first->second].pixels += pixels;
    };
    if (picture.indexed) {
        // Colour and transparency go with the index, so each used index is
        // taken once, in the order the indices first appear: the order of
        // their colours too.
        const std::vector<std::uint64_t> counts = counted ? indexUses(picture) : std::vector<std::uint64_t>(256, 0);
        for (const std::uint8_t index : indicesInOrder(picture)) {
            if (transparentIndex(picture, index)) {
                clear += counts[index];
            } else {
                add(indexColor(picture, index), counts[index]);
            }
        }
    } else {
        for (std::size_t i = 0; i < pixelCount(picture); ++i) {
            if (transparentAt(picture, i)) {
                ++clear;
            } else {
                add(picture.colors[i], counted ? 1 : 0);
            }
        }
    }
    // The truecolour loop tallies transparent pixels whether or not counting was asked for, so the
    // figure is forced to 0 here to keep both kinds of picture alike.
    if (transparent != nullptr) *transparent = counted ? clear : 0;
    return uses;
}

std::uint64_t transparentPixels(const Picture& picture) {
    // A picture without alpha data has no transparent pixels, which spares the walk over all of
    // them.
    if (picture.alpha.empty()) return 0;
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < pixelCount(picture); ++i) count += transparentAt(picture, i) ? 1u : 0u;
    return count;
}

// An index a pixel uses that has no colour in the table: refused by name.
bool indicesInTable(const std::string& pictureName, const Picture& picture, std::string& why) {
    if (!picture.indexed) return true;
    const std::vector<std::uint8_t> used = indicesInOrder(picture);
    // The distinct indices are enough to decide, so the full count is made only for a picture
    // about to be refused. `why` stays untouched on success.
    if (std::all_of(used.begin(), used.end(), [&](std::uint8_t i) { return i < picture.table.size(); })) return true;
    const std::vector<std::uint64_t> uses = indexUses(picture);
    // Starting at the table's size visits just the indices without a colour and names the lowest
    // one in use. With 12 colours and pixels of index 13 and 15, the message is about 13.
    for (std::size_t i = picture.table.size(); i < uses.size(); ++i) {
        if (uses[i] == 0) continue;
        why = pictureName + ": index " + std::to_string(i) + " is used by " + pixels(uses[i]) +
              " but lies beyond the picture's " + std::to_string(picture.table.size()) +
              " colours; nothing was written";
        return false;
    }
    return true;
}

// Written byte by byte, low byte first, as BMP fields are stored, so the result does not depend on
// the byte order of the machine: 0x0102 becomes 02 01.
void putU16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void putU32(std::string& out, std::uint32_t value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

// A 4-bit BMP as pelgen reads it: 40-byte info header, bottom-up, the
// palette's 16 entries as its colour table.
std::string fourBitBmp(std::uint32_t width, std::uint32_t height, const Palette& palette,
                       const std::vector<std::uint8_t>& indices) {
    // Four bits a pixel, rounded up to whole 32-bit words as BMP rows must be. A width of 10 takes
    // 40 bits: (40 + 31) / 32 = 2 words, so 8 bytes, of which 5 hold pixels.
    const std::uint32_t rowBytes = (width * 4 + 31) / 32 * 4;
    const std::uint32_t dataSize = rowBytes * height;
    // File header, info header and a colour table with four bytes an entry: 14 + 40 + 64 = 118
    // bytes before the first row. It must agree with what is appended below, because readers find
    // the pixels by this number.
    const std::uint32_t offset = 14 + 40 + 4 * kMaxColors;
    std::string bmp;
    bmp.reserve(offset + dataSize);
    bmp += "BM";
    putU32(bmp, offset + dataSize);
    putU32(bmp, 0);
    putU32(bmp, offset);
    putU32(bmp, 40);
    putU32(bmp, width);
    // A positive height tells a reader that the bottom row comes first, which is the order the row
    // loop below writes.
    putU32(bmp, height);
    putU16(bmp, 1);
    putU16(bmp, 4);
    putU32(bmp, 0);
    putU32(bmp, dataSize);
    putU32(bmp, 2835);  // 72 dpi
    putU32(bmp, 2835);
    putU32(bmp, kMaxColors);
    putU32(bmp, 0);
    // The loop goes over the whole array and not just the first palette.count entries, because the
    // header has announced kMaxColors of them and the offset has counted them. Each entry is blue,
    // green, red and a zero byte.
    for (const RGBColor& c : palette.colors) {
        bmp += static_cast<char>(c.blue);
        bmp += static_cast<char>(c.green);
        bmp += static_cast<char>(c.red);
        bmp += '\0';
    }
    // Bottom row first, two pixels a byte (the left one in the high half),
    // each row padded with zeros.
    const std::size_t start = bmp.size();
    // resize fills the new bytes with zeros, which supplies the row padding and the unused half
    // byte of an odd width. It has to come before the loop takes pointers into the string, since
    // growing it may move the data.
    bmp.resize(start + dataSize);
    for (std::uint32_t r = 0; r < height; ++r) {
        // Row r of the file is row height - 1 - r of the picture: with 3 rows, r = 0 reads row 2.
        // The product is taken in size_t so that it is not cut to 32 bits.
        const std::uint8_t* const in = indices.data() + std::size_t{height - 1 - r} * width;
        auto* const row = reinterpret_cast<std::uint8_t*>(&bmp[start + std::size_t{r} * rowBytes]);
        // Indices 3 and 10 become 0x3A. Both must be below 16: a larger right-hand index would
        // spill into the left pixel's half.
        for (std::uint32_t x = 0; x < width / 2; ++x) row[x] = static_cast<std::uint8_t>(in[2 * x] << 4 | in[2 * x + 1]);
        // The last pixel of an odd row has no partner, so it takes the high half of one more byte
        // and the low half stays zero.
        if (width % 2 != 0) row[width / 2] = static_cast<std::uint8_t>(in[width - 1] << 4);
    }
    return bmp;
}

}  // namespace

// An empty result means the size is within the limits. Otherwise the text is a clause that starts
// with "it", to be put after words that name the picture. It reports and does not refuse:
// finishRemap stores it next to a finished BMP.
std::string pelgenLimit(std::uint32_t width, std::uint32_t height, bool buildStep) {
    switch (checkImageRange(width, height)) {
    case kRangeOk:
        return "";
    case kRangeOddWidth:
        return "it has an odd width (" + std::to_string(width) + "), which pelgen does not convert; " +
               (buildStep ? "PAD" : "--pad") + " adds a column";
    case kRangeTooWide:
        return "it is " + std::to_string(width) + " pixels wide; pelgen converts at most " + std::to_string(kMaxWidth);
    case kRangeBadHeight:
        return "it has a height of " + std::to_string(height) + "; pelgen converts 1 to " + std::to_string(kMaxHeight);
    // The remaining results of checkImageRange are reported as a picture whose width and height
    // pass on their own but whose pixels together take too much room.
    default:
        return "it is " + std::to_string(width) + " by " + std::to_string(height) + ": more than the " +
               std::to_string(kPixelStoreSize) + " bytes of pixels pelgen converts";
    }
}

// The last step of each successful mapping: it packs the indices into the BMP and notes the size
// limit. It sets just those two members of `out`, so a summary or warning stored earlier is kept.
void finishRemap(const Picture& picture, const Palette& palette, const std::vector<std::uint8_t>& indices,
                 const RemapRequest& request, Remapped& out) {
    if (!request.pad || picture.width % 2 == 0) {
        out.bmp = fourBitBmp(picture.width, picture.height, palette, indices);
        out.pelgenLimit = pelgenLimit(picture.width, picture.height, request.buildStep);
        return;
    }
    const std::uint32_t width = picture.width + 1;
    // The added column takes the transparent entry where there is one, so it does not show, and
    // entry 0 otherwise. A picture 5 pixels wide grows to 6, with this value at the end of each
    // row.
    const auto fill = static_cast<std::uint8_t>(request.transparent >= 0 ? request.transparent : 0);
    std::vector<std::uint8_t> padded;
    padded.reserve(std::size_t{width} * picture.height);
    for (std::uint32_t r = 0; r < picture.height; ++r) {
        const auto row = indices.begin() + static_cast<std::ptrdiff_t>(std::size_t{r} * picture.width);
        padded.insert(padded.end(), row, row + picture.width);
        padded.push_back(fill);
    }
    out.bmp = fourBitBmp(width, picture.height, palette, padded);
    // The limit is judged on the padded width; the picture's own width is odd here and would be
    // reported as such.
    out.pelgenLimit = pelgenLimit(width, picture.height, request.buildStep);
}

namespace {

// A figure as the texts give it: "23.2" with one decimal, "120" with none.
std::string figure(double value, int decimals) {
    // snprintf cuts a text that does not fit rather than writing past the buffer, and `decimals`
    // fills the * in the format.
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// What --nearest changed: "12 pixels changed colour; the largest change is
// #1E3C1E -> #000000 (CIEDE2000 difference 23.2)".
std::string changeSummary(std::uint64_t changed, const RGBColor& from, const RGBColor& to, double difference) {
    return pixels(changed) + " changed colour; the largest change is " + hexColor(from) + " -> " + hexColor(to) +
           " (CIEDE2000 difference " + figure(difference, 1) + ")";
}

// The one line for colours that moved far, or "" when none did, in the
// form of the build log's warnings:
//   hill.png: warning: NEAREST made #1E3C1E (40 pixels) #000000, a CIEDE2000
//   difference of 23.2; 2 more colours moved far (9 pixels)
//   photo.png: warning: DITHER drew the 8 by 8 block at x 16, y 8 (64 pixels),
//   #EE9C3E on average, as #AA9B97 on average, a CIEDE2000 difference of 23.6
// The hue is named when it, not the difference alone, made the move far.
std::string farWarning(const std::string& pictureName, const FarMoves& far, MatchMode mode, bool buildStep) {
    // Leaving here also protects the subtraction further down, where moves - 1 would wrap round
    // for 0.
    if (far.moves == 0) return "";
    const Phrases phrases = phrasesFor(buildStep);
    const ColourMove& worst = far.farthest;
    // Dither and ordered mappings mix entries, so a single pixel's change says little; their moves
    // are block averages with a position, while those of Nearest are whole colours without one.
    const bool blocks = mode != MatchMode::Nearest;
    std::string text = pictureName + ": warning: ";
    if (blocks) {
        const std::string side = std::to_string(kBlockSize);
        text += std::string(mode == MatchMode::Ordered ? phrases.ordered : phrases.dither) + " drew the " + side +
                " by " + side + " block at x " + std::to_string(worst.x) + ", y " + std::to_string(worst.y) + " (" +
                pixels(worst.pixels) + "), " + hexColor(worst.from) + " on average, as " + hexColor(worst.to) +
                " on average";
    } else {
        text += std::string(phrases.nearest) + " made " + hexColor(worst.from) + " (" + pixels(worst.pixels) + ") " +
                hexColor(worst.to);
    }
    text += ", a CIEDE2000 difference of " + figure(worst.difference, 1);
    // A move no larger than kFarDifference can be here only because of its hue, so the angle is
    // added to explain why a modest difference is being warned about.
    if (worst.difference <= kFarDifference) text += " across " + figure(worst.hue, 0) + " degrees of hue";
    // The totals include the move already described, so it is taken off both. Three moves over 49
    // pixels, the farthest with 40, end in "2 more colours moved far (9 pixels)".
    const std::uint64_t more = far.moves - 1;
    if (more != 0) {
        text += "; " + std::to_string(more) + " more " +
                (blocks ? (more == 1 ? "block" : "blocks") : (more == 1 ? "colour" : "colours")) + " moved far (" +
                pixels(far.pixels - worst.pixels) + ")";
    }
    return text;
}

// Every colour of a truecolour picture onto its nearest candidate, in one
// pass: each colour is matched once, the first time it turns up, and
// remembered in a table of every 24-bit colour (one byte each: 0 for not
// yet seen, else the entry + 1, with kFar when the colour moved far). The
// table's pages are the system's zero pages until a colour in them turns
// up, so a small picture touches little of it, and nothing is allocated
// per colour. Returns the change line, or "" when no pixel changed; the
// far moves go into *far.
std::string nearestColours(const Picture& picture, const PaletteMatcher& matcher, const std::uint8_t* entryOf,
                           std::vector<std::uint8_t>& indices, FarMoves* far) {
    constexpr std::size_t kColours = std::size_t{1} << 24;
    // The top bit is free because the value below it is an entry + 1, at most 16. Entry 5 that
    // moved far is stored as 6 | 0x80 = 0x86; masking the bit off and subtracting 1 gives 5 again.
    constexpr std::uint8_t kFar = 0x80;
    const std::unique_ptr<std::uint8_t, void (*)(void*)> seen(static_cast<std::uint8_t*>(std::calloc(kColours, 1)),
                                                                std::free);
    // calloc reports failure with a null pointer, so it is turned into the exception that the
    // vectors in this code throw when memory runs out.
    if (!seen) throw std::bad_alloc();
    std::uint8_t* const known = seen.get();
    std::uint64_t changed = 0;
    // Below any real difference, so the first colour that changes is recorded even if its
    // difference comes out as 0.
    double largest = -1;
    RGBColor largestFrom{}, largestTo{};
    FarColourTally tally;
    // A picture's next new colour is most often near its last.
    std::uint8_t last = PaletteMatcher::kNoHint;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // A transparent pixel's colour is not seen, so it must not be matched, counted or warned
        // about. Its index stays as it was until remapPicture writes the transparent entry.
        if (transparentAt(picture, i)) continue;
        const RGBColor& c = picture.colors[i];
        std::uint8_t& slot = known[keyOf(c)];
        if (slot == 0) {
            double difference = 0.0;
            const LabColour lab = cielabOf(c);
            // `last` is a hint that gives the search a starting point, while kEveryEntry leaves
            // all the candidates open to it. The difference comes back with the match, so it need
            // not be worked out again for the summary.
            const std::uint8_t j = matcher.nearest(lab, kEveryEntry, last, &difference);
            last = j;
            slot = static_cast<std::uint8_t>(j + 1);
            if (matcher.colour(j) != c) {
                if (difference > largest) {
                    largest = difference;
                    largestFrom = c;
                    largestTo = matcher.colour(j);
                }
                const LabPoint& to = matcher.lab(j);
                // judge runs once for a colour, with the Lab values already at hand, and its
                // verdict is kept in the slot. Later pixels of that colour can then be tallied
                // below without judging it again.
                if (tally.judge(c, lab, matcher.colour(j), LabColour{to.L, to.a, to.b}, difference)) slot |= kFar;
            }
        }
        const std::uint8_t j = static_cast<std::uint8_t>((slot & ~kFar) - 1);
        // This counts pixels, not colours: a colour that changed and covers 40 pixels adds 40.
        changed += matcher.colour(j) != c ? 1u : 0u;
        tally.pixel(c, (slot & kFar) != 0);
        // The matcher numbers the candidates, which leave out the transparent entry; entryOf leads
        // back to the palette. With entry 0 kept for transparency, candidate 0 is palette entry 1.
        indices[i] = entryOf[j];
    }
    *far = tally.moves();
    return changed == 0 ? "" : changeSummary(changed, largestFrom, largestTo, largest);
}

}  // namespace

bool transparencyPlaced(const std::string& pictureName, const Picture& picture, const RemapRequest& request,
                        std::string& why) {
    // A negative request.transparent means that no entry was named. That is fine as long as no
    // pixel is transparent; the mappings rely on this check before they cast the value to a byte,
    // where -1 would become 255.
    if (request.transparent >= 0) return true;
    const std::uint64_t clear = transparentPixels(picture);
    if (clear == 0) return true;
    why = pictureName + " has " + std::to_string(clear) + (clear == 1 ? " transparent pixel" : " transparent pixels") +
          "; " + phrasesFor(request.buildStep).transparent + " <index> says which palette entry they become";
    return false;
}

// Accepts what can follow a prefix such as PLX_raw_ in a C name, which is why a leading digit is
// allowed. An empty root is refused.
bool validRoot(const std::string& root) {
    if (root.empty()) return false;
    for (const char c : root) {
        // The cast matters: isalnum is undefined for a negative value other than EOF, which a
        // plain char beyond ASCII can be.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

bool readTransparentIndex(const std::string& value, int& index, std::string& why) {
    // The order of the tests keeps stoi from throwing: by the time it runs, the text is one or two
    // digits. "07" is read as 7, "16" is refused, and `index` is left alone on failure.
    if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(value) > 15) {
        why = "--transparent takes a palette index from 0 to 15";
        return false;
    }
    index = std::stoi(value);
    return true;
}

std::string showPicture(const Picture& picture, bool swatches) {
    std::string text;
    if (picture.indexed) {
        const std::vector<std::uint64_t> uses = indexUses(picture);
        for (std::size_t i = 0; i < picture.table.size(); ++i) {
            // In an indexed picture alpha belongs to the table entries, and the list may be
            // shorter than the table; entries past its end count as opaque.
            const bool clear = i < picture.alpha.size() && picture.alpha[i] < kOpaqueFrom;
            text += padded(i) + "  " + (swatches ? swatch(picture.table[i]) : "") + hexColor(picture.table[i]) +
                    (clear ? " (transparent)" : "") + "  " + pixels(uses[i]) + "\n";
        }
        // Table entries are listed even with 0 pixels, but indices beyond the table only when a
        // pixel uses them, or the list would run on to 255 for every picture.
        for (std::size_t i = picture.table.size(); i < uses.size(); ++i) {
            if (uses[i] != 0) text += padded(i) + "  beyond the colour table  " + pixels(uses[i]) + "\n";
        }
        return text;
    }
    std::uint64_t clear = 0;
    std::vector<ColorUse> uses = colorUses(picture, true, &clear);
    // Most used first; the order they appear in breaks ties.
    std::stable_sort(uses.begin(), uses.end(),
                     [](const ColorUse& a, const ColorUse& b) { return a.pixels > b.pixels; });
    constexpr std::size_t kListed = 64;
    for (std::size_t i = 0; i < uses.size() && i < kListed; ++i) {
        text += (swatches ? swatch(uses[i].color) : "") + hexColor(uses[i].color) + "  " + pixels(uses[i].pixels) + "\n";
    }
    if (uses.size() > kListed) {
        std::uint64_t rest = 0;
        // Sorting by use puts the small colours last, so the cut hides the least. The rest are
        // summed, so the figures still add up to the whole picture: 70 colours give 64 lines and
        // "and 6 more colours".
        for (std::size_t i = kListed; i < uses.size(); ++i) rest += uses[i].pixels;
        text += "and " + std::to_string(uses.size() - kListed) + " more colours  " + pixels(rest) + "\n";
    }
    if (clear != 0) text += "transparent  " + pixels(clear) + "\n";
    // The total is given when the opaque colours are more than a 4-bit palette can hold, so 16
    // colours get no such line and 17 do.
    if (uses.size() > kMaxColors) text += std::to_string(uses.size()) + " colours in all\n";
    return text;
}

// Returns one line for each mismatch, or an empty text when the picture fits the palette. A
// truecolour picture needs its opaque colours to be somewhere in the palette; an indexed one needs
// each used index to mean the same colour in both tables.
std::string checkPicture(const std::string& pictureName, const Picture& picture, const std::string& paletteName,
                         const Palette& palette) {
    std::string text;
    if (!picture.indexed) {
        // A photograph may lack millions: the first ones are named, the rest counted.
        constexpr std::size_t kListed = 64;
        std::size_t listed = 0;
        std::uint64_t restColours = 0, restPixels = 0;
        for (const ColorUse& use : colorUses(picture)) {
            // The search stops at palette.count, because the array has room for more entries than
            // the palette holds and the spare ones must not count as a match.
            const RGBColor* end = palette.colors + palette.count;
            if (std::find(palette.colors, end, use.color) != end) continue;
            if (listed == kListed) {
                ++restColours;
                restPixels += use.pixels;
                continue;
            }
            ++listed;
            text += pictureName + ": " + hexColor(use.color) + " is not in " + paletteName + " (" + pixels(use.pixels) +
                    ")\n";
        }
        if (restColours != 0) {
            text += pictureName + ": and " + std::to_string(restColours) + " more colours are not in " + paletteName +
                    " (" + pixels(restPixels) + ")\n";
        }
        return text;
    }
    // The two range tests come first so that neither table is read past its end. Transparency is
    // not looked at, so an index used by transparent pixels has to agree as well.
    const auto differs = [&](std::size_t i) {
        return i >= picture.table.size() || i >= palette.count || picture.table[i] != palette.colors[i];
    };
    const std::vector<std::uint8_t> used = indicesInOrder(picture);
    // The usual good case ends here, before the pass that counts the pixels of each index.
    if (std::none_of(used.begin(), used.end(), differs)) return text;
    const std::vector<std::uint64_t> uses = indexUses(picture);
    // Whether remap would mend it: every used colour is somewhere in the
    // palette, only at another index.
    bool allInPalette = true;
    for (std::size_t i = 0; i < uses.size(); ++i) {
        if (uses[i] == 0) continue;
        const RGBColor* end = palette.colors + palette.count;
        // Once false it stays false, and an index beyond the table makes it false, as it has no
        // colour to look for. If a picture has red at 3 and the palette has it at 5, this stays
        // true and the hint about remap follows the mismatch.
        allInPalette = allInPalette && i < picture.table.size() &&
                       std::find(palette.colors, end, picture.table[i]) != end;
        if (!differs(i)) continue;
        const std::string head = pictureName + ": index " + std::to_string(i);
        if (i >= picture.table.size()) {
            text += head + " is used by " + pixels(uses[i]) + " but lies beyond the picture's " +
                    std::to_string(picture.table.size()) + " colours\n";
        } else if (i >= palette.count) {
            text += head + " is " + hexColor(picture.table[i]) + " in the picture, and " + paletteName + " has only " +
                    std::to_string(palette.count) + " colours (" + pixels(uses[i]) + ")\n";
        } else {
            text += head + " is " + hexColor(picture.table[i]) + " in the picture but " + hexColor(palette.colors[i]) +
                    " in " + paletteName + " (" + pixels(uses[i]) + ")\n";
        }
    }
    if (!text.empty() && allInPalette) {
        text += pictureName + ": every colour it uses is in " + paletteName +
                ", at other indices; remap (REMAP in pelgen_add_bitmap) gives it the palette's indices\n";
    }
    return text;
}

// Clears `out`, then checks the indices and the transparency, maps the opaque pixels by mode,
// writes the transparent ones and hands over to finishRemap. Whatever refuses the picture does so
// before a BMP exists, so `out` holds none on failure.
bool remapPicture(const std::string& pictureName, const Picture& picture, const std::string& paletteName,
                  const Palette& palette, const RemapRequest& request, Remapped& out, std::string& why) {
    out = Remapped{};
    if (!indicesInTable(pictureName, picture, why) || !transparencyPlaced(pictureName, picture, request, why)) {
        return false;
    }
    // The entries an opaque pixel may take: all but the one that stands for
    // transparency on the target.
    Palette candidates{};
    // Maps a candidate's number to its palette entry. With four entries and entry 2 transparent,
    // the candidates 0, 1 and 2 stand for entries 0, 1 and 3.
    std::uint8_t entryOf[kMaxColors] = {};
    for (std::uint32_t i = 0; i < palette.count; ++i) {
        // Compared as int, so that -1 for "no transparent entry" matches none of them.
        if (static_cast<int>(i) == request.transparent) continue;
        entryOf[candidates.count] = static_cast<std::uint8_t>(i);
        candidates.colors[candidates.count++] = palette.colors[i];
    }
    // Matching needs at least one candidate. A palette whose single entry is the transparent one
    // ends here, even if the picture has no opaque pixel.
    if (candidates.count == 0) {
        why = paletteName + " has no colour for the opaque pixels of " + pictureName + " besides entry " +
              std::to_string(request.transparent) + ", which --transparent keeps for the transparent ones";
        return false;
    }

    const std::size_t count = pixelCount(picture);
    std::vector<std::uint8_t> indices(count, 0);
    const PaletteMatcher matcher(candidates);
    if (request.mode == MatchMode::Dither || request.mode == MatchMode::Ordered) {
        std::vector<RGBColor> colors(count);
        std::vector<bool> skip(count, false);
        for (std::size_t i = 0; i < count; ++i) {
            colors[i] = colorAt(picture, i);
            skip[i] = transparentAt(picture, i);
        }
        const std::vector<std::uint8_t> mapped =
            request.mode == MatchMode::Dither ? ditherToPalette(picture.width, picture.height, colors, skip, candidates)
                                              : orderedToPalette(picture.width, picture.height, colors, skip, candidates);
        // From here on the indices are palette entries, as blockMoves below expects: it is given
        // the full palette, not the candidates. What transparent pixels hold at this point is
        // replaced near the end.
        for (std::size_t i = 0; i < count; ++i) indices[i] = entryOf[mapped[i]];
        // Without transparent pixels, no pixel need be looked up in `skip`.
        const std::vector<bool> none;
        out.warning = farWarning(pictureName,
                                 blockMoves(picture.width, picture.height, colors, picture.alpha.empty() ? none : skip,
                                            indices, palette),
                                 request.mode, request.buildStep);
    } else if (request.mode == MatchMode::Nearest && !picture.indexed) {
        // Each colour is matched once, in one pass over the pixels.
        FarMoves far;
        const std::string change = nearestColours(picture, matcher, entryOf, indices, &far);
        out.summary = pictureName + ": " + (change.empty() ? "every colour is in " + paletteName + "; no pixel changed" : change);
        out.warning = farWarning(pictureName, far, request.mode, request.buildStep);
    } else {
        // Pixels are counted only for the texts, when some colour is not in
        // the palette.
        const auto entryIn = [&](const RGBColor& color) {
            // candidates.count stands for "not found". If the palette holds a colour twice, the
            // lower entry wins.
            std::uint32_t j = 0;
            while (j < candidates.count && candidates.colors[j] != color) ++j;
            return j;
        };
        // The first pass leaves the counts at 0, which is enough when every colour is in the
        // palette, since no text quotes a count then. Only a missing colour makes the counted pass
        // worth its time.
        std::vector<ColorUse> uses = colorUses(picture, false);
        if (std::any_of(uses.begin(), uses.end(), [&](const ColorUse& use) { return entryIn(use.color) == candidates.count; })) {
            uses = colorUses(picture);
        }
        std::unordered_map<std::uint32_t, std::uint8_t> entryFor;
        std::string missing;
        constexpr std::size_t kNamed = 16;  // in the one line of the refusal; the rest counted
        std::size_t named = 0;
        std::uint64_t restColours = 0, restPixels = 0;
        std::uint64_t changed = 0;
        double largest = -1;
        RGBColor largestFrom{}, largestTo{};
        for (const ColorUse& use : uses) {
            std::uint32_t j = entryIn(use.color);
            if (j == candidates.count) {
                if (request.mode == MatchMode::Exact) {
                    // `named` goes on counting after the limit, so it ends as the number of all
                    // missing colours. With 20 of them, 16 are spelled out, restColours is 4 and
                    // `named` is 20.
                    if (named++ < kNamed) {
                        missing += (missing.empty() ? "" : ", ") + hexColor(use.color) + " (" + pixels(use.pixels) + ")";
                    } else {
                        ++restColours;
                        restPixels += use.pixels;
                    }
                    // Exact goes on to the next colour instead of stopping at the first, so that
                    // one refusal can list everything that is missing.
                    continue;
                }
                const LabColour wanted = cielabOf(use.color);
                j = matcher.nearest(wanted);
                changed += use.pixels;
                const double distance = matcher.difference(wanted, j);
                if (distance > largest) {
                    largest = distance;
                    largestFrom = use.color;
                    largestTo = candidates.colors[j];
                }
            }
            entryFor[keyOf(use.color)] = entryOf[j];
        }
        if (!missing.empty()) {
            if (restColours != 0) {
                missing += ", and " + std::to_string(restColours) + " more (" + pixels(restPixels) + ")";
            }
            // A colour the palette holds only at the entry kept for
            // transparency is not missing from the file: say where it is,
            // and what to do about it.
            std::string keptLine;
            std::size_t keptMissing = 0;
            // The transparent index may lie beyond the palette's last colour; then there is no
            // kept colour to compare with.
            if (request.transparent >= 0 && static_cast<std::uint32_t>(request.transparent) < palette.count) {
                const RGBColor& kept = palette.colors[request.transparent];
                for (const ColorUse& use : uses) {
                    // The colours in `uses` are distinct, so this holds for one of them at most.
                    // The second test matters when the palette has the same colour at another
                    // entry too: then it is not missing.
                    if (use.color == kept && entryIn(use.color) == candidates.count) {
                        const std::string index = std::to_string(request.transparent);
                        const std::string option = phrasesFor(request.buildStep).transparent;
                        keptMissing = 1;
                        keptLine = hexColor(kept) + " (" + pixels(use.pixels) + ") is " + paletteName + "'s entry " +
                                   index + ", which " + option + " " + index +
                                   " keeps for the transparent pixels; give " + option +
                                   " an entry whose colour the picture does not use";
                    }
                }
            }
            // True when the one missing colour is the kept one (1 == 1), where saying that the
            // palette lacks it would mislead. With other colours missing as well, the general
            // message is used and the kept line is added to it.
            if (keptMissing == named && restColours == 0) {
                why = pictureName + ": " + keptLine + "; nothing was written";
                return false;
            }
            why = pictureName + ": " + paletteName + " lacks colours that the picture uses: " + missing +
                  "; nothing was written\n" + phrasesFor(request.buildStep).mappingOptions +
                  " maps them to the palette's nearest colours";
            if (!keptLine.empty()) why += "\n" + keptLine;
            return false;
        }
        if (picture.indexed) {
            // Through the colour of each index; the transparent pixels take
            // theirs below.
            std::uint8_t entryOfIndex[256] = {};
            // An index whose colour no opaque pixel shows may find nothing and keep 0. That does
            // no harm, since just transparent pixels can use it, and those are overwritten below.
            for (std::size_t index = 0; index < picture.table.size() && index < 256; ++index) {
                const auto found = entryFor.find(keyOf(picture.table[index]));
                if (found != entryFor.end()) entryOfIndex[index] = found->second;
            }
            const std::uint8_t* const from = picture.indices.data();
            std::uint8_t* const to = indices.data();
#pragma GCC unroll 8
            // Free of a transparency test, which keeps the loop simple enough to unroll. The 256
            // slots cover any byte that can be read.
            for (std::size_t i = 0; i < count; ++i) to[i] = entryOfIndex[from[i]];
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                // A transparent pixel's colour may have no entry in the map, and operator[] would
                // quietly add one, so such pixels are passed over here.
                if (!transparentAt(picture, i)) indices[i] = entryFor[keyOf(picture.colors[i])];
            }
        }
        if (request.mode == MatchMode::Nearest) {
            out.summary = changed == 0 ? pictureName + ": every colour is in " + paletteName + "; no pixel changed"
                                       : pictureName + ": " + changeSummary(changed, largestFrom, largestTo, largest);
            // Truecolour pictures took the one-pass branch above, so Nearest means an indexed
            // picture here. If no pixel changed there is no move to judge, and building the two
            // arrays is spared.
            if (changed != 0) {
                std::vector<RGBColor> colours(count);
                std::vector<bool> skip(count);
                for (std::size_t i = 0; i < count; ++i) {
                    colours[i] = colorAt(picture, i);
                    skip[i] = transparentAt(picture, i);
                }
                out.warning = farWarning(pictureName, colourMoves(colours, skip, indices, palette), request.mode,
                                         request.buildStep);
            }
        }
    }
    if (!picture.alpha.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            // This comes after all the mapping branches, so it has the last word on transparent
            // pixels. transparencyPlaced has made sure that the index is not negative if there are
            // any.
            if (transparentAt(picture, i)) indices[i] = static_cast<std::uint8_t>(request.transparent);
        }
    }
    finishRemap(picture, palette, indices, request, out);
    return true;
}

// Gives the picture a palette of its own colours without changing any of them, or refuses it when
// they do not fit. Transparent pixels need a `transparent` of 0 or more, which remapToOwn checks
// beforehand. On failure `palette` and `indices` may already have been altered.
bool ownPalette(const std::string& pictureName, const Picture& picture, int transparent, Palette& palette,
                std::vector<std::uint8_t>& indices, std::string& why, bool buildStep) {
    palette = Palette{};
    if (!indicesInTable(pictureName, picture, why)) return false;
    const std::size_t count = pixelCount(picture);
    indices.assign(count, 0);
    // A small table is taken over whole, with its unused colours, so the artist's numbering
    // survives. A larger one has to be cut down to the indices that opaque pixels use.
    if (picture.indexed && picture.table.size() <= kMaxColors) {
        // The artist's table and indices, exactly.
        palette.count = static_cast<std::uint32_t>(picture.table.size());
        std::copy(picture.table.begin(), picture.table.end(), palette.colors);
        for (std::size_t i = 0; i < count; ++i) {
            indices[i] = transparentAt(picture, i) ? static_cast<std::uint8_t>(transparent) : picture.indices[i];
        }
    } else {
        // New indices, in index order for a large table and in the order
        // colours first appear otherwise, skipping the transparent entry.
        std::vector<int> slotOf(picture.indexed ? 256 : 0, -1);
        std::unordered_map<std::uint32_t, std::uint8_t> slotFor;
        std::vector<RGBColor> colors;
        // Naming a transparent entry takes one place from the opaque colours, whether or not the
        // picture has transparent pixels.
        const std::uint32_t room = transparent >= 0 ? kMaxColors - 1 : kMaxColors;
        auto nextSlot = [&]() {
            std::uint32_t slot = static_cast<std::uint32_t>(colors.size());
            // The slot follows from how many colours are stored, so nextSlot has to be called
            // before the push_back. With entry 2 transparent, the colours 0, 1, 2 and 3 go to
            // slots 0, 1, 3 and 4.
            if (transparent >= 0 && slot >= static_cast<std::uint32_t>(transparent)) ++slot;
            return static_cast<std::uint8_t>(slot);
        };
        if (picture.indexed) {
            const std::vector<std::uint64_t> uses = indexUses(picture);
            // An index that only transparent pixels use needs no slot, so the use is noted pixel
            // by pixel for the opaque ones alone.
            std::vector<bool> opaqueUse(256, false);
            for (std::size_t i = 0; i < count; ++i) {
                if (!transparentAt(picture, i)) opaqueUse[picture.indices[i]] = true;
            }
            for (std::size_t index = 0; index < 256; ++index) {
                if (!opaqueUse[index]) continue;
                if (colors.size() < room) slotOf[index] = nextSlot();
                // Colours are stored even when no slot is left, because the refusal below gives
                // their full number. Each used index adds its own, so two indices with the same
                // colour take two slots.
                colors.push_back(picture.table[index]);
            }
        } else {
            for (const ColorUse& use : colorUses(picture)) {
                if (colors.size() < room) slotFor[keyOf(use.color)] = nextSlot();
                colors.push_back(use.color);
            }
        }
        if (colors.size() > room) {
            why = pictureName + " has " + std::to_string(colors.size()) + " colours" +
                  (transparent >= 0 ? " besides its transparent pixels; with " + std::string(phrasesFor(buildStep).transparent) +
                                          " a 4-bit picture holds 15"
                                    : std::string("; a 4-bit picture holds 16")) +
                  ": " + phrasesFor(buildStep).namePalette;
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (transparentAt(picture, i)) {
                indices[i] = static_cast<std::uint8_t>(transparent);
            } else if (picture.indexed) {
                indices[i] = static_cast<std::uint8_t>(slotOf[picture.indices[i]]);
            } else {
                indices[i] = slotFor[keyOf(picture.colors[i])];
            }
        }
        for (std::size_t c = 0; c < colors.size(); ++c) {
            std::uint32_t slot = static_cast<std::uint32_t>(c);
            // The same step over the transparent entry as in nextSlot; the two must stay alike, or
            // the pixels would point at other colours than they were given.
            if (transparent >= 0 && slot >= static_cast<std::uint32_t>(transparent)) ++slot;
            palette.colors[slot] = colors[c];
            palette.count = std::max(palette.count, slot + 1);
        }
    }
    // The count must reach past the transparent entry, even when the colours end before it: three
    // colours with entry 9 transparent give a count of 10.
    if (transparent >= 0) palette.count = std::max(palette.count, static_cast<std::uint32_t>(transparent) + 1);
    // Nothing opaque and no transparent entry would leave the palette empty, so it keeps at least
    // one entry.
    if (palette.count == 0) palette.count = 1;
    return true;
}

// Trusts the picture's numbers and ignores its colours: index 5 stays 5 whatever colour the
// palette has there. So it checks that the palette has such an entry, not that the colours agree.
bool keepIndices(const std::string& pictureName, const Picture& picture, const Palette& palette,
                 const RemapRequest& request, Remapped& out, std::string& why) {
    out = Remapped{};
    if (!picture.indexed || !indicesInTable(pictureName, picture, why) ||
        !transparencyPlaced(pictureName, picture, request, why)) {
        // The other two checks have written their own reason, so `why` is set here just for the
        // case that stopped before either ran.
        if (!picture.indexed) why = pictureName + " has no colour indices to keep";
        return false;
    }
    std::vector<std::uint8_t> indices(pixelCount(picture));
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (transparentAt(picture, i)) {
            indices[i] = static_cast<std::uint8_t>(request.transparent);
        } else if (picture.indices[i] >= palette.count) {
            // Tested for opaque pixels alone, since a transparent one takes the requested entry
            // whatever its own index is. The first such pixel ends the work.
            why = pictureName + ": index " + std::to_string(picture.indices[i]) + " lies beyond the palette's " +
                  std::to_string(palette.count) + " colours; nothing was written";
            return false;
        } else {
            indices[i] = picture.indices[i];
        }
    }
    finishRemap(picture, palette, indices, request, out);
    return true;
}

// Maps a picture onto the palette made for it. The Dither path makes none of the checks that
// remapPicture starts with, so it relies on its caller for them; remapToOwn has run both
// transparencyPlaced and indicesInTable.
bool remapToMade(const std::string& pictureName, const Picture& picture, const Palette& made,
                 const RemapRequest& request, Remapped& out, std::string& why) {
    out = Remapped{};
    if (request.mode != MatchMode::Dither) {
        // "its own palette" stands where a palette file's name would be in the messages, as this
        // palette has no file.
        return remapPicture(pictureName, picture, "its own palette", made, request, out, why);
    }
    // Dithered onto the entries opaque pixels may take, then refined
    // against the view from a distance, which a palette made for the
    // picture is chosen for.
    Palette candidates{};
    std::uint8_t entryOf[kMaxColors] = {};
    for (std::uint32_t i = 0; i < made.count; ++i) {
        if (static_cast<int>(i) == request.transparent) continue;
        entryOf[candidates.count] = static_cast<std::uint8_t>(i);
        candidates.colors[candidates.count++] = made.colors[i];
    }
    const std::size_t count = pixelCount(picture);
    std::vector<RGBColor> colors(count);
    std::vector<bool> skip(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        colors[i] = colorAt(picture, i);
        skip[i] = transparentAt(picture, i);
    }
    std::vector<std::uint8_t> indices = ditherToPalette(picture.width, picture.height, colors, skip, candidates);
    // Works on the dithered result in place and in candidate numbers, so it must run after
    // ditherToPalette and before the loop below turns the numbers into palette entries.
    refineDither(picture.width, picture.height, colors, skip, candidates, indices);
    for (std::size_t i = 0; i < count; ++i) {
        // The transparent pixels are settled in the same step, so `indices` is final before the
        // moves are judged and the BMP is packed.
        indices[i] = skip[i] ? static_cast<std::uint8_t>(request.transparent) : entryOf[indices[i]];
    }
    const std::vector<bool> none;
    out.warning = farWarning(pictureName,
                             blockMoves(picture.width, picture.height, colors,
                                        picture.alpha.empty() ? none : skip, indices, made),
                             request.mode, request.buildStep);
    finishRemap(picture, made, indices, request, out);
    return true;
}

// Chooses between keeping the picture's colours exactly and making a palette for it. Exact leads
// to ownPalette whatever the number of colours, which refuses a picture with too many; the other
// modes accept a loss.
bool remapToOwn(const std::string& pictureName, const Picture& picture, const RemapRequest& request, Remapped& out,
                std::string& why) {
    out = Remapped{};
    if (!transparencyPlaced(pictureName, picture, request, why)) return false;
    if (request.mode != MatchMode::Exact) {
        // More colours than the entries: the picture gets the palette made
        // for it, as make would make it, and is mapped onto that.
        if (!indicesInTable(pictureName, picture, why)) return false;
        ColourCounts counts;
        counts.add(picture);
        const std::size_t room = request.transparent >= 0 ? kMaxColors - 1 : kMaxColors;
        // With a transparent entry, 15 colours still fit and are kept exactly, while 16 lead to a
        // made palette; without one, the change comes between 16 and 17.
        if (counts.colours().size() > room) {
            MakeRequest make;
            make.transparent = request.transparent;
            // The palette is made for the way it will be used, so this choice has to follow the
            // mode that remapToMade applies. Exact cannot reach it, which leaves Dither as the
            // last case.
            make.madeFor = request.mode == MatchMode::Nearest  ? MadeFor::Nearest
                           : request.mode == MatchMode::Ordered ? MadeFor::Ordered
                                                                : MadeFor::Dither;
            return remapToMade(pictureName, picture, makePalette(counts, make).palette, request, out, why);
        }
    }
    Palette palette{};
    std::vector<std::uint8_t> indices;
    if (!ownPalette(pictureName, picture, request.transparent, palette, indices, why, request.buildStep)) return false;
    // The colours are the picture's own here, so nothing has moved and `out` goes without a
    // summary or a warning.
    finishRemap(picture, palette, indices, request, out);
    return true;
}
