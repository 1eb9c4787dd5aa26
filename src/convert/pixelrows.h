// SPDX-License-Identifier: MIT
// Reading the pixel rows of the input into the pixel store.
#pragma once

#include <cstdint>
#include <cstdio>

// The input positioned at its pixel data. A position the platform cannot
// seek to reads as the end of the file, exactly like one past the end.
typedef struct tagPixelSource {
    std::FILE* Fn;
    bool pastEnd;
    int readErrno;    // why a read failed, after kReadFailed
} PixelSource;

PixelSource positionAt(std::FILE* Fn, std::uint32_t bfOffBits);

// Padding bytes that end every row in the file: rows are padded to a
// multiple of 4 bytes. Valid for widths up to kMaxWidth.
std::int16_t paddingPerRow(std::uint16_t width);

inline constexpr int kRowsLoaded = 0;
inline constexpr int kEndInRow = 1;       // the file ended inside a row's pixels
inline constexpr int kEndInPadding = 2;   // the file ended inside a row's padding
inline constexpr int kReadFailed = 3;     // a read failed (an I/O error, not the end of the file)

// Reads `height` rows of width / 2 bytes, each followed by `bytesLeftOver`
// padding bytes, from the bottom row of the image up, and stores them top row
// first in `store`, which must hold (width / 2) * height bytes. Prints
// "EOL non-zero" for every padding byte that is not zero, as it is met.
int loadPixelRows(PixelSource& source, std::uint16_t width, std::uint16_t height,
                  std::int16_t bytesLeftOver, unsigned char* store);
