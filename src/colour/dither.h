// SPDX-License-Identifier: MIT
// Floyd-Steinberg error diffusion onto a palette: each pixel's error is
// spread over its neighbours, so that areas keep their colour from a
// distance.
#pragma once

#include <cstdint>
#include <vector>

#include "palette/palettefile.h"
#include "picture/picture.h"

// Serpentine (even rows left to right, odd rows right to left), of a
// picture's colours (width * height, top row first) onto the palette. The
// error is carried in linear light. Each pixel takes, of the few entries
// whose mix gives its own colour (mixing.h), the nearest (CIEDE2000) to the
// light it wants (its own and the error it has received), so that the
// error is paid with the colours around it, not with whatever happens to
// cancel it; where the light wanted has strayed from them, or the colour
// lies past every mix of the entries, the entry nearest in light pays it.
// A grey that the palette's greys bracket is drawn with them alone
// (nearest by CIEDE2000), whatever colour its neighbours pass on. Pixels with `skip` set
// (transparent ones; `skip` may be empty) take no part: they neither
// receive nor pass on error, and their entry in the result is 0.
// Deterministic: the same input gives the same indices on every system.
// `colors` and a non-empty `skip` must hold width * height entries; for any
// other size the result is empty.
std::vector<std::uint8_t> ditherToPalette(std::uint32_t width, std::uint32_t height,
                                          const std::vector<RGBColor>& colors, const std::vector<bool>& skip,
                                          const Palette& palette);
