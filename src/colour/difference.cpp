// SPDX-License-Identifier: MIT
#include "colour/difference.h"

#include <cmath>

#include "colour/ieeemath.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double k25To7 = 6103515625.0;  // 25^7

double toThe7th(double x) {
    const double x2 = x * x;
    return x2 * x2 * x2 * x;
}

// cos and sin of the angles in CIEDE2000's hue weighting.
constexpr double kCos30 = 0.86602540378443864676;
constexpr double kSin30 = 0.5;
constexpr double kCos6 = 0.99452189536827333692;
constexpr double kSin6 = 0.10452846326765347140;
constexpr double kCos63 = 0.45399049973954679156;
constexpr double kSin63 = 0.89100652418836786236;
constexpr double kCos275 = 0.087155742747658173558;
constexpr double kSin275 = -0.99619469809174553230;
constexpr double kCos150 = -0.86602540378443864676;

// T, the hue weighting, at the hue whose direction is (c, s): the cosines
// of multiples of the angle from those of the angle, so no cosine is taken.
double hueWeighting(double c, double s) {
    const double c2 = c * c - s * s;
    const double s2 = 2.0 * c * s;
    const double c3 = c * c2 - s * s2;
    const double s3 = s * c2 + c * s2;
    const double c4 = c2 * c2 - s2 * s2;
    const double s4 = 2.0 * s2 * c2;
    return 1.0 - 0.17 * (c * kCos30 + s * kSin30) + 0.24 * c2 + 0.32 * (c3 * kCos6 - s3 * kSin6) -
           0.20 * (c4 * kCos63 + s4 * kSin63);
}

// The rotation term's angle, delta theta in degrees, at the mean hue whose
// direction is (c, s). More than 150 degrees from 275 it is below 1e-14
// degrees, and is taken as 0.
double rotationAngle(double c, double s) {
    if (c * kCos275 + s * kSin275 < kCos150) return 0.0;
    double h = atan2Degrees(s, c);
    if (h < 0.0) h += 360.0;
    const double e = (h - 275.0) / 25.0;
    return 30.0 * expOfNegative(-(e * e));
}

}  // namespace

LabPoint labPointOf(const LabColour& lab) {
    const double c = std::sqrt(lab.a * lab.a + lab.b * lab.b);
    return LabPoint{lab.L, lab.a, lab.b, c, c > 0.0 ? lab.a / c : 0.0, c > 0.0 ? lab.b / c : 0.0};
}

// As Sharma, Wu and Dalal give it, but for the hue angles, which are not
// taken: delta H' comes from the cross and dot products of the two (a', b)
// vectors, and the mean hue's direction is the sum of their unit vectors
// (the bisector of the shorter arc, which is the formula's mean when the
// hues lie apart by less than 180 degrees, and its mean +- 180 otherwise,
// the same direction for the cosines of T). Only the rotation term, near
// blue, needs the mean hue as an angle.
double ciede2000Squared(const LabPoint& p, const LabPoint& q) { return ciede2000SquaredUnless(p, q, HUGE_VAL); }

// The rotation term is the one costly part (an angle, an exponential, a
// sine), and it only matters near blue: more than 60 degrees from 275 its
// angle is below 30 e^-5.76 = 0.095 degrees, and R_T at most 0.0034 R_C.
// There the other terms with R_T at that bound are computed first, and
// when they already exceed `limit` they are returned as they are.
double ciede2000SquaredUnless(const LabPoint& p, const LabPoint& q, double limit) {
    const double c7 = toThe7th(0.5 * (p.C + q.C));
    const double g = 0.5 * (1.0 - std::sqrt(c7 / (c7 + k25To7)));
    const double a1 = (1.0 + g) * p.a;
    const double a2 = (1.0 + g) * q.a;
    const double cp1 = std::sqrt(a1 * a1 + p.b * p.b);
    const double cp2 = std::sqrt(a2 * a2 + q.b * q.b);
    const double product = cp1 * cp2;

    double dH = 0.0;
    double hueC = 1.0;  // the mean hue's direction; hue 0 when neither has one
    double hueS = 0.0;
    if (product != 0.0) {
        const double dot = a1 * a2 + p.b * q.b;
        const double cross = a1 * q.b - p.b * a2;
        // 2 (C1' C2' - dot), without the cancellation of two near numbers
        // when the hues are close.
        const double dH2 = dot > 0.0 ? 2.0 * cross * cross / (product + dot) : 2.0 * (product - dot);
        dH = cross < 0.0 ? -std::sqrt(dH2) : std::sqrt(dH2);
        double u = a1 / cp1 + a2 / cp2;
        double v = p.b / cp1 + q.b / cp2;
        if (u == 0.0 && v == 0.0) {
            // Opposite hues: the formula's mean is the first hue plus 90.
            u = -p.b / cp1;
            v = a1 / cp1;
        }
        const double n = std::sqrt(u * u + v * v);
        hueC = u / n;
        hueS = v / n;
    } else if (cp1 != 0.0) {
        hueC = a1 / cp1;
        hueS = p.b / cp1;
    } else if (cp2 != 0.0) {
        hueC = a2 / cp2;
        hueS = q.b / cp2;
    }

    const double dL = q.L - p.L;
    const double dC = cp2 - cp1;
    const double lMean = 0.5 * (p.L + q.L);
    const double cpMean = 0.5 * (cp1 + cp2);
    const double l50 = (lMean - 50.0) * (lMean - 50.0);
    const double sL = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    const double sC = 1.0 + 0.045 * cpMean;
    const double sH = 1.0 + 0.015 * cpMean * hueWeighting(hueC, hueS);
    const double cp7 = toThe7th(cpMean);
    const double rC = 2.0 * std::sqrt(cp7 / (cp7 + k25To7));
    const double l = dL / sL;
    const double c = dC / sC;
    const double h = dH / sH;
    const double terms = l * l + c * c + h * h;
    if (hueC * kCos275 + hueS * kSin275 < 0.5) {
        const double ch = c * h;
        const double atLeast = terms - 0.0034 * rC * (ch < 0.0 ? -ch : ch);
        if (atLeast > limit) return atLeast;
    }
    const double rT = -sineOfSmall(2.0 * rotationAngle(hueC, hueS) * (kPi / 180.0)) * rC;
    return terms + rT * c * h;
}

double colourDifference(const LabColour& first, const LabColour& second) {
    return std::sqrt(ciede2000Squared(labPointOf(first), labPointOf(second)));
}

double colourDifference(const RGBColor& first, const RGBColor& second) {
    return colourDifference(cielabOf(first), cielabOf(second));
}

double hueDifference(const LabColour& first, const LabColour& second) {
    const LabPoint p = labPointOf(first);
    const LabPoint q = labPointOf(second);
    if (p.C < 0.01 || q.C < 0.01) return 0.0;
    double d = atan2Degrees(p.b, p.a) - atan2Degrees(q.b, q.a);
    if (d < 0.0) d = -d;
    return d > 180.0 ? 360.0 - d : d;
}

double hueDifference(const RGBColor& first, const RGBColor& second) {
    return hueDifference(cielabOf(first), cielabOf(second));
}
