// SPDX-License-Identifier: MIT
// What a terminal shows of text drawn for it in half blocks: each
// character cell read back from the terminal codes into the colours of its
// top and bottom halves, whichever program drew it (pelgen-palette view,
// chafa); and how far such a drawing is from its source picture, averaged
// in linear light to the same grid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/quality.h"

// One half of a cell: the terminal's own background, a 24-bit colour, or
// an entry of xterm's 256.
struct TerminalColour {
    enum class Kind { Own, Direct, Entry };
    Kind kind = Kind::Own;
    Srgb rgb;            // Direct
    unsigned entry = 0;  // Entry

    // "#RRGGBB", "entry N", or "" for the terminal's own.
    std::string text() const;
    bool operator==(const TerminalColour& other) const { return text() == other.text(); }
};

struct TerminalCell {
    TerminalColour top;
    TerminalColour bottom;
};

struct TerminalCells {
    std::vector<std::vector<TerminalCell>> lines;  // a vector a line of text
    std::string error;  // the first thing that is no cell, colour or line end; "" when none
};

// Reads text for a terminal: select-graphic-rendition sequences of any
// number of parameters (0, 7 and 27 inverse, 39, 49, 38 and 48 with 2;r;g;b
// or 5;n), other control sequences (cursor shown or hidden) without effect
// on the cells, the glyphs U+2580 (upper half), U+2584 (lower half),
// U+2588 (full block) and space, and line ends. A half drawn in the
// terminal's own foreground, which no test can know, is an error, and so
// is any other byte, or text that ends inside a line.
TerminalCells readTerminalCells(const std::string& text);

// xterm's colour of entries 16 to 255: its 6 by 6 by 6 cube and its grey
// ramp, worked out here from xterm's own definition.
Srgb xtermRgb(unsigned entry);

// A picture averaged in linear light to a grid of `width` by `height`,
// each grid pixel over its exact share of the source (fractions of a pixel
// counted by area); `clear` (when given) says which grid pixels are more
// than half transparent, whose average is over the opaque part.
std::vector<LinearRgb> averagedToGrid(const QualityImage& image, std::uint32_t width, std::uint32_t height,
                                      std::vector<bool>* clear = nullptr);

// The sRGB code of a linear value, as encoding and rounding give it.
std::uint8_t encodedOf(double linear);

// The mean OKLab distance between the cells' halves (top and bottom, row
// 2n and 2n + 1 of line n, a last odd row's top only) and the grid they
// show, and how many halves were compared. A half that is no colour (the
// terminal's own, an entry below 16) counts as black.
struct CellError {
    double mean = 0;
    std::size_t halves = 0;
};
CellError cellError(const TerminalCells& cells, const std::vector<LinearRgb>& grid, std::uint32_t width,
                    std::uint32_t height);
