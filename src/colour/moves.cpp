// SPDX-License-Identifier: MIT
#include "colour/moves.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "colour/difference.h"
#include "colour/srgb.h"

namespace {

// A far move, counted; the farthest kept (the first of equals, so that the
// answer depends on nothing but the picture).
void note(FarMoves& far, const ColourMove& move) {
    // The count, not the stored difference, tells whether there is a farthest yet, so the first
    // move is taken whatever its difference.
    if (far.moves == 0 || move.difference > far.farthest.difference) far.farthest = move;
    ++far.moves;
    // A block comes with its pixels already counted; a colour from judge comes with 0, and its
    // pixels are added later.
    far.pixels += move.pixels;
}

RGBColor colourOf(const Light& light) { return RGBColor{codeOf(light.r), codeOf(light.g), codeOf(light.b)}; }

// The hue difference of a far move that the difference alone would not have
// made far, for the texts; 0 for any other.
double namedHue(const LabColour& from, const LabColour& to, double difference) {
    // Both callers come here only after movedFar has said yes, so a difference within
    // kFarDifference means that the hue made the move far.
    return difference <= kFarDifference ? farHueDifference(from, to) : 0.0;
}

}  // namespace

// A difference past kFarDifference is far by itself and one up to kHueFloor never is; in between,
// the move is far only if both colours have enough chroma and their hues lie more than 90 degrees
// apart.
bool movedFar(const LabColour& from, const LabColour& to, double difference) {
    if (difference > kFarDifference) return true;
    if (difference <= kHueFloor) return false;
    const double chroma2 = kHueChroma * kHueChroma;
    // Chroma is compared squared, which spares the roots, and the sign of the dot product of (a,
    // b) stands for the angle. With enough chroma, (40, 0) to (-10, 30) gives -400 and is far;
    // (40, 0) to (0, 40) gives 0, exactly 90 degrees, and is not.
    return from.a * from.a + from.b * from.b >= chroma2 && to.a * to.a + to.b * to.b >= chroma2 &&
           from.a * to.a + from.b * to.b < 0.0;
}

double farHueDifference(const LabColour& first, const LabColour& second) {
    const double chroma2 = kHueChroma * kHueChroma;
    // Near the grey axis a hue angle swings on tiny changes of a and b, so a colour with too
    // little chroma on either side gives 0.
    if (first.a * first.a + first.b * first.b < chroma2 || second.a * second.a + second.b * second.b < chroma2) {
        return 0.0;
    }
    return hueDifference(first, second);
}

// Each far verdict adds a move, so a colour must be judged once only; colourMoves sees to that
// with its table of verdicts.
bool FarColourTally::judge(const RGBColor& from, const LabColour& fromLab, const RGBColor& to, const LabColour& toLab,
                           double difference) {
    if (!movedFar(fromLab, toLab, difference)) return false;
    // Its pixels are counted as they come, this first one among them.
    note(moves_, ColourMove{from, to, 0, 0, 0, difference, namedHue(fromLab, toLab, difference)});
    return true;
}

// A colour is judged at its first counted pixel, against that pixel's entry, and the verdict then
// holds for all its later pixels, whatever their index. Sizes that disagree give an empty result.
FarMoves colourMoves(const std::vector<RGBColor>& colours, const std::vector<bool>& skip,
                     const std::vector<std::uint8_t>& indices, const Palette& palette) {
    const std::size_t count = colours.size();
    if (indices.size() != count || (!skip.empty() && skip.size() != count)) return FarMoves{};
    // Each 24-bit colour's verdict: 0 for not yet judged, else kNear or
    // kFar. The table's pages are the system's zero pages until a colour in
    // them turns up.
    constexpr std::size_t kColours = std::size_t{1} << 24;
    constexpr std::uint8_t kNear = 1;
    constexpr std::uint8_t kFar = 2;
    const std::unique_ptr<std::uint8_t, void (*)(void*)> table(static_cast<std::uint8_t*>(std::calloc(kColours, 1)),
                                                                 std::free);
    if (!table) throw std::bad_alloc();
    std::uint8_t* const verdict = table.get();
    LabColour entryLab[kMaxColors];
    // All kMaxColors entries are converted, whatever the palette's count, so an index needs
    // checking against kMaxColors alone.
    for (std::uint32_t i = 0; i < kMaxColors; ++i) entryLab[i] = cielabOf(palette.colors[i]);
    FarColourTally tally;
    for (std::size_t i = 0; i < count; ++i) {
        if ((!skip.empty() && skip[i]) || indices[i] >= kMaxColors) continue;
        const RGBColor& c = colours[i];
        // The key is the colour's three bytes in a row: red 1, green 2, blue 3 gives 0x010203. It
        // is held by reference, so that the verdict set below lands in the table.
        std::uint8_t& known = verdict[std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue];
        if (known == 0) {
            const RGBColor& to = palette.colors[indices[i]];
            bool far = false;
            // A colour drawn exactly has not moved, and is marked near without a conversion to
            // Lab.
            if (c != to) {
                const LabColour lab = cielabOf(c);
                far = tally.judge(c, lab, to, entryLab[indices[i]], colourDifference(lab, entryLab[indices[i]]));
            }
            known = far ? kFar : kNear;
        }
        // This follows the verdict, so that a far colour's move is already in the tally when its
        // first pixel is counted.
        tally.pixel(c, known == kFar);
    }
    return tally.moves();
}

// Compares the mean linear light of each block before and after, so a dither is judged by what its
// pixels mix to: two pixels of light 0.5 drawn as one black and one white still average 0.5, and
// have not moved.
FarMoves blockMoves(std::uint32_t width, std::uint32_t height, const std::vector<RGBColor>& colours,
                    const std::vector<bool>& skip, const std::vector<std::uint8_t>& indices, const Palette& palette) {
    FarMoves far;
    // Widened before multiplying, so that the product does not wrap at 32 bits.
    const std::size_t count = std::size_t{width} * height;
    if (colours.size() != count || indices.size() != count || (!skip.empty() && skip.size() != count)) return far;
    const double* const light = lightTable();
    Light entryLight[kMaxColors];
    for (std::uint32_t i = 0; i < kMaxColors; ++i) entryLight[i] = lightOfColour(palette.colors[i]);
    // A row of blocks at a time, each pixel row added into its blocks'
    // sums, so that the picture is read in its own order.
    struct Sums {
        Light before;
        Light after;
        std::uint64_t pixels;
    };
    // Rounded up, so that a last, narrower block gets its own sums: blocks of 8 would cut a width
    // of 20 into 3 columns, the last 4 pixels wide.
    const std::uint32_t columns = (width + kBlockSize - 1) / kBlockSize;
    std::vector<Sums> sums(columns);
    const bool masked = !skip.empty();
    for (std::uint32_t top = 0; top < height; top += kBlockSize) {
        // The sums start from zero for each row of blocks.
        sums.assign(columns, Sums{});
        for (std::uint32_t y = top; y < height && y < top + kBlockSize; ++y) {
            const std::size_t row = std::size_t{y} * width;
            for (std::uint32_t column = 0; column < columns; ++column) {
                const std::size_t start = row + std::size_t{column} * kBlockSize;
                const std::size_t end = row + std::min<std::size_t>(std::size_t{column + 1} * kBlockSize, width);
                // Each pixel row's share is summed apart and then added to the block's.
                // Floating-point sums depend on their order, so another grouping could change the
                // last bits.
                Light before{0.0, 0.0, 0.0};
                Light after{0.0, 0.0, 0.0};
                std::uint64_t pixels = 0;
                for (std::size_t i = start; i < end; ++i) {
                    if ((masked && skip[i]) || indices[i] >= kMaxColors) continue;
                    const RGBColor& c = colours[i];
                    const Light& e = entryLight[indices[i]];
                    before.r += light[c.red];
                    before.g += light[c.green];
                    before.b += light[c.blue];
                    after.r += e.r;
                    after.g += e.g;
                    after.b += e.b;
                    ++pixels;
                }
                Sums& s = sums[column];
                s.before.r += before.r;
                s.before.g += before.g;
                s.before.b += before.b;
                s.after.r += after.r;
                s.after.g += after.g;
                s.after.b += after.b;
                s.pixels += pixels;
            }
        }
        for (std::uint32_t column = 0; column < columns; ++column) {
            const Sums& s = sums[column];
            // A block whose pixels were all passed over has no mean, and would divide by zero
            // below.
            if (s.pixels == 0) continue;
            const double n = static_cast<double>(s.pixels);
            const Light before{s.before.r / n, s.before.g / n, s.before.b / n};
            const Light after{s.after.r / n, s.after.g / n, s.after.b / n};
            if (before.r == after.r && before.g == after.g && before.b == after.b) continue;
            const LabColour from = cielabOf(before);
            const LabColour to = cielabOf(after);
            const double difference = colourDifference(from, to);
            if (!movedFar(from, to, difference)) continue;
            // The place is the block's top left corner in pixels. The colours are turned into
            // 8-bit codes only for the record; the difference comes from the unrounded means.
            note(far, ColourMove{colourOf(before), colourOf(after), s.pixels, column * kBlockSize, top, difference,
                                 namedHue(from, to, difference)});
        }
    }
    return far;
}
