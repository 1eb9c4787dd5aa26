// SPDX-License-Identifier: MIT
// Conversion of an accepted BMP (4 bits per pixel, no compression) into C
// source text: the pixel store, the index shift and processBMP itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/limits.h"

// The pixel store holds the image top row first, two pixels a byte (left
// pixel in the high nibble), rows packed with no gaps.
extern unsigned char fileBuffer[kPixelStoreSize];

// The colour index shift applied to every pixel on the way out: index n is
// written as (n + 1) mod 16, so 0..14 become 1..15 and 15 becomes 0.
constexpr std::int8_t getMappedColor(int colorFromBMP) {
    return static_cast<std::int8_t>((colorFromBMP + 1) & 0x0F);
}

// The identifier root taken from the output file name: everything before its
// first '.', directory parts included; the whole name when it has no '.'.
std::string_view rootNameOf(const char* outFileName);

inline constexpr int kConvertDone = 0;
inline constexpr int kConvertFailed = -1;

// Converts BMPFileName, whose headers accessBMP has already read into
// BMPHeader and BMPInfo, into the C file outFileName, and prints the outcome.
// Returns kConvertFailed after printing why when the conversion cannot be
// finished; the output file is then left as far as it had been written.
int processBMP(const char* BMPFileName, const char* outFileName);
