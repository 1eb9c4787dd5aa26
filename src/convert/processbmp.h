// Conversion of an accepted BMP (4 bits per pixel, no compression) into C
// source text: the pixel store, the index shift and processBMP itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The pixel store holds the image top row first, two pixels a byte (left
// pixel in the high nibble), rows packed with no gaps. 38400 bytes is exactly
// a 320 by 240 picture.
inline constexpr std::size_t kPixelStoreSize = 38400;
extern unsigned char fileBuffer[kPixelStoreSize];

// Widest image handled: at 16376 the row-size arithmetic, width * 4 + 31,
// is 65535 and still fits the 16-bit width; two more would wrap it.
inline constexpr std::uint32_t kMaxWidth = 16376;
// Tallest image handled: the largest height whose top bit is clear, so a
// top-down file (negative height) is refused rather than read as huge.
inline constexpr std::uint32_t kMaxHeight = 32767;

// Whether an image of these header dimensions can be converted, and if not,
// why. The odd-width case is tested first and wins over the others.
inline constexpr int kRangeOk = 0;
inline constexpr int kRangeOddWidth = 1;
inline constexpr int kRangeTooWide = 2;
inline constexpr int kRangeBadHeight = 3;       // 0, or above kMaxHeight
inline constexpr int kRangeTooManyBytes = 4;    // packed pixels exceed the store
int checkImageRange(std::uint32_t biWidth, std::uint32_t biHeight);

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
