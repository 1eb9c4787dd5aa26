// SPDX-License-Identifier: MIT
// How far a mapping onto a palette moved a picture's colours: the one move
// worth a warning, when some colour, or some area's mix of colours, came
// out as another colour altogether.
//
// A move is far when its CIEDE2000 difference is above kFarDifference, or
// above kHueFloor with the two colours' hues more than 90 degrees apart. A
// colour of a CIE chroma under kHueChroma reads as a grey, whose hue
// nobody names: between two such near-greys (a dark shadow drawn with
// black and a dark colour, most often) a small difference can turn the
// hue right round, and that is no move a person would call one of colour.
// The floor keeps the hue rule to moves that can be seen at all.
//
// A mapping that gives each colour one entry (nearest) moves colours; a
// dither moves none of its areas far while each block of kBlockSize by
// kBlockSize pixels (anchored at the top-left corner, the edges' partial
// blocks over the pixels they have) keeps its mean light: there the means
// of the block before and after, in linear light, are compared.
// Transparent pixels take no part.
#pragma once

#include <cstdint>
#include <vector>

#include "colour/spaces.h"
#include "palette/palettefile.h"
#include "picture/picture.h"

// Above this CIEDE2000 difference a move is far: #1E3C1E made black (23.2)
// is. Set so that a photograph dithered onto VGA or CGA seldom has such a
// block: one of the five photographs of tests/fixtures/quality under
// --dither onto VGA (a dark red block of coffee.png drawn as dark olive,
// 22.1), two under --ordered; a warning on every photograph would be one
// nobody can act on.
inline constexpr double kFarDifference = 20.0;
// At or below this no move is far, whatever the hues.
inline constexpr double kHueFloor = 10.0;
// Under this CIE chroma a colour has no hue for the rule of hues.
inline constexpr double kHueChroma = 10.0;
// The side of a dither's blocks.
inline constexpr std::uint32_t kBlockSize = 8;

// Whether the move from one colour (CIE L*a*b*) to another, `difference`
// (CIEDE2000) apart, is far. Hues more than 90 degrees apart are those whose
// a*b* directions have a negative dot product: an exact comparison, with no
// angle taken, so that every system decides alike.
bool movedFar(const LabColour& from, const LabColour& to, double difference);

// How many degrees apart two colours' hues lie for the rule above: 0 when
// either has a CIE chroma under kHueChroma.
double farHueDifference(const LabColour& first, const LabColour& second);

// One colour's move, or one block's.
typedef struct tagColourMove {
    RGBColor from;         // the picture's colour, or the block's mean
    RGBColor to;           // the colour it became, or the block's mean after
    std::uint64_t pixels;  // the pixels of that colour, or the block's opaque pixels
    std::uint32_t x;       // a block's top-left pixel; 0, 0 for a colour
    std::uint32_t y;
    double difference;     // CIEDE2000 (of the exact means, for a block)
    double hue;            // farHueDifference where it made the move far (the difference alone did not); else 0
} ColourMove;

typedef struct tagFarMoves {
    std::uint64_t moves = 0;   // colours or blocks that moved far
    std::uint64_t pixels = 0;  // their pixels
    ColourMove farthest{};     // of those, the one of the largest difference (the first of them); when moves != 0
} FarMoves;

// The far moves of a mapping that gives each colour one entry, tallied as
// it goes, for a mapping that knows each colour's difference already: a
// colour is judged once, when it first turns up, and each pixel is then
// counted with its colour's verdict.
class FarColourTally {
public:
    // A colour met for the first time, which became `to`, `difference`
    // (CIEDE2000) from it: whether that is far. Nothing more is worked out
    // for a difference at or below kHueFloor, most colours' by far.
    bool judge(const RGBColor& from, const LabColour& fromLab, const RGBColor& to, const LabColour& toLab,
               double difference);
    // Every pixel, its colour's first among them, after its colour's judge.
    void pixel(const RGBColor& colour, bool far) {
        if (!far) return;
        ++moves_.pixels;
        if (colour == moves_.farthest.from) ++moves_.farthest.pixels;
    }
    const FarMoves& moves() const { return moves_; }

private:
    FarMoves moves_;
};

// The colours of a picture (`colours`, its pixels top row first; a pixel
// with `skip` set is transparent, and `skip` may be empty) against the
// entries `indices` gave them in `palette`, for a mapping that gives each
// colour one entry: a colour is judged by the entry of its first pixel.
// Nothing is allocated per colour. For sizes that do not match, nothing
// moved.
FarMoves colourMoves(const std::vector<RGBColor>& colours, const std::vector<bool>& skip,
                     const std::vector<std::uint8_t>& indices, const Palette& palette);

// For a dither, a block at a time: each block's mean light against the
// mean light of its pixels' entries. The top row of blocks first, each row
// left to right.
FarMoves blockMoves(std::uint32_t width, std::uint32_t height, const std::vector<RGBColor>& colours,
                    const std::vector<bool>& skip, const std::vector<std::uint8_t>& indices, const Palette& palette);
