/*
 * Turns the bytes of a BMP held in memory into a colour table, one index per pixel and a count of
 * each index's uses. The checks run first, later ones relying on earlier ones, and the first to
 * fail puts its reason in `why` and stops. The two loops at the end read the table and the rows
 * only once both are known to lie inside the buffer. Decoding goes through the shared BMPHeader
 * and BMPInfo, so it replaces what they held.
 */
#include "bmp/colortable.h"

#include <algorithm>
#include <cstdio>

#include "convert/processbmp.h"

namespace {

// The info header sizes in use with an uncompressed 4-bit picture, from
// the Windows 3 header (40) to version 5 (124); the 12-byte OS/2 header
// lays its fields out differently, and is not read.
bool knownInfoSize(std::uint32_t biSize) {
    return biSize == 40 || biSize == 52 || biSize == 56 || biSize == 108 || biSize == 124;
}

std::string rangeReason(int range, std::uint32_t width, std::uint32_t height) {
    switch (range) {
    case kRangeOddWidth:
        return "has an odd width (" + std::to_string(width) + "), which pelgen does not convert";
    case kRangeTooWide:
        return "is " + std::to_string(width) + " pixels wide; pelgen converts at most 16376";
    case kRangeBadHeight:
        // A negative height arrives as a huge unsigned number: -200 is reported as 4294967096.
        return "has a height of " + std::to_string(height) +
               "; pelgen converts 1 to 32767 (top-down BMPs are not handled)";
    default:
        return "is " + std::to_string(width) + " by " + std::to_string(height) +
               ": more than the 38400 bytes of pixels pelgen converts";
    }
}

}  // namespace

// On false, `picture` may be partly filled; on success `why` is left as it was.
bool readIndexedPicture(const std::uint8_t* bytes, std::size_t size, IndexedPicture& picture,
                        std::string& why) {
    // Clears what an earlier call left: the use counts below are only incremented, and table
    // entries past colorCount are not written.
    picture = IndexedPicture{};
    if (size < kHeadersSize) {
        why = "is too short to be a BMP (" + std::to_string(size) + " bytes)";
        return false;
    }
    HeaderBytes raw{};
    std::copy(bytes, bytes + kHeadersSize, raw.begin());
    decodeHeaders(raw);
    picture.header = BMPHeader;
    picture.info = BMPInfo;
    const BITMAPINFOHEADER& info = picture.info;
    if (info.biBitCount != 4) {
        why = "has " + std::to_string(info.biBitCount) + " bits per pixel; only 16-colour (4-bit) BMPs are read";
        return false;
    }
    if (info.biCompression != 0) {
        why = "is compressed (compression " + std::to_string(info.biCompression) +
              "); only uncompressed BMPs are read";
        return false;
    }
    if (!knownInfoSize(info.biSize)) {
        why = "has an info header of " + std::to_string(info.biSize) + " bytes; 40, 52, 56, 108 and 124 are read";
        return false;
    }
    const int range = checkImageRange(info.biWidth, info.biHeight);
    if (range != kRangeOk) {
        why = rangeReason(range, info.biWidth, info.biHeight);
        return false;
    }
    // Also bounds the table loop below, since `colors` has room for 16 entries.
    if (info.biClrUsed > kMaxColors) {
        why = "says it uses " + std::to_string(info.biClrUsed) + " colours; a 4-bit BMP has at most 16";
        return false;
    }
    // 0 means the full table, as the format has it.
    picture.colorCount = info.biClrUsed == 0 ? kMaxColors : info.biClrUsed;

    // 64-bit offsets: nothing here can wrap.
    const std::uint64_t tableStart = kFileHeaderSize + std::uint64_t{info.biSize};
    // With a 40-byte info header and 16 colours the table runs from byte 54 up to 118.
    const std::uint64_t tableEnd = tableStart + 4u * std::uint64_t{picture.colorCount};
    if (tableEnd > size) {
        why = "has a colour table (" + std::to_string(picture.colorCount) +
              " entries) that runs past the end of the file";
        return false;
    }
    const std::uint64_t pixelStart = picture.header.bfOffBits;
    // A gap between table and pixels is accepted; only an overlap is refused.
    if (pixelStart < tableEnd) {
        why = "has its pixel data (at byte " + std::to_string(pixelStart) +
              ") inside its headers or colour table (which end at byte " + std::to_string(tableEnd) + ")";
        return false;
    }
    picture.width = info.biWidth;
    picture.height = info.biHeight;
    // Rows are padded to a multiple of 4 bytes: 10 pixels are 40 bits, (40 + 31) / 32 = 2 words,
    // so 8 bytes.
    const std::uint64_t rowBytes = (std::uint64_t{picture.width} * 4 + 31) / 32 * 4;
    // The last row's padding must be present too; bytes after it are ignored.
    if (pixelStart + rowBytes * picture.height > size) {
        why = "ends inside its pixel data";
        return false;
    }

    for (std::uint32_t i = 0; i < picture.colorCount; ++i) {
        const std::uint8_t* entry = bytes + tableStart + 4 * i;  // blue, green, red, unused
        picture.colors[i] = RGBColor{entry[2], entry[1], entry[0]};
    }
    picture.indices.resize(std::size_t{picture.width} * picture.height);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        // Bottom row first in the file.
        const std::uint8_t* row = bytes + pixelStart + rowBytes * (picture.height - 1 - y);
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const std::uint8_t pair = row[x / 2];
            // The left pixel of a pair sits in the high four bits: 0xA3 gives 10, then 3.
            const auto index = static_cast<std::uint8_t>(x % 2 == 0 ? pair >> 4 : pair & 0x0F);
            // At most 15, so it fits `uses`, but it may lie past colorCount; it is kept and
            // counted as it stands.
            picture.indices[std::size_t{y} * picture.width + x] = index;
            ++picture.uses[index];
        }
    }
    return true;
}
