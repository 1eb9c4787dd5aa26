// SPDX-License-Identifier: MIT
#include <string>

#include "frames/frames.h"

namespace {

// Cuts one picture into equal cells, each of which becomes a frame. The cut is first checked along
// each side for an exact fit, which gives the cells across and down. Unless the caller gives a
// count, transparent cells are then dropped from the end, and what remains is held to the frame
// limit. Only after that are pixels copied, row by row, so a refused sheet leaves the frames empty
// and a reason in their place.
std::string sizeText(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string pixelsText(std::uint32_t count) {
    return std::to_string(count) + (count == 1 ? " pixel" : " pixels");
}

// Cells across (or down) a sheet side of `side` pixels; false when the
// cells, their spacing and the margin do not fill it exactly.
bool cellsAlong(std::uint64_t side, std::uint64_t cell, std::uint64_t spacing, std::uint64_t margin,
                std::uint64_t& cells) {
    // side = 2 * margin + cells * cell + (cells - 1) * spacing
    const std::uint64_t inner = side + spacing;
    // The first test keeps the subtraction from going below zero and guarantees one cell at least.
    // Adding one spacing to the side makes every cell take cell + spacing: a side of 72 with cells
    // of 16, spacing 2 and margin 1 gives 74 - 2 = 72, and 72 / 18 = 4 cells.
    if (side < 2 * margin + cell || (inner - 2 * margin) % (cell + spacing) != 0) return false;
    cells = (inner - 2 * margin) / (cell + spacing);
    return true;
}

// Whether every pixel of the cell at (x, y) is transparent.
bool emptyCell(const Picture& sheet, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    for (std::uint32_t r = 0; r < height; ++r) {
        for (std::uint32_t c = 0; c < width; ++c) {
            if (!transparentAt(sheet, std::size_t{y + r} * sheet.width + x + c)) return false;
        }
    }
    return true;
}

Picture cell(const Picture& sheet, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    Picture out;
    out.width = width;
    out.height = height;
    out.indexed = sheet.indexed;
    out.table = sheet.table;
    out.format = sheet.format;
    out.bitsPerPixel = sheet.bitsPerPixel;
    // Alpha has two layouts: one value for each table entry in an indexed picture, copied whole,
    // and one for each pixel in a truecolour one, cut along with the colours. A truecolour sheet
    // without alpha gives cells without it.
    const bool alphaPerPixel = !sheet.indexed && !sheet.alpha.empty();
    if (sheet.indexed) out.alpha = sheet.alpha;
    for (std::uint32_t r = 0; r < height; ++r) {
        const std::size_t at = std::size_t{y + r} * sheet.width + x;
        if (sheet.indexed) {
            out.indices.insert(out.indices.end(), sheet.indices.begin() + static_cast<std::ptrdiff_t>(at),
                               sheet.indices.begin() + static_cast<std::ptrdiff_t>(at + width));
        } else {
            out.colors.insert(out.colors.end(), sheet.colors.begin() + static_cast<std::ptrdiff_t>(at),
                              sheet.colors.begin() + static_cast<std::ptrdiff_t>(at + width));
        }
        if (alphaPerPixel) {
            out.alpha.insert(out.alpha.end(), sheet.alpha.begin() + static_cast<std::ptrdiff_t>(at),
                             sheet.alpha.begin() + static_cast<std::ptrdiff_t>(at + width));
        }
    }
    return out;
}

}  // namespace

bool cutSheet(const Picture& sheet, const SheetCut& cut, Frames& frames, std::string& why) {
    // The sheet must not be one of the pictures in frames, as this would destroy it before it is
    // cut.
    frames = Frames{};
    // Checked before cellsAlong, which would divide by zero for a cell and a spacing both 0.
    if (cut.width == 0 || cut.height == 0) {
        why = "can not be cut into cells of " + sizeText(cut.width, cut.height) + ": a cell has one pixel at least";
        return false;
    }
    std::uint64_t across = 0;
    std::uint64_t down = 0;
    if (!cellsAlong(sheet.width, cut.width, cut.spacing, cut.margin, across) ||
        !cellsAlong(sheet.height, cut.height, cut.spacing, cut.margin, down)) {
        // A paint program's export often leaves gaps or a border, which
        // the cut must be told of: say what it took.
        std::string layout = "cells of " + sizeText(cut.width, cut.height);
        if (cut.spacing == 0 && cut.margin == 0) layout += " with no spacing between them and no margin around them";
        if (cut.spacing != 0) layout += ", " + pixelsText(cut.spacing) + " apart";
        if (cut.margin != 0) layout += ", within a margin of " + pixelsText(cut.margin);
        why = "is " + sizeText(sheet.width, sheet.height) + ", which does not hold whole " + layout;
        return false;
    }
    const std::uint64_t cells = across * down;
    if (cut.count != 0 && cut.count > cells) {
        why = "holds " + std::to_string(cells) + " cells of " + sizeText(cut.width, cut.height) + ", not " +
              std::to_string(cut.count);
        return false;
    }
    std::uint64_t count = cut.count != 0 ? cut.count : cells;
    // A count from the caller is taken as it is, so transparent cells within it stay frames.
    if (cut.count == 0) {
        // A last row half full: the empty cells after the last drawn one.
        while (count > 0) {
            const std::uint64_t i = count - 1;
            const auto x = static_cast<std::uint32_t>(cut.margin + (i % across) * (cut.width + cut.spacing));
            const auto y = static_cast<std::uint32_t>(cut.margin + (i / across) * (cut.height + cut.spacing));
            // The first cell from the end with a visible pixel stops the search, so blank cells
            // before it are kept: of 8 cells with 2, 6 and 7 blank, counted from 0, frames 0 to 5
            // remain.
            if (!emptyCell(sheet, x, y, cut.width, cut.height)) break;
            --count;
        }
        if (count == 0) {
            why = "has no cell of " + sizeText(cut.width, cut.height) + " that is not entirely transparent";
            return false;
        }
    }
    // Tested after the trimming, so a sheet with more cells than the limit still passes when
    // enough of its last ones are blank.
    if (count > kMaxFrames) {
        why = "holds " + std::to_string(count) + " cells of " + sizeText(cut.width, cut.height) +
              ", more than the " + std::to_string(kMaxFrames) + " frames pelgen-palette takes";
        return false;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        // The remainder gives the column and the quotient the row: with 4 across, cells of 16 by
        // 16, spacing 2 and margin 1, cell 6 is in column 2, row 1, at (37, 19).
        const auto x = static_cast<std::uint32_t>(cut.margin + (i % across) * (cut.width + cut.spacing));
        const auto y = static_cast<std::uint32_t>(cut.margin + (i / across) * (cut.height + cut.spacing));
        frames.pictures.push_back(cell(sheet, x, y, cut.width, cut.height));
    }
    frames.format = sheet.format;
    if (sheet.indexed) frames.table = sheet.table;
    return true;
}
