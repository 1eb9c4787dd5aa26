// SPDX-License-Identifier: MIT
// Ordered dithering onto a palette: each colour gets a plan of 64 palette
// entries whose mean light is its own, and an 8 by 8 Bayer pattern,
// anchored to the picture's top-left corner, says which of them each pixel
// shows. A pixel's entry depends only on its own colour and where it
// lies, so two frames of an animation that differ in one region are the
// same pixel for pixel everywhere else: nothing shimmers.
#pragma once

#include <cstdint>
#include <vector>

#include "palette/palettefile.h"
#include "picture/picture.h"

// The entry of each pixel (width * height, top row first). A colour's plan
// is made by error diffusion in time: each step takes the nearest entry
// (CIEDE2000) to the colour plus the light the steps so far owe it, the
// palette's greys alone for a grey they bracket; the plan is then ordered
// from dark to light, so that the pattern's low thresholds take the dark
// entries. Pixels with `skip` set take 0. For sizes that do not match the
// result is empty.
std::vector<std::uint8_t> orderedToPalette(std::uint32_t width, std::uint32_t height,
                                           const std::vector<RGBColor>& colors, const std::vector<bool>& skip,
                                           const Palette& palette);
