// SPDX-License-Identifier: MIT
// sRGB's 8-bit codes and linear light, both ways, from tables written out
// in the source: every build, on every C library, gets the same bits.
#pragma once

#include <cstdint>

// The linear light (0 to 1) of an 8-bit sRGB code.
double lightOf(std::uint8_t code);

// The 256 values of lightOf, for loops that look many up.
const double* lightTable();

// The 8-bit code nearest to a linear light: 0 at or below 0, 255 at or
// above 1.
std::uint8_t codeOf(double linear);
