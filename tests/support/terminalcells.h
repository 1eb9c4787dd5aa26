// SPDX-License-Identifier: MIT
// What a picture drawn in character cells shows, read back from the bytes
// a program wrote to the terminal: the colour of the top and the bottom
// half of every cell. It reads what pelgen-palette's view writes and what
// a terminal picture viewer such as chafa writes with half blocks, spaces
// and full blocks, so that both can be measured against the same picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/quality.h"

// The colour one half of a cell shows: one that the program set, or the
// terminal's own foreground or background (whatever the user's terminal
// has: no colour that can be known).
struct ShownColour {
    enum class Kind { TerminalBackground, TerminalForeground, Set };
    Kind kind = Kind::TerminalBackground;
    Srgb colour;      // for Set: the 24-bit colour, or the colour of the 256-colour entry
    int entry = -1;   // for Set: the entry of the 256 colours it was given as; -1: given as 24-bit
    bool operator==(const ShownColour& other) const;
    bool operator!=(const ShownColour& other) const { return !(*this == other); }

    // For a test's message and comparison: "#RRGGBB" for a 24-bit colour,
    // "entry N" for one of the 256, "" for the terminal's own background
    // and "the terminal's foreground" for its own foreground.
    std::string text() const;
};

struct TerminalCell {
    ShownColour top;
    ShownColour bottom;
};

struct TerminalLine {
    std::vector<TerminalCell> cells;
    bool endsWithReset = false;  // the last sequence before its line end reset every attribute
};

struct TerminalDrawing {
    std::vector<TerminalLine> lines;
    std::string error;  // the first thing that is neither a cell, a colour nor a line end; empty: none
};

// Reads the bytes: SGR sequences (ESC [ ... m) of reset (0 or none), the
// eight and the bright colours (30-37, 40-47, 90-97, 100-107), 38 and 48
// with ;5;n and ;2;r;g;b, default colours (39, 49) and reverse video (7,
// 27), any number in one sequence; the glyphs U+2580 (upper half block),
// U+2584 (lower half block), U+2588 (full block) and space; line ends (LF,
// or CR LF). Showing or hiding the cursor (ESC [ ? 25 h / l) draws nothing
// and is passed over. The colours carry on from line to line, as on a
// terminal. A final line without a line end counts as a line. Anything else
// stops the reading with the error set.
TerminalDrawing readTerminalCells(const std::string& bytes);

// The colour of an entry of xterm's 256: its 16 standard colours, the
// 6 by 6 by 6 cube (levels 0, 95, 135, 175, 215, 255), the 24 greys (8 to
// 238 in steps of 10).
Srgb xtermColour(std::uint8_t entry);

// The drawing as a picture of its halves: as wide as its widest line, two
// rows a line (top first); a half that shows the terminal's own colours,
// or that a line too short leaves out, is transparent.
QualityImage halvesOf(const TerminalDrawing& drawing);

// How far a drawing is from the picture it shows: its halves (halvesOf)
// against the picture averaged to the drawing's grid (averagedTo; an odd
// last row has only the top halves of its line), by gridError. `error`
// says why there are no figures: the drawing is not of the grid's size,
// or some halves where the grid is opaque show the terminal's own colours,
// which no one can know.
struct DrawingFigures {
    std::string error;  // empty: measured
    double oklab = 0;
    std::uint64_t compared = 0;
};
DrawingFigures drawingError(const TerminalDrawing& drawing, const QualityGrid& grid);
