// SPDX-License-Identifier: MIT
#include "colour/spaces.h"

#include <cmath>

#include "colour/ieeemath.h"
#include "colour/srgb.h"

namespace {

// CIE's f(t): the cube root, and the straight line below (6/29)^3 that
// keeps its slope finite at black.
double labF(double t) {
    constexpr double kDelta = 6.0 / 29.0;
    // The two branches meet at t = (6/29)^3, about 0.008856: the line gives 2/29 + 4/29 = 6/29,
    // the cube root's own value there.
    return t > kDelta * kDelta * kDelta ? cubeRoot(t) : t / (3.0 * kDelta * kDelta) + 4.0 / 29.0;
}

}  // namespace

Light lightOfColour(const RGBColor& color) {
    return Light{lightOf(color.red), lightOf(color.green), lightOf(color.blue)};
}

LabColour cielabOf(const Light& c) {
    // sRGB's primaries to XYZ, relative to the D65 white.
    const double x = (0.4124564 * c.r + 0.3575761 * c.g + 0.1804375 * c.b) / 0.95047;
    // No division here, as the white's Y is 1: the three weights sum to 1.
    const double y = 0.2126729 * c.r + 0.7151522 * c.g + 0.0721750 * c.b;
    const double z = (0.0193339 * c.r + 0.1191920 * c.g + 0.9503041 * c.b) / 1.08883;
    const double fx = labF(x);
    const double fy = labF(y);
    const double fz = labF(z);
    // Black has f = 4/29 three times, so L = 116 * 4/29 - 16 = 0; white comes to about 100.
    return LabColour{116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

LabColour cielabOf(const RGBColor& color) { return cielabOf(lightOfColour(color)); }

LabColour oklabOf(const Light& c) {
    // These coefficients are repeated in refine.cpp's kToLms and kToLab, whose slopes are right
    // only while both copies agree.
    const double l = cubeRoot(0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b);
    const double m = cubeRoot(0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b);
    const double s = cubeRoot(0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b);
    // L runs from 0 to about 1 here, not to 100 as in cielabOf.
    return LabColour{0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
               1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
               0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

LabColour oklabOf(const RGBColor& color) { return oklabOf(lightOfColour(color)); }

// Distance from the grey axis; white's b sums to about 4e-8, so test greys against a tolerance,
// not zero.
double oklabChroma(const RGBColor& color) {
    const LabColour lab = oklabOf(color);
    return std::sqrt(lab.a * lab.a + lab.b * lab.b);
}
