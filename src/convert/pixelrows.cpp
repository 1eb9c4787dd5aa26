// SPDX-License-Identifier: MIT
#include "convert/pixelrows.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>

#include "console.h"
#include "texts.h"

PixelSource positionAt(std::FILE* Fn, std::uint32_t bfOffBits) {
    // Seeking past the end succeeds and the first read then fails; an offset
    // the platform cannot seek to at all (beyond a 32-bit long, or input that
    // is not seekable) is treated the same way.
#if LONG_MAX < 0xFFFFFFFF
    if (bfOffBits > static_cast<unsigned long>(LONG_MAX)) return PixelSource{Fn, true, 0};
#endif
    const bool reached = std::fseek(Fn, static_cast<long>(bfOffBits), SEEK_SET) == 0;
    return PixelSource{Fn, !reached, 0};
}

std::int16_t paddingPerRow(std::uint16_t width) {
    // Up to kMaxWidth this int arithmetic equals the 16-bit arithmetic the
    // format's row rule is usually written in.
    const int rowBytes = ((width * 4 + 31) / 32) * 4;
    return static_cast<std::int16_t>(rowBytes - width / 2);
}

namespace {

// How many of the n bytes could be read. A short read leaves the bytes it
// did get in dst, as reading them one at a time would have.
std::size_t readBytes(PixelSource& source, unsigned char* dst, std::size_t n) {
    if (source.pastEnd || n == 0) return 0;
    const std::size_t got = std::fread(dst, 1, n, source.Fn);
    if (got != n && std::ferror(source.Fn) != 0) source.readErrno = errno != 0 ? errno : EIO;
    return got;
}

// Why a short read was short: the end of the file, or an error.
int shortRead(const PixelSource& source, int atEnd) {
    return source.readErrno != 0 ? kReadFailed : atEnd;
}

// Reverses the order of `height` rows in place.
void putTopRowFirst(unsigned char* rows, std::size_t rowLength, std::size_t height) {
    for (std::size_t top = 0, bottom = height; top + 1 < bottom; ++top, --bottom) {
        unsigned char* const topRow = rows + top * rowLength;
        std::swap_ranges(topRow, topRow + rowLength, rows + (bottom - 1) * rowLength);
    }
}

}  // namespace

int loadPixelRows(PixelSource& source, std::uint16_t width, std::uint16_t height,
                  std::int16_t bytesLeftOver, unsigned char* store) {
    const std::size_t rowLength = width / 2u;
    const auto padLength = static_cast<std::size_t>(bytesLeftOver);

    // The file holds the bottom row first. Rows without padding are one
    // block, read at once and then put top row first.
    if (padLength == 0) {
        const std::size_t blockLength = rowLength * height;
        if (readBytes(source, store, blockLength) != blockLength) return shortRead(source, kEndInRow);
        putTopRowFirst(store, rowLength, height);
        return kRowsLoaded;
    }
    unsigned char padding[4];
    for (std::size_t y = height; y-- > 0;) {
        if (readBytes(source, store + y * rowLength, rowLength) != rowLength) {
            return shortRead(source, kEndInRow);
        }
        const std::size_t got = readBytes(source, padding, padLength);
        for (std::size_t i = 0; i < got; ++i) {
            if (padding[i] != 0) consolePut(kNonZeroPaddingText);
        }
        if (got != padLength) return shortRead(source, kEndInPadding);
    }
    return kRowsLoaded;
}
