// SPDX-License-Identifier: MIT
// The pictures pelgen converts: what its pixel store and its 16-bit
// dimensions hold. The conversion checks them, and pelgen-palette names
// them when it writes a picture that pelgen would refuse.
#pragma once

#include <cstddef>
#include <cstdint>

// 38400 bytes is exactly a 320 by 240 picture at two pixels a byte.
inline constexpr std::size_t kPixelStoreSize = 38400;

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

