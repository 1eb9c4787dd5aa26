// SPDX-License-Identifier: MIT
// The one colour difference every mapping uses: CIEDE2000 (Sharma, Wu and
// Dalal's formulation, kL = kC = kH = 1), under which the palette colour
// picked is the one a person would call closest. Unlike a distance in
// OKLab, it weighs hue and chroma as the CIE found people weigh them: a
// dark green goes to black, not to the maroon across the colour wheel, and
// a grey to a grey. Computed from the ieeemath functions, so that the same
// colours give the same bits everywhere.
#pragma once

#include "colour/spaces.h"
#include "picture/picture.h"

// A colour ready for many differences: its L*, a*, b*, chroma, and the
// direction of its hue (a*, b* over the chroma; 0, 0 for a grey).
typedef struct tagLabPoint {
    double L;
    double a;
    double b;
    double C;
    double hueA;
    double hueB;
} LabPoint;

LabPoint labPointOf(const LabColour& lab);

// CIEDE2000 squared (the square root changes no comparison).
double ciede2000Squared(const LabPoint& first, const LabPoint& second);

// The same, or, when it is certainly above `limit`, a value above `limit`
// that it is at least: cheaper for a colour that loses a comparison.
double ciede2000SquaredUnless(const LabPoint& first, const LabPoint& second, double limit);

// A lower bound of ciede2000Squared that costs a fraction of it: the
// lightness term with S_L at its largest for the pair's mean L*, and the
// a*b* plane's distance over S_C at its largest (G = 0.5), shrunk by what
// the rotation term can take away at most: next to nothing when the mean
// hue lies far from blue, else at most with R_T = -sqrt 3. A palette entry
// whose bound is already past the best difference found cannot be the
// nearest. Inline, so that a search over a palette's entries makes one
// loop of it.
//
// S_L = 1 + 0.015 t / sqrt(20 + t) with t = (L - 50)^2 is at most
// 1 + 0.015 |L - 50|. S_H is below S_C (T is below 2), and S_C at most
// 1 + 0.045 * 1.5 times the mean chroma, since C' is at most (1 + G) C; so
// the chroma and hue terms together are at least the a'b plane's squared
// distance, at least the a*b* plane's, over S_C^2. The rotation term takes
// at most sqrt(3) / 2 of them; but where the mean hue lies more than 60
// degrees from 275 it takes at most 0.0017 R_C, below 0.0034. Scaling a*
// by 1 + G (at most 1.5) turns a hue by at most 12 degrees, so that is so
// when the hues of a* and b* lie within 150 degrees of each other (their
// unit vectors' sum at least 2 cos 75 long, so that the shorter arc cannot
// change sides) and that sum's direction is more than 72 degrees from 275;
// or, for a grey and a colour, when the colour's hue is.
inline double ciede2000LowerBoundSquared(const LabPoint& p, const LabPoint& q) {
    constexpr double kNearBlue = 1.0 - 0.86602540378443864676;
    constexpr double kFarFromBlue = 1.0 - 0.0034;
    constexpr double kCos72Squared = 0.095491502812526274;  // cos^2 72
    constexpr double kArcSquared = 0.26794919243112270;     // (2 cos 75)^2
    constexpr double kCos275 = 0.087155742747658173558;
    constexpr double kSin275 = -0.99619469809174553230;
    const double dL = q.L - p.L;
    const double mid = 0.5 * (p.L + q.L) - 50.0;
    const double sL = 1.0 + 0.015 * (mid < 0.0 ? -mid : mid);
    const double da = q.a - p.a;
    const double db = q.b - p.b;
    const double sC = 1.0 + 0.03375 * (p.C + q.C);
    const double u = p.hueA + q.hueA;
    const double v = p.hueB + q.hueB;
    const double length2 = u * u + v * v;
    const double towardBlue = u * kCos275 + v * kSin275;
    const bool awayFromBlue = towardBlue < 0.0 || towardBlue * towardBlue < kCos72Squared * length2;
    const bool grey = p.C == 0.0 || q.C == 0.0;
    const bool far = awayFromBlue && (grey || length2 >= kArcSquared);
    return dL * dL / (sL * sL) + (far ? kFarFromBlue : kNearBlue) * (da * da + db * db) / (sC * sC);
}

// The CIEDE2000 difference of two colours: 0 for the same colour, about 1
// for a just noticeable difference, 23.2 from #1E3C1E to black.
double colourDifference(const RGBColor& first, const RGBColor& second);
double colourDifference(const LabColour& first, const LabColour& second);

// How far apart two colours' hues lie on the colour wheel (CIE LCh), in
// degrees from 0 to 180; 0 when either is a grey (chroma under 0.01),
// which has no hue.
double hueDifference(const RGBColor& first, const RGBColor& second);
double hueDifference(const LabColour& first, const LabColour& second);
