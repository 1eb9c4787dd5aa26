// SPDX-License-Identifier: MIT
// The few functions beyond arithmetic that colour work needs, built from
// + - * / and sqrt alone, which IEEE 754 rounds correctly everywhere. The C
// libraries' cbrt, atan2, sin, cos and exp differ in their last bits from
// one library to the next (glibc, mingw's, a future one), and a nearest
// colour or a dither's choice can turn on a last bit: with these, a
// picture maps to the same bytes on every system. (The colour library is
// compiled without fused multiply-add for the same reason.)
#pragma once

// The real cube root; negative for negative x.
double cubeRoot(double x);

// The angle of (x, y) in degrees, -180 to 180; 0 for (0, 0).
double atan2Degrees(double y, double x);

// The sine of an angle in radians, for |x| up to about 1.1.
double sineOfSmall(double x);

// e^x for x from -700 to 0 (0 below); within a few units in the last place
// of the true value.
double expOfNegative(double x);
