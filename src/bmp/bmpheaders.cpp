// SPDX-License-Identifier: MIT
#include "bmp/bmpheaders.h"

// Every decodeHeaders call overwrites both records whole, so a caller that needs the values later
// copies them, as readIndexedPicture does.
BITMAPFILEHEADER BMPHeader{};
BITMAPINFOHEADER BMPInfo{};

namespace {

// Low byte first: bytes 0x42, 0x4D give 0x4D42. The index is unchecked, so offset + 1 must stay
// below kHeadersSize.
std::uint16_t u16le(const HeaderBytes& raw, std::size_t offset) {
    return static_cast<std::uint16_t>(raw[offset] | (raw[offset + 1] << 8));
}

std::uint32_t u32le(const HeaderBytes& raw, std::size_t offset) {
    // Each byte is widened before its shift: as a promoted int, a top byte of 0x80 or more would
    // overflow when shifted by 24.
    return static_cast<std::uint32_t>(raw[offset]) |
           static_cast<std::uint32_t>(raw[offset + 1]) << 8 |
           static_cast<std::uint32_t>(raw[offset + 2]) << 16 |
           static_cast<std::uint32_t>(raw[offset + 3]) << 24;
}

}  // namespace

void decodeHeaders(const HeaderBytes& raw) {
    BMPHeader.bfType = u16le(raw, 0);
    BMPHeader.bfSize = u32le(raw, 2);
    BMPHeader.bfReserved1 = u16le(raw, 6);
    BMPHeader.bfReserved2 = u16le(raw, 8);
    BMPHeader.bfOffBits = u32le(raw, 10);

    constexpr std::size_t info = kFileHeaderSize;
    BMPInfo.biSize = u32le(raw, info + 0);
    BMPInfo.biWidth = u32le(raw, info + 4);
    BMPInfo.biHeight = u32le(raw, info + 8);
    BMPInfo.biPlanes = u16le(raw, info + 12);
    BMPInfo.biBitCount = u16le(raw, info + 14);
    BMPInfo.biCompression = u32le(raw, info + 16);
    BMPInfo.biSizeImage = u32le(raw, info + 20);
    BMPInfo.biXPelsPerMeter = u32le(raw, info + 24);
    BMPInfo.biYPelsPerMeter = u32le(raw, info + 28);
    BMPInfo.biClrUsed = u32le(raw, info + 32);
    // Ends at byte 14 + 36 + 3 = 53, the last that HeaderBytes holds.
    BMPInfo.biClrImportant = u32le(raw, info + 36);
}

int classifyHeaders() {
    // Only these two fields decide; signature, header size and the rest are
    // taken on trust. Compression is tested last so that it wins.
    int errorcode = kInspectConvertible;
    // An empty file, decoded as zeros, stays at this code: 0 bits, compression 0.
    if (BMPInfo.biBitCount != 4) errorcode = kInspectNotFourBit;
    if (BMPInfo.biCompression != 0) errorcode = kInspectCompressed;
    return errorcode;
}
