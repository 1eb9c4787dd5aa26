// SPDX-License-Identifier: MIT
#include "support/quality.h"

#include <algorithm>
#include <cmath>

namespace {

// Measures how far a result picture is from its source, in colour differences, block means and
// errors on a coarser grid. Encoded sRGB goes through linearOf to linear light, and from there to
// CIELAB or OKLab; averages and blurs are taken in linear light, because that is where mixed
// colours add up. Both colour spaces share the Lab type though their scales differ, so a value
// must go to the distance function of its own space. qualityOf and gridError build on these
// conversions, and the bmpOf overloads turn pictures into files for tests.
constexpr double kPi = 3.14159265358979323846;

double degrees(double radians) { return radians * 180.0 / kPi; }
double radians(double degrees) { return degrees * kPi / 180.0; }

// The cube root becomes infinitely steep at 0, so small values take a straight line instead. The
// two pieces meet at t = (6/29)^3, about 0.00886, where both give 6/29. For t = 0 the line gives
// 4/29, which cielabOf turns into a lightness of 116 * 4/29 - 16 = 0.
double labF(double t) {
    constexpr double kDelta = 6.0 / 29.0;
    return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3.0 * kDelta * kDelta) + 4.0 / 29.0;
}

}  // namespace

double linearOf(std::uint8_t code) {
    const double c = code / 255.0;
    // Codes 0 to 10 fall on the straight part (10/255 is about 0.039), the rest on the power
    // curve. Code 128 comes out near 0.216, far below half the light.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

LinearRgb linearOf(const Srgb& colour) { return {linearOf(colour.r), linearOf(colour.g), linearOf(colour.b)}; }

std::uint8_t encodedOf(double linear) {
    // Light below zero takes the straight part, so pow never gets a negative base, and the clamp
    // then brings it to code 0. Light above 1 ends at 255, and 0.5 gives 188.
    const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

Lab cielabOf(const LinearRgb& c) {
    // sRGB's primaries to XYZ, then relative to the D65 white.
    const double x = 0.4124564 * c.r + 0.3575761 * c.g + 0.1804375 * c.b;
    const double y = 0.2126729 * c.r + 0.7151522 * c.g + 0.0721750 * c.b;
    const double z = 0.0193339 * c.r + 0.1191920 * c.g + 0.9503041 * c.b;
    // Dividing by the white makes a grey's three ratios equal, so that a and b cancel out but for
    // rounding. Linear white (1, 1, 1) has ratios of 1 and comes out as L = 100.
    const double fx = labF(x / 0.95047);
    const double fy = labF(y / 1.00000);
    const double fz = labF(z / 1.08883);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

Lab cielabOf(const Srgb& colour) { return cielabOf(linearOf(colour)); }

double ciede2000(const Lab& first, const Lab& second) {
    const double c1 = std::hypot(first.a, first.b);
    const double c2 = std::hypot(second.a, second.b);
    const double cMean = (c1 + c2) / 2.0;
    const double cMean7 = std::pow(cMean, 7.0);
    // Stretches the a axis for colours near grey: g is 0.5 at a mean chroma of 0 and falls towards
    // 0 for vivid colours. One g serves both colours, so the corrected a of a colour depends on
    // the one it is compared with.
    const double g = 0.5 * (1.0 - std::sqrt(cMean7 / (cMean7 + std::pow(25.0, 7.0))));
    const double a1 = (1.0 + g) * first.a;
    const double a2 = (1.0 + g) * second.a;
    const double cp1 = std::hypot(a1, first.b);
    const double cp2 = std::hypot(a2, second.b);
    const auto hue = [](double b, double a) {
        // A grey has no angle; giving it 0 lets the sum in hMean below come out as the other
        // colour's hue. Other angles are brought into 0 to 360.
        if (a == 0.0 && b == 0.0) return 0.0;
        const double h = degrees(std::atan2(b, a));
        return h < 0.0 ? h + 360.0 : h;
    };
    const double hp1 = hue(first.b, a1);
    const double hp2 = hue(second.b, a2);

    const double dL = second.L - first.L;
    const double dC = cp2 - cp1;
    double dh = 0.0;
    if (cp1 * cp2 != 0.0) {
        dh = hp2 - hp1;
        // Takes the short way round the hue circle: from 350 to 10 the plain difference is -340,
        // which becomes 20. When either colour is grey the difference stays 0.
        if (dh > 180.0) dh -= 360.0;
        if (dh < -180.0) dh += 360.0;
    }
    // The hue difference as a length, so that it can be added to those of lightness and chroma:
    // the same angle counts for more between vivid colours than between pale ones.
    const double dH = 2.0 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2.0));

    const double lMean = (first.L + second.L) / 2.0;
    const double cpMean = (cp1 + cp2) / 2.0;
    // This sum is the final value when either colour is grey, since the grey's hue is 0.
    double hMean = hp1 + hp2;
    if (cp1 * cp2 != 0.0) {
        if (std::fabs(hp1 - hp2) <= 180.0) {
            hMean = (hp1 + hp2) / 2.0;
        } else {
            // Hues more than 180 apart have their mean on the other side of the circle: 350 and 10
            // give (360 - 360) / 2 = 0, not 180. The choice of adding or subtracting keeps the
            // mean from 0 up to 360.
            hMean = hp1 + hp2 < 360.0 ? (hp1 + hp2 + 360.0) / 2.0 : (hp1 + hp2 - 360.0) / 2.0;
        }
    }
    const double t = 1.0 - 0.17 * std::cos(radians(hMean - 30.0)) + 0.24 * std::cos(radians(2.0 * hMean)) +
                     0.32 * std::cos(radians(3.0 * hMean + 6.0)) - 0.20 * std::cos(radians(4.0 * hMean - 63.0));
    // A bump of 30 degrees around hue 275, in the blues, that fades quickly to either side;
    // through rT it decides where chroma and hue differences affect each other.
    const double dTheta = 30.0 * std::exp(-((hMean - 275.0) / 25.0) * ((hMean - 275.0) / 25.0));
    const double cpMean7 = std::pow(cpMean, 7.0);
    const double rC = 2.0 * std::sqrt(cpMean7 / (cpMean7 + std::pow(25.0, 7.0)));
    const double l50 = (lMean - 50.0) * (lMean - 50.0);
    // Lightness differences weigh most around L = 50, where sL is 1, and less towards black and
    // white. Black against white has a mean of exactly 50, so the distance is 100.
    const double sL = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    const double sC = 1.0 + 0.045 * cpMean;
    const double sH = 1.0 + 0.015 * cpMean * t;
    const double rT = -std::sin(radians(2.0 * dTheta)) * rC;
    const double l = dL / sL;
    const double c = dC / sC;
    const double h = dH / sH;
    // The last term may be negative, as it depends on the signs of c and h. Swapping the two
    // colours flips the signs of l, c and h together, so the distance stays the same.
    return std::sqrt(l * l + c * c + h * h + rT * c * h);
}

double ciede2000(const Srgb& first, const Srgb& second) { return ciede2000(cielabOf(first), cielabOf(second)); }

// Each of the three weight rows adds up to 1, so a grey gives equal l, m and s, and a and b vanish
// but for rounding. White has L = 1, not 100 as in CIELAB, so distances here are much smaller
// numbers. cbrt also accepts negative light.
Lab oklabOf(const LinearRgb& c) {
    const double l = std::cbrt(0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b);
    const double m = std::cbrt(0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b);
    const double s = std::cbrt(0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Lab oklabOf(const Srgb& colour) { return oklabOf(linearOf(colour)); }

double oklabDistance(const Lab& first, const Lab& second) {
    return std::sqrt((first.L - second.L) * (first.L - second.L) + (first.a - second.a) * (first.a - second.a) +
                     (first.b - second.b) * (first.b - second.b));
}

double oklabChroma(const Lab& colour) { return std::hypot(colour.a, colour.b); }

double hueDifference(const Srgb& first, const Srgb& second) {
    const Lab p = cielabOf(first);
    const Lab q = cielabOf(second);
    // A grey's a and b are rounding noise: it has no hue.
    if (std::hypot(p.a, p.b) < 0.01 || std::hypot(q.a, q.b) < 0.01) return 0.0;
    double d = std::fabs(degrees(std::atan2(p.b, p.a)) - degrees(std::atan2(q.b, q.a)));
    // The angles run from -180 to 180, so 170 and -170 differ by 340 before this turns it into 20.
    // The result lies between 0 and 180.
    return d > 180.0 ? 360.0 - d : d;
}

// Tries all 256 codes and keeps the one nearest in linear light, whereas encodedOf rounds on the
// encoded scale; the two may disagree close to the middle between codes. On a tie the lower code
// stays. Light outside 0 to 1 ends at code 0 or 255.
std::uint8_t codeOfLight(double light) {
    int best = 0;
    for (int code = 1; code < 256; ++code) {
        if (std::fabs(linearOf(static_cast<std::uint8_t>(code)) - light) <
            std::fabs(linearOf(static_cast<std::uint8_t>(best)) - light)) {
            best = code;
        }
    }
    return static_cast<std::uint8_t>(best);
}

// `side` must be above 0, or the loops would not advance, and `result` must have the source's
// size, since one index serves both. Blocks at the right and bottom edges may be smaller: a width
// of 10 with side 4 gives blocks 4, 4 and 2 wide.
std::vector<BlockMeans> blockMeans(const QualityImage& source, const QualityImage& result, std::uint32_t side) {
    std::vector<BlockMeans> blocks;
    for (std::uint32_t top = 0; top < source.height; top += side) {
        for (std::uint32_t left = 0; left < source.width; left += side) {
            BlockMeans block;
            block.x = left;
            block.y = top;
            for (std::uint32_t y = top; y < std::min(source.height, top + side); ++y) {
                for (std::uint32_t x = left; x < std::min(source.width, left + side); ++x) {
                    const std::size_t i = std::size_t{y} * source.width + x;
                    // The source's mask alone decides which pixels count, so both means are taken
                    // over the same positions.
                    if (!source.transparent.empty() && source.transparent[i]) continue;
                    const LinearRgb s = linearOf(source.pixels[i]);
                    const LinearRgb r = linearOf(result.pixels[i]);
                    block.source = {block.source.r + s.r, block.source.g + s.g, block.source.b + s.b};
                    block.result = {block.result.r + r.r, block.result.g + r.g, block.result.b + r.b};
                    ++block.pixels;
                }
            }
            // A wholly transparent block is left out, which also avoids dividing by 0. A block's
            // place must therefore be read from its x and y, not from its position in the list.
            if (block.pixels == 0) continue;
            const double n = static_cast<double>(block.pixels);
            block.source = {block.source.r / n, block.source.g / n, block.source.b / n};
            block.result = {block.result.r / n, block.result.g / n, block.result.b / n};
            blocks.push_back(block);
        }
    }
    return blocks;
}

Bytes bmpOf(const QualityImage& image) {
    BmpFile bmp;
    bmp.biWidth = image.width;
    bmp.biHeight = image.height;
    bmp.biBitCount = 24;
    bmp.biClrUsed = 0;
    bmp.palette.clear();
    // BMP rows are filled up to a multiple of 4 bytes: a width of 3 takes 9 bytes and 3 of
    // padding. The outer remainder turns 4 into 0 for rows that already fit, as with a width of 4.
    const std::size_t padding = (4 - std::size_t{image.width} * 3 % 4) % 4;
    for (std::uint32_t row = image.height; row-- > 0;) {  // bottom row first
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const Srgb& c = image.pixels[std::size_t{row} * image.width + x];
            bmp.pixelData.insert(bmp.pixelData.end(), {c.b, c.g, c.r});
        }
        bmp.pixelData.insert(bmp.pixelData.end(), padding, 0);
    }
    return encode(bmp);
}

// Calls `colour` once for each pixel, row by row from the top and left to right, so a function
// that keeps state between calls sees them in that order.
Bytes bmpOf(std::uint32_t width, std::uint32_t height, const std::function<Srgb(std::uint32_t x, std::uint32_t y)>& colour) {
    QualityImage image;
    image.width = width;
    image.height = height;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) image.pixels.push_back(colour(x, y));
    }
    return bmpOf(image);
}

std::vector<LinearRgb> blurred(const QualityImage& image, double sigma) {
    const std::size_t w = image.width;
    const std::size_t h = image.height;
    // Beyond three sigma the weights are negligible. A sigma of 1.5 gives a radius of 5 and so 11
    // weights; sigma must be above 0, as the exponent divides by its square.
    const int radius = static_cast<int>(std::ceil(3.0 * sigma));
    std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[static_cast<std::size_t>(i + radius)] = std::exp(-(i * i) / (2.0 * sigma * sigma));
        sum += kernel[static_cast<std::size_t>(i + radius)];
    }
    // With weights that add up to 1, a flat area keeps its light; the cut-off tails would
    // otherwise darken it slightly.
    for (double& k : kernel) k /= sum;
    std::vector<LinearRgb> light(w * h);
    for (std::size_t i = 0; i < light.size(); ++i) light[i] = linearOf(image.pixels[i]);
    const auto clampedIndex = [](long v, std::size_t size) {
        // Positions past an edge take the border pixel's light, so the borders are not darkened by
        // an imagined black surround.
        return static_cast<std::size_t>(std::clamp<long>(v, 0, static_cast<long>(size) - 1));
    };
    // A Gaussian can be split into a pass along the rows and one along the columns. At radius 5
    // that takes 22 samples a pixel instead of 121, and the second pass must read the first one's
    // output.
    std::vector<LinearRgb> across(w * h);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            LinearRgb acc;
            for (int i = -radius; i <= radius; ++i) {
                const LinearRgb& p = light[y * w + clampedIndex(static_cast<long>(x) + i, w)];
                const double k = kernel[static_cast<std::size_t>(i + radius)];
                acc.r += k * p.r;
                acc.g += k * p.g;
                acc.b += k * p.b;
            }
            across[y * w + x] = acc;
        }
    }
    std::vector<LinearRgb> out(w * h);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            LinearRgb acc;
            for (int i = -radius; i <= radius; ++i) {
                const LinearRgb& p = across[clampedIndex(static_cast<long>(y) + i, h) * w + x];
                const double k = kernel[static_cast<std::size_t>(i + radius)];
                acc.r += k * p.r;
                acc.g += k * p.g;
                acc.b += k * p.b;
            }
            out[y * w + x] = acc;
        }
    }
    return out;
}

QualityFigures qualityOf(const QualityImage& source, const QualityImage& result) {
    QualityFigures figures;
    const std::size_t count = std::size_t{source.width} * source.height;
    // An empty picture or a pixel count that does not match leaves the figures as they start out.
    // Only counts are compared here, so the caller has to pass pictures of the same width.
    if (count == 0 || result.pixels.size() != count || source.pixels.size() != count) return figures;
    const std::vector<LinearRgb> sourceBlurred = blurred(source);
    const std::vector<LinearRgb> resultBlurred = blurred(result);
    std::uint64_t opaque = 0;
    std::uint64_t chromatic = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!source.transparent.empty() && source.transparent[i]) continue;
        ++opaque;
        const Srgb& s = source.pixels[i];
        const Srgb& r = result.pixels[i];
        figures.ciede2000 += ciede2000(s, r);
        figures.oklab += oklabDistance(oklabOf(s), oklabOf(r));
        // Comparing blurred pictures forgives dithering: dots whose light averages to the source's
        // colour score well here, though they differ pixel by pixel in the figures above. The mask
        // decides which positions are counted, not what is blurred.
        figures.blurredOklab += oklabDistance(oklabOf(sourceBlurred[i]), oklabOf(resultBlurred[i]));
        const LinearRgb ls = linearOf(s);
        const LinearRgb lr = linearOf(r);
        // These differences keep their sign, so they show a drift of the whole picture: errors of
        // +0.1 and -0.1 cancel out, and a positive mean says the result has more light.
        figures.channelError[0] += lr.r - ls.r;
        figures.channelError[1] += lr.g - ls.g;
        figures.channelError[2] += lr.b - ls.b;
        // Only source pixels with three equal codes count as neutral; the result's pixel is then
        // tested for a visible tint, as a chroma of 0.02 or more.
        if (s.r == s.g && s.g == s.b) {
            ++figures.neutralPixels;
            if (oklabChroma(oklabOf(r)) >= 0.02) ++chromatic;
        }
    }
    if (opaque == 0) return figures;
    const double n = static_cast<double>(opaque);
    figures.ciede2000 /= n;
    figures.oklab /= n;
    figures.blurredOklab /= n;
    for (double& e : figures.channelError) e /= n;
    if (figures.neutralPixels != 0) {
        // A share of the neutral pixels, not of all opaque ones: 5 tinted among 20 neutral give
        // 0.25, however many coloured pixels there are.
        figures.chromaticOnNeutral = static_cast<double>(chromatic) / static_cast<double>(figures.neutralPixels);
    }
    return figures;
}

namespace {

// How much of source pixel `pixel` cell `cell` covers, when `size` pixels
// are shared among `cells` cells, in units of 1 / (cells * size) of the
// picture, so that every bound is a whole number: cell c spans
// [c * size, (c + 1) * size), pixel p spans [p * cells, (p + 1) * cells).
// Whole numbers keep every area exact, so that a cell exactly half
// transparent is told from one a little more than half.
std::uint64_t overlap(std::uint32_t cell, std::uint32_t cells, std::uint32_t pixel, std::uint32_t size) {
    // With 3 pixels shared among 2 cells, cell 0 spans [0, 3) and pixel 1 spans [2, 4), so they
    // overlap by 1. The values are unsigned, so spans that do not meet must be caught before
    // subtracting.
    const std::uint64_t low = std::max(std::uint64_t{cell} * size, std::uint64_t{pixel} * cells);
    const std::uint64_t high = std::min(std::uint64_t{cell + 1} * size, std::uint64_t{pixel + 1} * cells);
    return high > low ? high - low : 0;
}

}  // namespace

QualityGrid averagedTo(const QualityImage& image, std::uint32_t columns, std::uint32_t rows) {
    QualityGrid grid;
    if (columns == 0 || rows == 0 || image.width == 0 || image.height == 0) return grid;
    grid.columns = columns;
    grid.rows = rows;
    grid.light.assign(std::size_t{columns} * rows, LinearRgb{});
    grid.opaque.assign(std::size_t{columns} * rows, 0.0);
    for (std::uint32_t row = 0; row < rows; ++row) {
        // The source rows this cell row covers.
        const std::uint32_t firstY = static_cast<std::uint32_t>(std::uint64_t{row} * image.height / rows);
        // Rounded up, while the first row is rounded down, so that partly covered rows are
        // included. With 3 source rows on 2 cell rows, cell row 0 reads rows 0 and 1, and cell row
        // 1 reads rows 1 and 2; overlap shares row 1 between them.
        const std::uint32_t lastY =
            static_cast<std::uint32_t>((std::uint64_t{row + 1} * image.height + rows - 1) / rows);
        for (std::uint32_t column = 0; column < columns; ++column) {
            const std::uint32_t firstX = static_cast<std::uint32_t>(std::uint64_t{column} * image.width / columns);
            const std::uint32_t lastX =
                static_cast<std::uint32_t>((std::uint64_t{column + 1} * image.width + columns - 1) / columns);
            LinearRgb sum;
            // Areas in units of the overlaps' product: a cell is
            // width * height of them, far below 2^53, so exact as doubles.
            std::uint64_t weight = 0;
            std::uint64_t area = 0;
            for (std::uint32_t y = firstY; y < lastY && y < image.height; ++y) {
                const std::uint64_t wy = overlap(row, rows, y, image.height);
                for (std::uint32_t x = firstX; x < lastX && x < image.width; ++x) {
                    const std::uint64_t w = wy * overlap(column, columns, x, image.width);
                    // Counted before the mask is looked at, so that `area` holds the whole cell
                    // and `weight` just its opaque part.
                    area += w;
                    const std::size_t i = std::size_t{y} * image.width + x;
                    if (w == 0 || (!image.transparent.empty() && image.transparent[i])) continue;
                    const LinearRgb p = linearOf(image.pixels[i]);
                    const double share = static_cast<double>(w);
                    sum.r += share * p.r;
                    sum.g += share * p.g;
                    sum.b += share * p.b;
                    weight += w;
                }
            }
            const std::size_t at = std::size_t{row} * columns + column;
            const double opaque = static_cast<double>(weight);
            // Divided by the opaque weight alone, so transparent pixels do not darken the cell. A
            // cell without opaque pixels keeps its initial light and an opacity of 0, by which
            // gridError leaves it out.
            if (weight > 0) grid.light[at] = {sum.r / opaque, sum.g / opaque, sum.b / opaque};
            grid.opaque[at] = area > 0 ? opaque / static_cast<double>(area) : 0.0;
        }
    }
    return grid;
}

GridFigures gridError(const QualityGrid& grid, const QualityImage& shown) {
    GridFigures figures;
    const std::size_t count = std::size_t{grid.columns} * grid.rows;
    if (shown.width != grid.columns || shown.height != grid.rows || shown.pixels.size() != count) return figures;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        // A cell that is exactly half opaque is still compared. Cells that `shown` leaves
        // transparent are not, so `compared` has to be read along with the mean: a low error may
        // rest on few cells.
        if (grid.opaque[i] < 0.5 || (!shown.transparent.empty() && shown.transparent[i])) continue;
        sum += oklabDistance(oklabOf(grid.light[i]), oklabOf(shown.pixels[i]));
        ++figures.compared;
    }
    if (figures.compared != 0) figures.oklab = sum / static_cast<double>(figures.compared);
    return figures;
}
