// SPDX-License-Identifier: MIT
// Looking at a picture, or at the indices of a C file pelgen wrote: drawn
// with half blocks in colour for a terminal, or as one hexadecimal digit a
// pixel for a file, a pipe or a review. Everything here works on values
// already read and returns the text to print.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "palette/cfile.h"
#include "palette/palettefile.h"
#include "picture/picture.h"

// The colours a terminal takes: 24-bit ones, or only the 256 of xterm's
// table (whose 6 by 6 by 6 cube is used).
enum class TerminalColors {
    Cube256,
    Direct24,
};

typedef struct tagViewRequest {
    bool text = false;  // hexadecimal digits rather than half blocks
    TerminalColors colors = TerminalColors::Direct24;
    std::uint32_t columns = 80;  // the drawing's widest, in character cells
    int transparent = -1;        // the index transparent pixels take in the digits; -1: none given
} ViewRequest;

// What is drawn: a colour a pixel, and which pixels are transparent (they
// show the terminal's own background).
typedef struct tagViewPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<RGBColor> colors;  // width * height, top row first
    std::vector<bool> clear;       // width * height, or empty when none is transparent
} ViewPixels;

// The picture in character cells, a line for every two pixel rows: an
// upper half block (U+2580) whose foreground is the top pixel and whose
// background is the bottom one. A transparent half takes the terminal's own
// background: a transparent top over an opaque bottom is a lower half block
// (U+2584) in the bottom's colour, and a last odd row has only its top
// halves. A colour changes only where it differs from the cell before;
// every line ends by resetting the colours. Wider than `columns`, the
// picture is scaled down, both ways alike, by taking the pixel at the
// centre of each cell's share; it is never scaled up.
std::string halfBlocks(const ViewPixels& pixels, TerminalColors colors, std::uint32_t columns);

// The entry of xterm's 256 colours (16 + 36 r + 6 g + b) whose cube levels
// (0, 95, 135, 175, 215, 255) lie nearest each channel, the lower of two
// as near.
std::uint8_t cubeEntry(const RGBColor& color);

// A line a pixel row, top row first, one digit a pixel: its index, 0-9 and
// A-F.
std::string hexDigits(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& indices);

// The 4-bit index of each pixel, as pelgen gets the picture: an indexed
// picture of at most 16 table entries keeps its indices (one that lies
// beyond the table but below 16 included); any other picture takes those
// `remap <picture> own` gives it (see ownPalette), `transparent` as
// --transparent. With `placeTransparent`, transparent pixels need
// `transparent` (as remap refuses them without it) and take it; otherwise
// their entries are 0, for a drawing that does not show them. False with
// the reason: transparent pixels and no index for them, an index of 16 or
// more beyond the table, more colours than 4-bit indices hold.
bool pictureIndices(const std::string& name, const Picture& picture, int transparent, bool placeTransparent,
                    std::vector<std::uint8_t>& indices, std::string& why);

// What view prints for a picture: its digits, or its drawing in its own
// colours, or, with a palette, its indices drawn in the palette's colours
// (what the target shows). False with the reason when it has no 4-bit
// indices to show (see pictureIndices).
bool viewPicture(const std::string& name, const Picture& picture, const Palette* palette, const ViewRequest& request,
                 std::string& out, std::string& why);

// What view prints for a C file pelgen wrote: its digits, or its indices
// drawn in the palette's colours (black beyond the palette's count).
std::string viewPelgenC(const PelgenC& source, const Palette& palette, const ViewRequest& request);
