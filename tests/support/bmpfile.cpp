// SPDX-License-Identifier: MIT
#include "support/bmpfile.h"

#include <utility>

// Builds BMP files as byte vectors and reads little-endian header fields back out of them. The
// helpers fill a BmpFile, with packRows making its pixel bytes, and a test may change single
// fields before encode lays out headers, tail, palette and pixels in that order. Header fields are
// written as given, so a file can claim a size or format that its bytes do not have. The put
// functions need a buffer that already covers the field, while the get functions accept a shorter
// one.
void putU16(Bytes& out, std::size_t offset, std::uint16_t value) {
    out[offset] = static_cast<std::uint8_t>(value);
    out[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putU32(Bytes& out, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

namespace {

// Bytes past the end count as zero bits: a four-byte read of a buffer holding only 34 12 gives
// 0x1234. The width must not exceed 4, as shifting a 32-bit value by 32 or more is undefined.
std::uint32_t getLE(const Bytes& in, std::size_t offset, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width && offset + i < in.size(); ++i) {
        value |= static_cast<std::uint32_t>(in[offset + i]) << (8 * i);
    }
    return value;
}

}  // namespace

std::uint16_t getU16(const Bytes& in, std::size_t offset) {
    return static_cast<std::uint16_t>(getLE(in, offset, 2));
}

std::uint32_t getU32(const Bytes& in, std::size_t offset) { return getLE(in, offset, 4); }

Bytes encode(const BmpFile& bmp) {
    const std::size_t headers = 14 + 40 + bmp.infoTail.size();
    const std::size_t dataOffset = headers + bmp.palette.size();
    Bytes out(dataOffset, 0);
    const auto fileSize = static_cast<std::uint32_t>(dataOffset + bmp.pixelData.size());

    putU16(out, 0, bmp.bfType);
    putU32(out, 2, bmp.bfSize.value_or(fileSize));
    // With no tail and the default 64-byte palette this is 14 + 40 + 64 = 118. An override changes
    // only the number in the header, and the pixels stay where they are.
    putU32(out, 10, bmp.bfOffBits.value_or(static_cast<std::uint32_t>(dataOffset)));
    putU32(out, 14, bmp.biSize);
    putU32(out, 18, bmp.biWidth);
    putU32(out, 22, bmp.biHeight);
    putU16(out, 26, bmp.biPlanes);
    putU16(out, 28, bmp.biBitCount);
    putU32(out, 30, bmp.biCompression);
    putU32(out, 34, bmp.biSizeImage.value_or(static_cast<std::uint32_t>(bmp.pixelData.size())));
    putU32(out, 38, 2835);  // 72 dpi
    putU32(out, 42, 2835);
    putU32(out, 46, bmp.biClrUsed);
    putU32(out, 50, 0);
    std::copy(bmp.infoTail.begin(), bmp.infoTail.end(), out.begin() + 54);
    std::copy(bmp.palette.begin(), bmp.palette.end(), out.begin() + static_cast<long>(headers));
    out.insert(out.end(), bmp.pixelData.begin(), bmp.pixelData.end());
    return out;
}

Bytes packRows(std::uint32_t width, std::uint32_t height,
               const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& pixel,
               std::uint8_t padByte) {
    // Four bits a pixel, rounded up to whole 32-bit words: width 10 is 40 bits, so 71 / 32 = 2
    // words, or 8 bytes.
    const std::uint32_t rowBytes = (width * 4 + 31) / 32 * 4;
    Bytes data;
    // The test comes before the decrement, so rows run from height - 1 down to 0, and a height of
    // 0 gives no data.
    for (std::uint32_t row = height; row-- > 0;) {
        Bytes line(rowBytes, padByte);
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto index = static_cast<std::uint8_t>(pixel(x, row) & 0x0F);
            std::uint8_t& byte = line[x / 2];
            if (x % 2 == 0) {
                // Assigning the whole byte drops the pad value from it, so an odd width ends in a
                // zero low half. Indices 3 and 10 pack to 0x3A.
                byte = static_cast<std::uint8_t>(index << 4);
            } else {
                byte = static_cast<std::uint8_t>(byte | index);
            }
        }
        data.insert(data.end(), line.begin(), line.end());
    }
    return data;
}

std::uint8_t samplePixel(std::uint32_t x, std::uint32_t y) {
    return static_cast<std::uint8_t>((x * 7 + y * 3 + (x * y) / 5) % 16);
}

BmpFile withPixelData(std::uint32_t width, std::uint32_t height, Bytes pixelData) {
    BmpFile bmp;
    bmp.biWidth = width;
    bmp.biHeight = height;
    bmp.pixelData = std::move(pixelData);
    return bmp;
}

BmpFile sampleImage(std::uint32_t width, std::uint32_t height) {
    return withPixelData(width, height, packRows(width, height, samplePixel));
}

BmpFile withFormat(std::uint16_t bits, std::uint32_t compression) {
    BmpFile bmp = sampleImage(4, 2);
    bmp.biBitCount = bits;
    bmp.biCompression = compression;
    return bmp;
}

BmpFile claimingSize(std::uint32_t width, std::uint32_t height) {
    BmpFile bmp = sampleImage(4, 2);
    // biSizeImage stays unset, so encode still writes the real 8 bytes there.
    bmp.biWidth = width;
    bmp.biHeight = height;
    return bmp;
}

Bytes truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

Bytes truecolourPicture(std::uint32_t width, std::uint32_t height,
                        const std::function<std::uint32_t(std::uint32_t x, std::uint32_t y)>& colour, bool alpha) {
    BmpFile bmp;
    bmp.biWidth = width;
    bmp.biHeight = height;
    bmp.biBitCount = alpha ? 32 : 24;
    bmp.biClrUsed = 0;
    bmp.palette.clear();
    if (alpha) {
        bmp.biSize = 108;
        bmp.biCompression = 3;  // bit fields: red, green, blue and alpha masks
        // The tail is the rest of the header, 108 - 40 = 68 bytes, which puts the pixels at byte
        // 122.
        bmp.infoTail.assign(68, 0);
        putU32(bmp.infoTail, 0, 0x00FF0000);
        putU32(bmp.infoTail, 4, 0x0000FF00);
        putU32(bmp.infoTail, 8, 0x000000FF);
        putU32(bmp.infoTail, 12, 0xFF000000);
        putU32(bmp.infoTail, 16, 0x73524742);  // "sRGB"
    }
    for (std::uint32_t row = height; row-- > 0;) {  // bottom row first
        // Padding is counted from here: three 24-bit pixels take 9 bytes and get 3 zeros, while
        // 32-bit rows need none.
        const std::size_t start = bmp.pixelData.size();
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t c = colour(x, row);
            bmp.pixelData.insert(bmp.pixelData.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                                                       static_cast<std::uint8_t>(c >> 16)});
            if (alpha) bmp.pixelData.push_back(static_cast<std::uint8_t>(c >> 24));
        }
        while ((bmp.pixelData.size() - start) % 4 != 0) bmp.pixelData.push_back(0);
    }
    return encode(bmp);
}
