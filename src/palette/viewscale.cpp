// SPDX-License-Identifier: MIT
#include "palette/viewscale.h"

#include <algorithm>

namespace {

// Linear light in fixed point: 1.0 is this. The darkest step, sRGB code 1,
// is some 5,000 of it, so averages keep every code apart.
constexpr std::uint32_t kLinearOne = 1u << 24;

// x to the power 2.4 for x in (0, 1], by basic arithmetic alone: x squared
// times the fifth root of x squared, the root by Newton's method from
// above. Its bits are the same wherever IEEE doubles are, which a C
// library's pow does not promise, and the tables below decide roundings.
double power24(double x) {
    const double square = x * x;
    double root = 1.0;
    for (int i = 0; i < 64; ++i) {
        const double r2 = root * root;
        root = (4.0 * root + square / (r2 * r2)) / 5.0;
    }
    return square * root;
}

// sRGB's decoding, of a value from 0 to 1.
double decoded(double v) { return v <= 0.04045 ? v / 12.92 : power24((v + 0.055) / 1.055); }

std::uint32_t fixedPoint(double linear) { return static_cast<std::uint32_t>(linear * kLinearOne + 0.5); }

struct LinearTables {
    std::uint32_t linear[256];  // each sRGB code in linear light
    std::uint32_t above[255];   // the least linear value that rounds to code c + 1: halfway codes, decoded
    LinearTables() {
        for (int c = 0; c < 256; ++c) linear[c] = fixedPoint(decoded(c / 255.0));
        for (int c = 0; c < 255; ++c) above[c] = fixedPoint(decoded((c + 0.5) / 255.0));
    }
};

const LinearTables& tables() {
    static const LinearTables made;
    return made;
}

// The sRGB code nearest to a linear value, as encoding and rounding give it.
std::uint8_t codeOf(std::uint64_t linear, const LinearTables& t) {
    return static_cast<std::uint8_t>(std::upper_bound(t.above, t.above + 255, linear) - t.above);
}

}  // namespace

void viewGrid(std::uint32_t width, std::uint32_t height, std::uint32_t columns, std::uint32_t& gridWidth,
              std::uint32_t& gridHeight) {
    if (columns == 0) columns = 1;
    gridWidth = width;
    gridHeight = height;
    if (width <= columns) return;
    gridWidth = columns;
    const std::uint64_t rows = (std::uint64_t{height} * columns + width / 2) / width;
    gridHeight = rows == 0 && height > 0 ? 1 : static_cast<std::uint32_t>(rows);
}

ViewPixels scaledDown(const ViewPixels& pixels, std::uint32_t columns) {
    std::uint32_t width = 0, height = 0;
    viewGrid(pixels.width, pixels.height, columns, width, height);
    if (width == pixels.width && height == pixels.height) return pixels;
    const LinearTables& t = tables();
    const std::uint32_t sourceWidth = pixels.width;
    const std::uint32_t sourceHeight = pixels.height;

    // Source column i spans [i * width, (i + 1) * width) units; the drawn
    // column it starts in, and the units it gives that one. Scaling down,
    // a source column is no wider than a drawn one, so the rest goes to the
    // next drawn column.
    std::vector<std::uint32_t> firstColumn(sourceWidth), firstShare(sourceWidth);
    for (std::uint32_t i = 0; i < sourceWidth; ++i) {
        const std::uint64_t start = std::uint64_t{i} * width;
        const auto x = static_cast<std::uint32_t>(start / sourceWidth);
        const std::uint64_t columnEnd = std::uint64_t{x + 1} * sourceWidth;
        firstColumn[i] = x;
        firstShare[i] = static_cast<std::uint32_t>(std::min<std::uint64_t>(columnEnd - start, width));
    }

    ViewPixels out;
    out.width = width;
    out.height = height;
    out.colors.resize(std::size_t{width} * height);
    std::vector<bool> clearOut(out.colors.size(), false);
    bool anyClear = false;
    // A drawn row's sums: its area is sourceWidth * sourceHeight units a
    // pixel, at most kMaxPixels, so the linear sums stay below 2^48.
    std::vector<std::uint64_t> red(width), green(width), blue(width), opaque(width), clear(width);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::fill(red.begin(), red.end(), 0);
        std::fill(green.begin(), green.end(), 0);
        std::fill(blue.begin(), blue.end(), 0);
        std::fill(opaque.begin(), opaque.end(), 0);
        std::fill(clear.begin(), clear.end(), 0);
        const std::uint64_t top = std::uint64_t{y} * sourceHeight;
        const std::uint64_t bottom = top + sourceHeight;
        for (auto row = static_cast<std::uint32_t>(top / height); std::uint64_t{row} * height < bottom; ++row) {
            const std::uint64_t rowTop = std::uint64_t{row} * height;
            const std::uint64_t share = std::min(rowTop + height, bottom) - std::max(rowTop, top);
            const std::size_t at = std::size_t{row} * sourceWidth;
            for (std::uint32_t i = 0; i < sourceWidth; ++i) {
                const std::uint32_t x = firstColumn[i];
                const std::uint64_t first = share * firstShare[i];
                const std::uint64_t second = share * (width - firstShare[i]);
                if (!pixels.clear.empty() && pixels.clear[at + i]) {
                    clear[x] += first;
                    if (second != 0) clear[x + 1] += second;
                    continue;
                }
                const RGBColor& c = pixels.colors[at + i];
                const std::uint64_t r = t.linear[c.red], g = t.linear[c.green], b = t.linear[c.blue];
                red[x] += r * first;
                green[x] += g * first;
                blue[x] += b * first;
                opaque[x] += first;
                if (second != 0) {
                    red[x + 1] += r * second;
                    green[x + 1] += g * second;
                    blue[x + 1] += b * second;
                    opaque[x + 1] += second;
                }
            }
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t i = std::size_t{y} * width + x;
            if (clear[x] > opaque[x]) {
                clearOut[i] = true;
                anyClear = true;
                out.colors[i] = RGBColor{0, 0, 0};
                continue;
            }
            const std::uint64_t w = opaque[x];
            out.colors[i] = RGBColor{codeOf((red[x] + w / 2) / w, t), codeOf((green[x] + w / 2) / w, t),
                                     codeOf((blue[x] + w / 2) / w, t)};
        }
    }
    if (anyClear) out.clear = std::move(clearOut);
    return out;
}
