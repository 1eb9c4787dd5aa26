// SPDX-License-Identifier: MIT
// Colour science done the plain, textbook way, independently of
// pelgen-palette's own code: the reference that its colour matching, its
// dithering and its view are judged against, in the tests and in the
// quality benchmark. sRGB to linear light, CIE L*a*b* (D65), CIEDE2000 as
// Sharma, Wu and Dalal (2005) give it, OKLab, a Gaussian blur in linear
// light, and the figures a mapped picture is measured by.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "support/bmpfile.h"

struct Srgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// Linear light, 0 to 1 a channel.
struct LinearRgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

// CIE L*a*b* or OKLab, by context.
struct Lab {
    double L = 0;
    double a = 0;
    double b = 0;
};

double linearOf(std::uint8_t code);
LinearRgb linearOf(const Srgb& colour);

// The sRGB code of a linear light, as encoding and rounding to the nearest
// give it (0 below 0, 255 above 1).
std::uint8_t encodedOf(double linear);

// CIE L*a*b* of linear sRGB, white point D65.
Lab cielabOf(const LinearRgb& colour);
Lab cielabOf(const Srgb& colour);

// The CIEDE2000 colour difference, with kL = kC = kH = 1.
double ciede2000(const Lab& first, const Lab& second);
double ciede2000(const Srgb& first, const Srgb& second);

// OKLab of linear sRGB (Ottosson's matrices), the distance in it, and the
// chroma sqrt(a^2 + b^2).
Lab oklabOf(const LinearRgb& colour);
Lab oklabOf(const Srgb& colour);
double oklabDistance(const Lab& first, const Lab& second);
double oklabChroma(const Lab& colour);

// Hue angle difference in CIE LCh, in degrees from 0 to 180 (0 when either
// colour has no chroma).
double hueDifference(const Srgb& first, const Srgb& second);

// The 8-bit code whose linear light lies nearest `light`, found by trying
// every code.
std::uint8_t codeOfLight(double light);

// A picture as the figures take it: its colours, top row first, and which
// pixels are transparent (empty: none).
struct QualityImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Srgb> pixels;
    std::vector<bool> transparent;
};

// The picture as a 24-bit BMP (40-byte header, bottom-up), for the
// programs to read; transparency is not kept.
Bytes bmpOf(const QualityImage& image);
// The same of a picture whose pixel (x, y), top row first, is colour(x, y).
Bytes bmpOf(std::uint32_t width, std::uint32_t height, const std::function<Srgb(std::uint32_t x, std::uint32_t y)>& colour);

// The picture blurred in linear light as an eye sees it from a distance: a
// Gaussian of standard deviation `sigma` pixels, cut at 3 sigma, the edge
// pixels repeated beyond the edges; separable. Transparent pixels count as
// they are (a mapped picture keeps them where the source has them).
std::vector<LinearRgb> blurred(const QualityImage& image, double sigma = 2.0);

// How close a mapped picture (`result`) is to its source, over the pixels
// that are opaque in the source (both the same size).
struct QualityFigures {
    double ciede2000 = 0;      // mean CIEDE2000 difference at 1:1
    double oklab = 0;          // mean OKLab distance at 1:1
    double blurredOklab = 0;   // mean OKLab distance of both, blurred (sigma 2)
    double channelError[3] = {0, 0, 0};  // mean of result - source in linear light: red, green, blue
    // Of the source's neutral pixels (r = g = b), the share whose result has
    // an OKLab chroma of 0.02 or more; 0 when the source has none.
    double chromaticOnNeutral = 0;
    std::uint64_t neutralPixels = 0;
};
QualityFigures qualityOf(const QualityImage& source, const QualityImage& result);

// The picture reduced to `columns` by `rows` cells as an eye sees it at
// that size: each cell the mean, in linear light, of the opaque source
// pixels it covers, the picture's width over the columns and its height
// over the rows, a pixel cut by a cell's edge counting by the share of it
// that lies inside. `opaque` is the share of the cell that opaque pixels
// cover (1 for a picture with none transparent), from exact areas, so that
// a cell exactly half transparent has 0.5; a cell with none is black.
struct QualityGrid {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::vector<LinearRgb> light;  // columns * rows, top row first
    std::vector<double> opaque;    // the same
};
QualityGrid averagedTo(const QualityImage& image, std::uint32_t columns, std::uint32_t rows);

// A picture and what a mapping made of it (the same size) a block of
// side by side pixels at a time, from the top-left corner, the blocks at
// the right and bottom edges over the pixels they have: the mean light of
// the source's opaque pixels and of the result's at the same pixels, and
// how many there are. A block of none is left out. The top row of blocks
// first, each left to right.
struct BlockMeans {
    std::uint32_t x = 0;  // the block's top-left pixel
    std::uint32_t y = 0;
    LinearRgb source;
    LinearRgb result;
    std::uint64_t pixels = 0;
};
std::vector<BlockMeans> blockMeans(const QualityImage& source, const QualityImage& result, std::uint32_t side);

// How close what a terminal shows (`shown`, a pixel a half cell; the same
// size as the grid) comes to the grid: the mean OKLab distance over the
// cells that are opaque in both, and how many those are. A cell counts as
// opaque in the grid when opaque pixels cover at least half of it.
struct GridFigures {
    double oklab = 0;
    std::uint64_t compared = 0;
};
GridFigures gridError(const QualityGrid& grid, const QualityImage& shown);
