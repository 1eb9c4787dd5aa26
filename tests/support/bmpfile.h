// SPDX-License-Identifier: MIT
// A small builder for BMP files, so each test spells out just the fields and
// bytes it is about.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct BmpFile {
    std::uint16_t bfType = 0x4D42;               // "BM"
    std::optional<std::uint32_t> bfSize;         // default: the real file size
    std::optional<std::uint32_t> bfOffBits;      // default: right after the palette
    std::uint32_t biSize = 40;
    std::uint32_t biWidth = 0;
    std::uint32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 4;
    std::uint32_t biCompression = 0;
    std::optional<std::uint32_t> biSizeImage;    // default: the pixel data's size
    std::uint32_t biClrUsed = 16;
    // Extra bytes after the 40-byte info header (a longer header's tail).
    Bytes infoTail;
    Bytes palette = Bytes(64, 0);
    // Pixel data exactly as stored in the file: bottom row first, padded.
    Bytes pixelData;
};

// The file's bytes.
Bytes encode(const BmpFile& bmp);

// Pixel data for a 4-bit image whose top-down pixel (x, y) has the colour
// index pixel(x, y): rows stored bottom first, each padded with `padByte`
// to a multiple of four bytes.
Bytes packRows(std::uint32_t width, std::uint32_t height,
               const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& pixel,
               std::uint8_t padByte = 0);

// A 4-bit file of that size whose pixel data is exactly these bytes.
BmpFile withPixelData(std::uint32_t width, std::uint32_t height, Bytes pixelData);

// A convertible 4-bit file of that size with varied pixels.
BmpFile sampleImage(std::uint32_t width, std::uint32_t height);

// The colour index the sample image has at top-down (x, y).
std::uint8_t samplePixel(std::uint32_t x, std::uint32_t y);

// A truecolour BMP whose top-down pixel (x, y) has the colour 0xRRGGBB that
// colour(x, y) gives: 24 bits a pixel, a 40-byte header. With `alpha`, the
// value's top byte is the pixel's alpha (0xAARRGGBB), in 32 bits a pixel
// under a version 4 header whose bit fields name it.
Bytes truecolourPicture(std::uint32_t width, std::uint32_t height,
                        const std::function<std::uint32_t(std::uint32_t x, std::uint32_t y)>& colour,
                        bool alpha = false);

// A small sample image (4 by 2: 8 bytes of pixels after a 118-byte start)
// with this bit count and compression in its header.
BmpFile withFormat(std::uint16_t bits, std::uint32_t compression = 0);

// A small sample image whose header claims this size; its pixel data stays
// that of the 4 by 2 image.
BmpFile claimingSize(std::uint32_t width, std::uint32_t height);

// The first `size` bytes.
Bytes truncated(Bytes bytes, std::size_t size);

// Little-endian fields. Reading past the end gives zero bytes, as pelgen's
// own header reading does for a short file.
void putU16(Bytes& out, std::size_t offset, std::uint16_t value);
void putU32(Bytes& out, std::size_t offset, std::uint32_t value);
std::uint32_t getU32(const Bytes& in, std::size_t offset);
std::uint16_t getU16(const Bytes& in, std::size_t offset);
