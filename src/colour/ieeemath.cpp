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

// e^x = 2^k e^r with k the nearest integer to x / ln 2, so that |r| is at
// most ln 2 / 2, where 15 terms of the series leave an error below 1e-19;
// ln 2 is taken in two parts, as fdlibm does, so that k ln 2 is exact to
// far below r's last bit, and 2^k is made from its bits.
double expOfNegative(double x) {
    if (!(x > -700.0)) return 0.0;
    constexpr double kLn2High = 0x1.62e42feep-1;        // ln 2's first 32 bits: k times it is exact
    constexpr double kLn2Low = 0x1.a39ef35793c76p-33;  // the rest
    const double k = std::floor(x / 0x1.62e42fefa39efp-1 + 0.5);
    const double r = (x - k * kLn2High) - k * kLn2Low;
    double series = 1.0;
    for (int n = 15; n >= 1; --n) series = 1.0 + r / n * series;
    const std::uint64_t bits = static_cast<std::uint64_t>(1023 + static_cast<std::int64_t>(k)) << 52;
    double twoToK = 0.0;
    std::memcpy(&twoToK, &bits, sizeof twoToK);
    return series * twoToK;
}
