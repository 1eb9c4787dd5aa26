// SPDX-License-Identifier: MIT
// libFuzzer target for the frames layer, in memory:
//   byte 0        a sheet's cell width (0 to 255)
//   byte 1        its cell height (0 to 255)
//   byte 2        the spacing between cells in the low four bits, the
//                 margin around them in the high four
//   byte 3        the count of cells (0: as many as are drawn)
//   then          a source: a GIF, an Aseprite file, a PNG or any BMP.
// The source goes through decodeFrames, and its first frame is cut as a
// sheet. Besides the sanitizers' own checks it traps when frames that were
// read break the layer's promises: at least one frame and at most
// kMaxFrames, every one of the same size (a GIF's not empty), pixel
// vectors of width times height (alpha empty or one a pixel, at most one
// an entry for an indexed frame), pixels within kMaxFramePixels,
// durations none or one a frame,
// tags within the frames and played within their own frames; when a
// refusal gives no reason; and when a cut sheet's frames are not each the
// cell's size with the cell's pixels, in order, as many as the count asks
// for, the last one drawn when no count was given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "frames/frames.h"

namespace {

bool sameSize(const Picture& p, std::uint32_t width, std::uint32_t height) {
    if (p.width != width || p.height != height) return false;
    const std::size_t pixels = pixelCount(p);
    if (p.indexed) return p.indices.size() == pixels && p.colors.empty() && p.alpha.size() <= 256;
    return p.colors.size() == pixels && p.indices.empty() && (p.alpha.empty() || p.alpha.size() == pixels);
}

void checkFrames(const Frames& frames) {
    const std::size_t count = frames.pictures.size();
    if (count == 0 || count > kMaxFrames) __builtin_trap();
    if (frames.format == nullptr || frames.format[0] == '\0') __builtin_trap();
    const Picture& first = frames.pictures[0];
    // A BMP may be of no pixels; a GIF's canvas of none is refused.
    if (std::strcmp(frames.format, "GIF") == 0 && pixelCount(first) == 0) __builtin_trap();
    if (std::uint64_t{first.width} * first.height > kMaxFramePixels / count) __builtin_trap();
    for (const Picture& p : frames.pictures) {
        if (!sameSize(p, first.width, first.height)) __builtin_trap();
    }
    if (!frames.durations.empty() && frames.durations.size() != count) __builtin_trap();
    for (const FrameTag& tag : frames.tags) {
        if (tag.from > tag.to || tag.to >= count) __builtin_trap();
        const std::vector<std::uint32_t> order = tagPlayOrder(tag);
        const std::size_t span = std::size_t{tag.to} - tag.from + 1;
        const bool pingPong = tag.direction == TagDirection::PingPong || tag.direction == TagDirection::PingPongReverse;
        if (order.size() != (pingPong && span > 1 ? 2 * span - 2 : span)) __builtin_trap();
        for (const std::uint32_t f : order) {
            if (f < tag.from || f > tag.to) __builtin_trap();
        }
    }
}

bool samePixel(const Picture& a, std::size_t i, const Picture& b, std::size_t j) {
    if (transparentAt(a, i) != transparentAt(b, j)) return false;
    if (a.indexed && a.indices[i] != b.indices[j]) return false;
    return transparentAt(a, i) || colorAt(a, i) == colorAt(b, j);
}

void checkCut(const Picture& sheet, const SheetCut& cut, const Frames& cells) {
    const std::size_t count = cells.pictures.size();
    if (count == 0 || count > kMaxFrames) __builtin_trap();
    if (cut.count != 0 && count != cut.count) __builtin_trap();
    if (!cells.durations.empty() || !cells.tags.empty()) __builtin_trap();
    const std::uint64_t across = (std::uint64_t{sheet.width} - 2 * cut.margin + cut.spacing) / (cut.width + cut.spacing);
    for (std::size_t n = 0; n < count; ++n) {
        const Picture& cell = cells.pictures[n];
        if (!sameSize(cell, cut.width, cut.height) || cell.indexed != sheet.indexed) __builtin_trap();
        const std::uint64_t left = cut.margin + (n % across) * (cut.width + cut.spacing);
        const std::uint64_t top = cut.margin + (n / across) * (cut.height + cut.spacing);
        if (left + cut.width > sheet.width || top + cut.height > sheet.height) __builtin_trap();
        bool drawn = false;
        for (std::uint32_t y = 0; y < cut.height; ++y) {
            for (std::uint32_t x = 0; x < cut.width; ++x) {
                const std::size_t at = static_cast<std::size_t>((top + y) * sheet.width + left + x);
                const std::size_t i = std::size_t{y} * cut.width + x;
                if (!samePixel(cell, i, sheet, at)) __builtin_trap();
                drawn = drawn || !transparentAt(cell, i);
            }
        }
        // Without a count, the cells at the end that show nothing are no frames.
        if (cut.count == 0 && n + 1 == count && !drawn) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    SheetCut cut;
    cut.width = data[0];
    cut.height = data[1];
    cut.spacing = data[2] & 15u;
    cut.margin = data[2] >> 4;
    cut.count = data[3];

    Frames frames;
    std::string why;
    if (!decodeFrames(data + 4, size - 4, frames, why)) {
        if (why.empty()) __builtin_trap();
        return 0;
    }
    checkFrames(frames);
    const Picture& sheet = frames.pictures[0];
    Frames cells;
    if (!cutSheet(sheet, cut, cells, why)) {
        if (why.empty()) __builtin_trap();
        return 0;
    }
    checkCut(sheet, cut, cells);
    return 0;
}
