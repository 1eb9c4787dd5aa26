// SPDX-License-Identifier: MIT
// Mapping colours onto a palette of up to 16 colours: the nearest colour as
// the eye sees it (OKLab), and Floyd-Steinberg dithering, which spreads
// each pixel's error over its neighbours so that areas keep their colour.
#pragma once

#include <cstdint>
#include <vector>

#include "palette/palettefile.h"

typedef struct tagOklab {
    double L;
    double a;
    double b;
} Oklab;

// An sRGB colour (8 bits a channel) in OKLab.
Oklab oklabOf(const RGBColor& color);

// Euclidean distance in OKLab.
double oklabDistance(const RGBColor& first, const RGBColor& second);

// Euclidean distance in OKLab, of colours already there.
double oklabDistance(const Oklab& first, const Oklab& second);

// A palette's colours in OKLab, worked out once for many look-ups. A count
// beyond 16 is taken as 16; a count of 0 leaves nothing to choose, and every
// look-up gives entry 0.
struct PaletteLab {
    std::uint32_t count = 0;
    Oklab lab[kMaxColors] = {};

    explicit PaletteLab(const Palette& palette);

    // The nearest entry; the lowest index on a tie.
    std::uint8_t nearest(const Oklab& wanted) const;
};

// The palette entry (0 to palette.count - 1) nearest to `color` in OKLab;
// the lowest index on a tie. (Many look-ups: PaletteLab.)
std::uint8_t nearestEntry(const RGBColor& color, const Palette& palette);

// Floyd-Steinberg error diffusion, serpentine (even rows left to right, odd
// rows right to left), of a picture's colours (width * height, top row
// first) onto the palette. The error is carried in linear-light RGB; each
// pixel, with the error it has received, is matched by nearestEntry. Pixels
// with `skip` set (transparent ones; `skip` may be empty) take no part:
// they neither receive nor pass on error, and their entry in the result
// is 0. Deterministic: the same input gives the same indices.
std::vector<std::uint8_t> ditherToPalette(std::uint32_t width, std::uint32_t height,
                                          const std::vector<RGBColor>& colors, const std::vector<bool>& skip,
                                          const Palette& palette);
