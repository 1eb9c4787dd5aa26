// SPDX-License-Identifier: MIT
// A dithered picture refined against its view from a distance: what the
// eye sees of a dither is its pixels blurred together, so each pixel in
// turn takes the entry that brings the picture's blurred light nearest the
// source's (a direct binary search over the entries), until no pixel's
// change brings it nearer.
#pragma once

#include <cstdint>
#include <vector>

#include "palette/palettefile.h"
#include "picture/picture.h"

// `indices` (width * height, top row first, entries of `palette`), a
// dither of `colors`, refined in place. The blur is a Gaussian of 2 pixels
// in linear light; the error it leaves is weighted as OKLab weighs light
// near each pixel's colour. A grey that the palette's greys bracket stays
// among the greys; pixels with `skip` set (transparent ones; `skip` may be
// empty) are neither changed nor counted. Deterministic. Sizes that do not
// match leave `indices` as it is.
void refineDither(std::uint32_t width, std::uint32_t height, const std::vector<RGBColor>& colors,
                  const std::vector<bool>& skip, const Palette& palette, std::vector<std::uint8_t>& indices);
