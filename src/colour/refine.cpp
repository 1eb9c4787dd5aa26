// SPDX-License-Identifier: MIT
#include "colour/refine.h"

#include <algorithm>

#include "colour/ieeemath.h"
#include "colour/match.h"
#include "colour/spaces.h"
#include "colour/srgb.h"

namespace {

// The blur the eye gives a dither from a distance: a Gaussian of sigma 2
// pixels, cut at 3 sigma.
constexpr int kRadius = 6;
// The blur's autocorrelation, the weight one pixel's error has at another
// in the blurred picture's squared error: twice as wide.
constexpr int kReach = 2 * kRadius;

struct Kernels {
    double blur[2 * kRadius + 1];
    double reach[2 * kReach + 1];
};

Kernels kernels() {
    Kernels k{};
    double sum = 0;
    for (int i = -kRadius; i <= kRadius; ++i) {
        k.blur[i + kRadius] = expOfNegative(-static_cast<double>(i * i) / 8.0);
        sum += k.blur[i + kRadius];
    }
    for (double& v : k.blur) v /= sum;
    for (int d = -kReach; d <= kReach; ++d) {
        double a = 0;
        for (int i = -kRadius; i <= kRadius; ++i) {
            const int j = i + d;
            if (j >= -kRadius && j <= kRadius) a += k.blur[i + kRadius] * k.blur[j + kRadius];
        }
        k.reach[d + kReach] = a;
    }
    return k;
}

// A picture of three values a pixel convolved with a kernel of `radius`
// along rows and then along columns, as zero beyond the edges.
std::vector<double> convolved(const std::vector<double>& in, std::size_t w, std::size_t h, const double* kernel,
                              int radius) {
    std::vector<double> across(in.size(), 0.0), out(in.size(), 0.0);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            double sum[3] = {0, 0, 0};
            for (int d = -radius; d <= radius; ++d) {
                const long xx = static_cast<long>(x) + d;
                if (xx < 0 || xx >= static_cast<long>(w)) continue;
                const double* v = &in[3 * (y * w + static_cast<std::size_t>(xx))];
                const double k = kernel[d + radius];
                sum[0] += k * v[0];
                sum[1] += k * v[1];
                sum[2] += k * v[2];
            }
            double* o = &across[3 * (y * w + x)];
            o[0] = sum[0];
            o[1] = sum[1];
            o[2] = sum[2];
        }
    }
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            double sum[3] = {0, 0, 0};
            for (int d = -radius; d <= radius; ++d) {
                const long yy = static_cast<long>(y) + d;
                if (yy < 0 || yy >= static_cast<long>(h)) continue;
                const double* v = &across[3 * (static_cast<std::size_t>(yy) * w + x)];
                const double k = kernel[d + radius];
                sum[0] += k * v[0];
                sum[1] += k * v[1];
                sum[2] += k * v[2];
            }
            double* o = &out[3 * (y * w + x)];
            o[0] = sum[0];
            o[1] = sum[1];
            o[2] = sum[2];
        }
    }
    return out;
}

// OKLab's matrices: linear light to LMS, and the cube roots of LMS to L, a, b.
constexpr double kToLms[3][3] = {{0.4122214708, 0.5363325363, 0.0514459929},
                                 {0.2119034982, 0.6806995451, 0.1073969566},
                                 {0.0883024619, 0.2817188376, 0.6299787005}};
constexpr double kToLab[3][3] = {{0.2104542553, 0.7936177850, -0.0040720468},
                                 {1.9779984951, -2.4285922050, 0.4505937099},
                                 {0.0259040371, 0.7827717662, -0.8086757660}};

// How OKLab moves with a small change of light near `light`: the matrix
// that takes a change of linear light to the change of L, a and b.
struct Weighing {
    double m[3][3];
};
Weighing weighingAt(const double light[3]) {
    // The cube root's slope, 1 / (3 x^(2/3)), kept finite near black.
    constexpr double kFloor = 0.0005;
    double slope[3];
    for (int i = 0; i < 3; ++i) {
        double lms = kToLms[i][0] * light[0] + kToLms[i][1] * light[1] + kToLms[i][2] * light[2];
        lms = lms < kFloor ? kFloor : lms;
        const double root = cubeRoot(lms);
        slope[i] = 1.0 / (3.0 * root * root);
    }
    Weighing w{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int i = 0; i < 3; ++i) sum += kToLab[r][i] * slope[i] * kToLms[i][c];
            w.m[r][c] = sum;
        }
    }
    return w;
}

void apply(const Weighing& w, const double in[3], double out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = w.m[r][0] * in[0] + w.m[r][1] * in[1] + w.m[r][2] * in[2];
}

// Rounds over the picture at most: on the quality pictures 2 rounds give
// 0.53 of libimagequant's blurred error, 4 rounds 0.47, 8 rounds 0.43, 16
// rounds 0.41 for twice the time.
constexpr int kRounds = 8;
// How far a change's weight is carried in the autocorrelation: beyond 8
// pixels it is under 2 % of the centre's, and carrying it changes no
// figure.
constexpr std::size_t kCarried = 8;

}  // namespace

void refineDither(std::uint32_t width, std::uint32_t height, const std::vector<RGBColor>& colors,
                  const std::vector<bool>& skip, const Palette& palette, std::vector<std::uint8_t>& indices) {
    const std::size_t w = width, h = height, pixels = w * h;
    if (colors.size() != pixels || indices.size() != pixels || (!skip.empty() && skip.size() != pixels)) return;
    if (pixels == 0 || palette.count < 2) return;
    const Kernels k = kernels();
    const double* const linear = lightTable();
    const PaletteMatcher matcher(palette);
    const std::uint32_t entries = matcher.count();
    EntryLights entryLight;
    entryLightsOf(matcher, entryLight);
    bool greyHeld[256];
    for (unsigned v = 0; v < 256; ++v) {
        const std::uint8_t code = static_cast<std::uint8_t>(v);
        greyHeld[v] = matcher.greysBracket(cielabOf(RGBColor{code, code, code}).L);
    }
    const auto skipped = [&](std::size_t i) { return !skip.empty() && skip[i]; };

    // The source's light, and blurred: where OKLab's weighing is taken.
    // Each buffer goes once it has served: a picture of 16 million pixels
    // needs some 150 bytes a pixel at the most.
    std::vector<double> error(3 * pixels, 0.0);
    for (std::size_t i = 0; i < pixels; ++i) {
        error[3 * i] = linear[colors[i].red];
        error[3 * i + 1] = linear[colors[i].green];
        error[3 * i + 2] = linear[colors[i].blue];
    }
    std::vector<Weighing> weighing(pixels);
    {
        const std::vector<double> seen = convolved(error, w, h, k.blur, kRadius);
        for (std::size_t i = 0; i < pixels; ++i) weighing[i] = weighingAt(&seen[3 * i]);
    }

    // Each pixel's weighed error (in place of its light), and that spread
    // by the blur's autocorrelation: a change of a pixel by d changes the
    // blurred picture's squared error by 2 d . spread + |d|^2 at the centre.
    for (std::size_t i = 0; i < pixels; ++i) {
        double* const here = &error[3 * i];
        if (skipped(i) || indices[i] >= entries) {
            here[0] = here[1] = here[2] = 0.0;
            continue;
        }
        const double diff[3] = {entryLight[indices[i]][0] - here[0], entryLight[indices[i]][1] - here[1],
                                entryLight[indices[i]][2] - here[2]};
        apply(weighing[i], diff, here);
    }
    std::vector<double> spread = convolved(error, w, h, k.reach, kReach);
    std::vector<double>().swap(error);
    const double centre = k.reach[kReach] * k.reach[kReach];

    for (int round = 0; round < kRounds; ++round) {
        std::size_t changed = 0;
        for (std::size_t y = 0; y < h; ++y) {
            for (std::size_t step = 0; step < w; ++step) {
                const std::size_t x = y % 2 == 0 ? step : w - 1 - step;
                const std::size_t i = y * w + x;
                if (skipped(i) || indices[i] >= entries) continue;
                const RGBColor& c = colors[i];
                const EntrySet among =
                    c.red == c.green && c.green == c.blue && greyHeld[c.red] ? matcher.greys() : kEveryEntry;
                const std::uint8_t now = indices[i];
                const double* s = &spread[3 * i];
                double best = 0;
                std::uint8_t chosen = now;
                double move[3] = {0, 0, 0};
                for (std::uint32_t e = 0; e < entries; ++e) {
                    if (e == now || (among >> e & 1u) == 0) continue;
                    const double diff[3] = {entryLight[e][0] - entryLight[now][0], entryLight[e][1] - entryLight[now][1],
                                            entryLight[e][2] - entryLight[now][2]};
                    double d[3];
                    apply(weighing[i], diff, d);
                    const double gain =
                        2.0 * (d[0] * s[0] + d[1] * s[1] + d[2] * s[2]) + centre * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                    if (gain < best) {
                        best = gain;
                        chosen = static_cast<std::uint8_t>(e);
                        move[0] = d[0];
                        move[1] = d[1];
                        move[2] = d[2];
                    }
                }
                if (chosen == now) continue;
                indices[i] = chosen;
                ++changed;
                const std::size_t y0 = y >= kCarried ? y - kCarried : 0;
                const std::size_t y1 = std::min(h - 1, y + kCarried);
                const std::size_t x0 = x >= kCarried ? x - kCarried : 0;
                const std::size_t x1 = std::min(w - 1, x + kCarried);
                for (std::size_t yy = y0; yy <= y1; ++yy) {
                    const double ky = k.reach[yy + kReach - y];
                    double* row = &spread[3 * (yy * w)];
                    for (std::size_t xx = x0; xx <= x1; ++xx) {
                        const double kk = ky * k.reach[xx + kReach - x];
                        row[3 * xx] += kk * move[0];
                        row[3 * xx + 1] += kk * move[1];
                        row[3 * xx + 2] += kk * move[2];
                    }
                }
            }
        }
        if (changed == 0) break;
    }
}
