// SPDX-License-Identifier: MIT
#include "colour/ieeemath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// A first guess from the exponent's bits (within 4%), then Halley's steps,
// each of which cubes the relative error.
double cubeRoot(double x) {
    if (x < 0.0) return -cubeRoot(-x);
    if (!(x > 0.0)) return 0.0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    bits = bits / 3 + 0x2A9F7893782DA1CEu;
    double y = 0.0;
    std::memcpy(&y, &bits, sizeof y);
    for (int step = 0; step < 3; ++step) {
        const double y3 = y * y * y;
        y = y * (y3 + 2.0 * x) / (2.0 * y3 + x);
    }
    return y;
}

// atan(t) for t in [0, 1], halved twice through atan(t) = 2 atan(t / (1 +
// sqrt(1 + t^2))) to at most tan(pi / 16), where nine terms of the series
// leave an error below 3e-15.
double atan2Degrees(double y, double x) {
    const double ax = x < 0.0 ? -x : x;
    const double ay = y < 0.0 ? -y : y;
    if (!(ax > 0.0) && !(ay > 0.0)) return 0.0;
    const bool steep = ay > ax;
    double t = steep ? ax / ay : ay / ax;
    t = t / (1.0 + std::sqrt(1.0 + t * t));
    t = t / (1.0 + std::sqrt(1.0 + t * t));
    const double t2 = t * t;
    double series = 1.0 / 17.0;
    for (int k = 15; k >= 1; k -= 2) series = 1.0 / k - t2 * series;
    double angle = 4.0 * t * series;
    if (steep) angle = kPi / 2.0 - angle;
    if (x < 0.0) angle = kPi - angle;
    if (y < 0.0) angle = -angle;
    return angle * (180.0 / kPi);
}

double sineOfSmall(double x) {
    const double x2 = x * x;
    // x - x^3/3! + ... + x^21/21!, from the innermost term out.
    double series = 1.0;
    for (int k = 21; k >= 3; k -= 2) series = 1.0 - x2 / (static_cast<double>(k) * (k - 1)) * series;
    return x * series;
}

// e^(x / 2^n) by its series, for |x / 2^n| at most 1/2, then squared n
// times.
double expOfNegative(double x) {
    if (!(x > -745.0)) return 0.0;
    int halvings = 0;
    while (x < -0.5) {
        x /= 2.0;
        ++halvings;
    }
    double series = 1.0;
    for (int k = 18; k >= 1; --k) series = 1.0 + x / k * series;
    for (int i = 0; i < halvings; ++i) series *= series;
    return series;
}
