// SPDX-License-Identifier: MIT
// Scaling a view down to the terminal's width: each drawn pixel is the
// average, in linear light, of the source pixels it covers, so a dithered
// or detailed picture keeps its colours at any size instead of turning into
// the noise that sampling one pixel a cell gives.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/picture.h"

// What is drawn: a colour a pixel, and which pixels are transparent (they
// show the terminal's own background).
typedef struct tagViewPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<RGBColor> colors;  // width * height, top row first
    std::vector<bool> clear;       // width * height, or empty when none is transparent
} ViewPixels;

// The size a picture is drawn at in `columns` (0 taken as 1): as it is
// when it fits; wider, `columns` wide and its height by the same scale,
// rounded, one row at least. Never larger than the picture.
void viewGrid(std::uint32_t width, std::uint32_t height, std::uint32_t columns, std::uint32_t& gridWidth,
              std::uint32_t& gridHeight);

// The pixels at viewGrid's size. Each drawn pixel stands for its exact
// share of the picture, fractions of a source pixel included: source
// column i spans [i * W, (i + 1) * W) and drawn column x spans
// [x * w, (x + 1) * w) on one axis of w * W units (w the picture's width,
// W the drawn one), rows alike, and every source pixel counts by the area
// it shares with the drawn one. A drawn pixel more than half of whose area
// is transparent is transparent; any other takes the average of its opaque
// share, worked out in linear light and rounded to the nearest sRGB code.
// The arithmetic is integer from fixed tables, so every platform draws the
// same colours. A picture that fits is returned as it is.
ViewPixels scaledDown(const ViewPixels& pixels, std::uint32_t columns);
