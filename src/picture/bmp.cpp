// SPDX-License-Identifier: MIT
#include "picture/bmp.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// A BMP is a 14-byte file header, an info header whose first four bytes
// give its size, for some kinds bit-field masks, a colour table, and the
// pixel data where the file header's bfOffBits says. Every field is decoded
// from little-endian bytes at its offset, and checked as it is read; sizes
// and offsets are worked out in 64 bits, so nothing wraps.
//
// The kinds of info header read:
//   12      OS/2 1.x (BITMAPCOREHEADER): 16-bit width and height, no
//           compression, table entries of 3 bytes (blue, green, red).
//   16, 64  OS/2 2.x: the first 16 bytes, or all 64; laid out as the
//           Windows header as far as it goes, width and height unsigned,
//           compression 3 Huffman 1D and 4 RLE24, table entries of 4 bytes.
//   40      Windows 3 (BITMAPINFOHEADER); with compression 3 (bit fields)
//           three masks follow it, with compression 6 four.
//   52, 56  the 40 bytes with the red, green and blue masks, and in 56 the
//           alpha mask too.
//   108     version 4 (BITMAPV4HEADER): the masks, then colour space fields.
//   124     version 5 (BITMAPV5HEADER): version 4's, then a colour profile.
// Width and height of the Windows headers are signed: a negative height is
// a top-down picture, its top row first in the file.

namespace {

constexpr std::uint64_t kFileHeaderBytes = 14;

// Windows compression values. OS/2 2.x shares 0 to 2 and gives 3 and 4
// meanings of its own.
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kJpeg = 4;
constexpr std::uint32_t kPng = 5;
constexpr std::uint32_t kAlphaBitFields = 6;
constexpr std::uint32_t kCmyk = 11;
constexpr std::uint32_t kCmykRle4 = 13;
constexpr std::uint32_t kOs2Huffman = 3;
constexpr std::uint32_t kOs2Rle24 = 4;

std::uint16_t u16At(const std::uint8_t* bytes, std::uint64_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t u32At(const std::uint8_t* bytes, std::uint64_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

std::string bitsText(unsigned bits) {
    return std::to_string(bits) + (bits == 1 ? " bit per pixel" : " bits per pixel");
}

enum class HeaderKind { Os2Core, Os2Two, Windows };

// What the headers say, whichever kind they are.
struct Layout {
    HeaderKind kind = HeaderKind::Windows;
    std::uint32_t infoSize = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool topDown = false;
    unsigned bits = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t colorsUsed = 0;  // biClrUsed; 0 where the header has none
    std::uint64_t pixelStart = 0;  // bfOffBits
};

// A channel of a truecolour pixel: its mask, the shift to its lowest bit
// and how many bits it has (0 for a channel the file does not have).
struct Channel {
    std::uint32_t mask = 0;
    unsigned shift = 0;
    unsigned width = 0;
};

Channel channelOf(std::uint32_t mask) {
    Channel channel;
    channel.mask = mask;
    if (mask == 0) return channel;
    while ((mask >> channel.shift & 1u) == 0) ++channel.shift;
    for (std::uint32_t rest = mask >> channel.shift; rest != 0; rest >>= 1) ++channel.width;
    return channel;
}

// A channel's value as 8 bits. Fewer bits are repeated to fill the byte, so
// that 0 stays 0 and all ones become 255 (5 bits abcde give abcdeabc); of
// more, the top 8 are kept.
std::uint8_t channelValue(const Channel& channel, std::uint32_t pixel) {
    if (channel.width == 0) return 0;
    const std::uint32_t value = (pixel & channel.mask) >> channel.shift;
    std::uint32_t out = 0;
    int shift = 8 - static_cast<int>(channel.width);
    for (; shift > 0; shift -= static_cast<int>(channel.width)) out |= value << shift;
    out |= value >> -shift;
    return static_cast<std::uint8_t>(out);
}

bool knownInfoSize(std::uint32_t size) {
    return size == 12 || size == 16 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 ||
           size == 124;
}

// The bytes of one colour table entry: blue, green and red in OS/2 1.x,
// and a fourth, unused, in every other kind.
std::uint64_t tableEntryBytes(const Layout& layout) { return layout.kind == HeaderKind::Os2Core ? 3 : 4; }

// The info header: which kind, the picture's size and how it is stored.
bool readLayout(const std::uint8_t* bytes, std::size_t size, Layout& layout, std::string& why) {
    if (size < kFileHeaderBytes + 4) {
        why = "is too short to be a BMP (" + std::to_string(size) + " bytes)";
        return false;
    }
    if (bytes[0] != 'B' || bytes[1] != 'M') {
        why = "does not start with \"BM\", so it is not a BMP";
        return false;
    }
    layout.pixelStart = u32At(bytes, 10);
    // bfSize is not read: writers get it wrong often enough, and the file's
    // real size is known.
    layout.infoSize = u32At(bytes, 14);
    if (!knownInfoSize(layout.infoSize)) {
        why = "has an info header of " + std::to_string(layout.infoSize) +
              " bytes; 12, 16, 40, 52, 56, 64, 108 and 124 are read";
        return false;
    }
    const std::uint64_t headersEnd = kFileHeaderBytes + layout.infoSize;
    if (headersEnd > size) {
        why = "is too short to be a BMP (" + std::to_string(size) + " bytes; its headers take " +
              std::to_string(headersEnd) + ")";
        return false;
    }
    constexpr std::uint64_t info = kFileHeaderBytes;
    std::uint16_t planes = 0;
    if (layout.infoSize == 12) {
        layout.kind = HeaderKind::Os2Core;
        layout.width = u16At(bytes, info + 4);
        layout.height = u16At(bytes, info + 6);
        planes = u16At(bytes, info + 8);
        layout.bits = u16At(bytes, info + 10);
    } else {
        layout.kind = layout.infoSize == 16 || layout.infoSize == 64 ? HeaderKind::Os2Two : HeaderKind::Windows;
        const std::uint32_t width = u32At(bytes, info + 4);
        const std::uint32_t height = u32At(bytes, info + 8);
        planes = u16At(bytes, info + 12);
        layout.bits = u16At(bytes, info + 14);
        // A 16-byte header ends here: no compression, the full table.
        if (layout.infoSize >= 40) {
            layout.compression = u32At(bytes, info + 16);
            // biSizeImage (info + 20) is not read: the rows' size follows from
            // the width, and RLE data ends where its codes say. Nor are the
            // resolution and biClrImportant, which say nothing about pixels.
            layout.colorsUsed = u32At(bytes, info + 32);
        }
        if (layout.kind == HeaderKind::Os2Two) {
            layout.width = width;
            layout.height = height;
        } else {
            // Signed in the Windows headers; widened first so that the
            // smallest height has a magnitude too.
            const auto signedWidth = static_cast<std::int64_t>(static_cast<std::int32_t>(width));
            const auto signedHeight = static_cast<std::int64_t>(static_cast<std::int32_t>(height));
            if (signedWidth < 0) {
                why = "has a negative width (" + std::to_string(signedWidth) + ")";
                return false;
            }
            layout.width = static_cast<std::uint64_t>(signedWidth);
            layout.topDown = signedHeight < 0;
            layout.height = static_cast<std::uint64_t>(layout.topDown ? -signedHeight : signedHeight);
        }
    }
    if (planes != 1) {
        why = "has " + std::to_string(planes) + " colour planes; a BMP has 1";
        return false;
    }
    return true;
}

// Whether the compression is one this reader decodes, and fits the bits
// per pixel.
bool checkCompression(const Layout& layout, std::string& why) {
    const std::uint32_t c = layout.compression;
    if (layout.kind == HeaderKind::Os2Two && c == kOs2Huffman) {
        why = "uses OS/2 Huffman compression, which pelgen-palette does not read";
        return false;
    }
    if (layout.kind == HeaderKind::Os2Two && c == kOs2Rle24) {
        why = "uses OS/2 RLE24 compression, which pelgen-palette does not read";
        return false;
    }
    if (layout.kind == HeaderKind::Windows && c == kJpeg) {
        why = "is a JPEG picture inside a BMP, which pelgen-palette does not read";
        return false;
    }
    if (layout.kind == HeaderKind::Windows && c == kPng) {
        why = "is a PNG picture inside a BMP, which pelgen-palette does not read";
        return false;
    }
    if (layout.kind == HeaderKind::Windows && c >= kCmyk && c <= kCmykRle4) {
        why = "is a CMYK BMP (compression " + std::to_string(c) + "), which pelgen-palette does not read";
        return false;
    }
    const bool bitFields = layout.kind == HeaderKind::Windows && (c == kBitFields || c == kAlphaBitFields);
    if (c != kRgb && c != kRle8 && c != kRle4 && !bitFields) {
        why = "uses compression " + std::to_string(c) + ", which pelgen-palette does not read";
        return false;
    }
    const unsigned b = layout.bits;
    if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) {
        why = "has " + bitsText(b) + "; a BMP has 1, 2, 4, 8, 16, 24 or 32";
        return false;
    }
    if (c == kRle8 && b != 8) {
        why = "uses RLE8 compression at " + bitsText(b) + "; RLE8 is for 8 bits per pixel";
        return false;
    }
    if (c == kRle4 && b != 4) {
        why = "uses RLE4 compression at " + bitsText(b) + "; RLE4 is for 4 bits per pixel";
        return false;
    }
    if (bitFields && b != 16 && b != 32) {
        why = "uses bit fields at " + bitsText(b) + "; bit fields are for 16 and 32 bits per pixel";
        return false;
    }
    return true;
}

const char* const kChannelNames[] = {"red", "green", "blue", "alpha"};

// "a red", "an alpha"
std::string aChannel(int i) { return std::string(i == 3 ? "an " : "a ") + kChannelNames[i]; }

// Masks that select no bits, bits apart from each other, bits beyond the
// pixel, or bits of another channel are refused: no reading of such a file
// could be the picture its writer meant.
bool checkMasks(const std::uint32_t (&masks)[4], unsigned bits, std::string& why) {
    const std::uint32_t inPixel = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t mask = masks[i];
        if (mask == 0) {
            if (i == 3) continue;  // no alpha
            why = "has " + aChannel(i) + " bit-field mask of 0, which selects no bits";
            return false;
        }
        const Channel channel = channelOf(mask);
        const std::uint32_t rest = mask >> channel.shift;
        if ((rest & (rest + 1)) != 0) {
            why = "has " + aChannel(i) + " bit-field mask (" + hex32(mask) + ") whose bits are not contiguous";
            return false;
        }
        if ((mask & ~inPixel) != 0) {
            why = "has " + aChannel(i) + " bit-field mask (" + hex32(mask) + ") with bits beyond its " + bitsText(bits);
            return false;
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            if ((masks[i] & masks[j]) != 0) {
                why = std::string("has ") + kChannelNames[i] + " and " + kChannelNames[j] + " bit-field masks (" +
                      hex32(masks[i]) + " and " + hex32(masks[j]) + ") that overlap";
                return false;
            }
        }
    }
    return true;
}

// The masks of a truecolour picture, and where the headers (with any masks
// after them) end. Without bit fields the masks are the format's own:
// 5-5-5 at 16 bits, blue, green, red and an unused byte at 32.
bool readMasks(const std::uint8_t* bytes, std::size_t size, const Layout& layout, std::uint32_t (&masks)[4],
               std::uint64_t& headersEnd, std::string& why) {
    constexpr std::uint64_t info = kFileHeaderBytes;
    headersEnd = kFileHeaderBytes + layout.infoSize;
    const bool bitFields = layout.compression == kBitFields || layout.compression == kAlphaBitFields;
    if (layout.kind != HeaderKind::Windows || !bitFields) {
        if (layout.bits == 16) {
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
            masks[3] = 0;
        } else {
            masks[0] = 0x00FF0000;
            masks[1] = 0x0000FF00;
            masks[2] = 0x000000FF;
            masks[3] = 0;
            // A version 4 or 5 header names an alpha mask even without bit
            // fields; at 32 bits a mask of the unused top byte is taken as
            // the writer meant it. Any other is ignored, as the masks of
            // such a header are.
            if (layout.bits == 32 && layout.infoSize >= 108 && u32At(bytes, info + 52) == 0xFF000000u) {
                masks[3] = 0xFF000000u;
            }
        }
        return true;
    }
    if (layout.infoSize == 40) {
        // The masks follow the header: red, green, blue, and with
        // compression 6 alpha.
        const std::uint64_t count = layout.compression == kAlphaBitFields ? 4 : 3;
        if (headersEnd + 4 * count > size) {
            why = "has bit-field masks that run past the end of the file";
            return false;
        }
        for (std::uint64_t i = 0; i < 4; ++i) masks[i] = i < count ? u32At(bytes, headersEnd + 4 * i) : 0;
        headersEnd += 4 * count;
    } else {
        // Inside the header, at the same place in versions 2 to 5; version
        // 2 (52 bytes) has no alpha mask.
        for (std::uint64_t i = 0; i < 3; ++i) masks[i] = u32At(bytes, info + 40 + 4 * i);
        masks[3] = layout.infoSize >= 56 ? u32At(bytes, info + 52) : 0;
    }
    return checkMasks(masks, layout.bits, why);
}

void refuseRun(std::string& why, const char* what) { why = std::string("has an RLE ") + what; }

// RLE8 and RLE4: pairs of bytes, bottom row first. A count and a value is
// a run of that many pixels (in RLE4 the value's two indices by turns); a
// zero and then 0 ends the row, 1 ends the picture, 2 moves right and up
// by the next two bytes, and 3 to 255 are that many indices as they are,
// padded to an even number of bytes. Pixels the codes never reach keep
// index 0. Data that stops without the code that ends the picture is taken
// as complete once the last row has been reached and filled.
//
// A row's codes may cover its padding too, as if the row were stored
// uncompressed: ImageMagick writes its rows so. Those pixels are dropped;
// a run or move past the padding is refused.
bool decodeRle(const std::uint8_t* bytes, std::size_t size, const Layout& layout, Picture& picture, std::string& why) {
    const bool four = layout.compression == kRle4;
    const std::uint64_t width = layout.width;
    const std::uint64_t height = layout.height;
    // The row with its padding, in pixels.
    const std::uint64_t rowEnd = (width * layout.bits + 31) / 32 * 32 / layout.bits;
    std::uint64_t pos = layout.pixelStart;
    const std::uint64_t end = size;
    std::uint64_t x = 0;
    std::uint64_t row = 0;  // from the bottom
    const auto put = [&](std::uint64_t at, std::uint8_t index) {
        if (at < width) picture.indices[static_cast<std::size_t>((height - 1 - row) * width + at)] = index;
    };
    for (;;) {
        if (end - pos < 2) {
            if (row >= height || (row + 1 == height && x >= width)) return true;
            why = "ends inside its pixel data";
            return false;
        }
        const std::uint8_t first = bytes[pos];
        const std::uint8_t second = bytes[pos + 1];
        pos += 2;
        if (first != 0) {
            if (row >= height) {
                refuseRun(why, "run past the end of the picture");
                return false;
            }
            if (first > rowEnd - x) {
                refuseRun(why, "run past the end of a row");
                return false;
            }
            for (std::uint64_t i = 0; i < first; ++i) {
                const auto index = static_cast<std::uint8_t>(!four ? second : i % 2 == 0 ? second >> 4 : second & 0x0F);
                put(x + i, index);
            }
            x += first;
        } else if (second == 0) {
            if (row >= height) {
                refuseRun(why, "end of line past the end of the picture");
                return false;
            }
            ++row;
            x = 0;
        } else if (second == 1) {
            return true;
        } else if (second == 2) {
            if (end - pos < 2) {
                why = "ends inside its pixel data";
                return false;
            }
            const std::uint8_t right = bytes[pos];
            const std::uint8_t up = bytes[pos + 1];
            pos += 2;
            if (row >= height || up > height - 1 - row) {
                refuseRun(why, "delta past the end of the picture");
                return false;
            }
            if (right > rowEnd - x) {
                refuseRun(why, "delta past the end of a row");
                return false;
            }
            x += right;
            row += up;
        } else {
            if (row >= height) {
                refuseRun(why, "run past the end of the picture");
                return false;
            }
            if (second > rowEnd - x) {
                refuseRun(why, "run past the end of a row");
                return false;
            }
            const std::uint64_t stored = four ? (second + 1u) / 2 : second;
            const std::uint64_t padded = stored + stored % 2;
            if (end - pos < padded) {
                why = "ends inside its pixel data";
                return false;
            }
            for (std::uint64_t i = 0; i < second; ++i) {
                const std::uint8_t byte = bytes[pos + (four ? i / 2 : i)];
                const auto index = static_cast<std::uint8_t>(!four ? byte : i % 2 == 0 ? byte >> 4 : byte & 0x0F);
                put(x + i, index);
            }
            pos += padded;
            x += second;
        }
    }
}

// Rows as they are stored, each padded to a multiple of four bytes; they
// are taken top row first, each appended to the picture's indices.
void decodeIndexedRows(const std::uint8_t* bytes, const Layout& layout, std::uint64_t rowBytes, Picture& picture) {
    const unsigned bits = layout.bits;
    const unsigned valueMask = (1u << bits) - 1;
    const auto width = static_cast<std::size_t>(layout.width);
    // No pixels, however many rows the header claims.
    if (width == 0) return;
    std::vector<std::uint8_t> row(width);
    picture.indices.reserve(width * static_cast<std::size_t>(layout.height));
    for (std::uint64_t y = 0; y < layout.height; ++y) {
        const std::uint64_t r = layout.topDown ? y : layout.height - 1 - y;
        const std::uint8_t* stored = bytes + layout.pixelStart + r * rowBytes;
        if (bits == 8) {
            picture.indices.insert(picture.indices.end(), stored, stored + width);
            continue;
        }
        std::uint8_t* out = row.data();
        if (bits == 4) {
            // Two pixels a byte, the left one in the high half.
            for (std::size_t i = 0; i < width / 2; ++i) {
                out[2 * i] = static_cast<std::uint8_t>(stored[i] >> 4);
                out[2 * i + 1] = static_cast<std::uint8_t>(stored[i] & 0x0F);
            }
            if (width % 2 != 0) out[width - 1] = static_cast<std::uint8_t>(stored[width / 2] >> 4);
        } else {
            for (std::size_t x = 0; x < width; ++x) {
                // The leftmost pixel in the highest bits of its byte.
                const std::size_t bit = x * bits;
                const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
                out[x] = static_cast<std::uint8_t>(stored[bit / 8] >> shift & valueMask);
            }
        }
        picture.indices.insert(picture.indices.end(), row.begin(), row.end());
    }
}

void decodeTruecolourRows(const std::uint8_t* bytes, const Layout& layout, std::uint64_t rowBytes,
                          const std::uint32_t (&masks)[4], Picture& picture) {
    // No pixels, however many rows the header claims.
    if (layout.width == 0) return;
    const Channel red = channelOf(masks[0]);
    const Channel green = channelOf(masks[1]);
    const Channel blue = channelOf(masks[2]);
    const Channel alpha = channelOf(masks[3]);
    const bool hasAlpha = alpha.mask != 0;
    if (hasAlpha) picture.alpha.resize(picture.colors.size());
    bool anyAlpha = false;
    for (std::uint64_t r = 0; r < layout.height; ++r) {
        const std::uint8_t* stored = bytes + layout.pixelStart + r * rowBytes;
        const std::uint64_t y = layout.topDown ? r : layout.height - 1 - r;
        const std::uint64_t first = y * layout.width;
        for (std::uint64_t x = 0; x < layout.width; ++x) {
            const auto i = static_cast<std::size_t>(first + x);
            if (layout.bits == 24) {
                const std::uint8_t* p = stored + 3 * x;  // blue, green, red
                picture.colors[i] = RGBColor{p[2], p[1], p[0]};
                continue;
            }
            const std::uint32_t pixel = layout.bits == 16 ? u16At(stored, 2 * x) : u32At(stored, 4 * x);
            picture.colors[i] =
                RGBColor{channelValue(red, pixel), channelValue(green, pixel), channelValue(blue, pixel)};
            if (hasAlpha) {
                picture.alpha[i] = channelValue(alpha, pixel);
                anyAlpha = anyAlpha || picture.alpha[i] != 0;
            }
        }
    }
    // Many writers name an alpha mask and leave every alpha 0, meaning no
    // alpha at all; read as written, the picture would be all transparent.
    // Such a picture is taken as opaque, as common readers take it.
    if (hasAlpha && !anyAlpha) picture.alpha.clear();
}

// What the headers alone say of a file of `size` bytes, each claim checked
// before a pixel is read: the kind of header, the compression, the size of
// the picture, that the colour table lies within the file, and (but for
// RLE, whose codes say where its rows end) that the rows do. Every byte it reads lies in the first kBmpHeadersBytes
// (the largest info header; masks after a 40-byte one end sooner), so the
// start of a file and its size give the answer that the whole file gives.
struct Extent {
    std::uint64_t headersEnd = 0;   // and with them any masks after them
    std::uint64_t tableEntries = 0; // indexed: the colour table's
    std::uint64_t rowBytes = 0;     // a stored row with its padding; 0 for RLE
};

bool readHeaders(const std::uint8_t* bytes, std::size_t size, Layout& layout, std::uint32_t (&masks)[4],
                 Extent& extent, std::string& why) {
    if (!readLayout(bytes, size, layout, why)) return false;
    if (!checkCompression(layout, why)) return false;
    // Dividing, so that no claim can overflow. Each side is bounded too: a
    // picture of no width may claim two billion rows, each walked for nothing.
    if (layout.width > kMaxPixels || layout.height > kMaxPixels ||
        (layout.height != 0 && layout.width > kMaxPixels / layout.height)) {
        why = "claims " + std::to_string(layout.width) + " by " + std::to_string(layout.height) +
              " pixels; pelgen-palette reads at most 16777216 (4096 by 4096)";
        return false;
    }
    const bool rle = layout.compression == kRle8 || layout.compression == kRle4;
    if (rle && layout.topDown) {
        why = "is top-down and RLE-compressed; an RLE BMP is always stored bottom-up";
        return false;
    }

    extent.headersEnd = kFileHeaderBytes + layout.infoSize;
    std::uint64_t tableEnd = extent.headersEnd;
    if (layout.bits <= 8) {
        // biClrUsed entries, 0 meaning all 2^bits. A larger count is read as
        // 2^bits: no index can reach the entries past them.
        const std::uint64_t full = std::uint64_t{1} << layout.bits;
        extent.tableEntries = layout.colorsUsed == 0 || layout.colorsUsed > full ? full : layout.colorsUsed;
        tableEnd = extent.headersEnd + tableEntryBytes(layout) * extent.tableEntries;
        if (tableEnd > size) {
            why = "has a colour table (" + std::to_string(extent.tableEntries) +
                  " entries) that runs past the end of the file";
            return false;
        }
    } else {
        // A truecolour picture may carry a table too, a hint for displays
        // of few colours; it says nothing about the pixels and is not read.
        if (!readMasks(bytes, size, layout, masks, extent.headersEnd, why)) return false;
        tableEnd = extent.headersEnd;
    }
    if (layout.pixelStart < tableEnd) {
        why = "has its pixel data (at byte " + std::to_string(layout.pixelStart) + ") inside its headers" +
              (extent.tableEntries != 0 ? " or colour table" : "") + " (which end at byte " +
              std::to_string(tableEnd) + ")";
        return false;
    }
    if (layout.pixelStart > size) {
        why = "ends inside its pixel data";
        return false;
    }
    if (!rle) {
        extent.rowBytes = (layout.width * layout.bits + 31) / 32 * 4;
        if (extent.rowBytes * layout.height > size - layout.pixelStart) {
            why = "ends inside its pixel data";
            return false;
        }
    }
    return true;
}

// A BMP that pelgen converts as it stands: the one kind its own inspection
// takes.
bool pelgenReadsLayout(const Layout& layout) {
    return layout.bits == 4 && layout.compression == kRgb && layout.infoSize >= 40 && !layout.topDown;
}

bool decode(const std::uint8_t* bytes, std::size_t size, Picture& picture, std::string& why) {
    Layout layout;
    std::uint32_t masks[4] = {};
    Extent extent;
    if (!readHeaders(bytes, size, layout, masks, extent, why)) return false;
    const bool rle = layout.compression == kRle8 || layout.compression == kRle4;
    const bool indexed = layout.bits <= 8;
    const std::uint64_t rowBytes = extent.rowBytes;
    if (indexed) {
        picture.table.reserve(static_cast<std::size_t>(extent.tableEntries));
        const std::uint64_t entryBytes = tableEntryBytes(layout);
        for (std::uint64_t i = 0; i < extent.tableEntries; ++i) {
            const std::uint8_t* entry = bytes + extent.headersEnd + entryBytes * i;  // blue, green, red[, unused]
            picture.table.push_back(RGBColor{entry[2], entry[1], entry[0]});
        }
    }

    // Within kMaxPixels both fit 32 bits, and the count a size_t.
    picture.width = static_cast<std::uint32_t>(layout.width);
    picture.height = static_cast<std::uint32_t>(layout.height);
    picture.indexed = indexed;
    picture.format = "BMP";
    picture.bitsPerPixel = layout.bits;
    picture.pelgenReadsAsIs = pelgenReadsLayout(layout);
    const auto pixels = static_cast<std::size_t>(layout.width * layout.height);
    if (indexed) {
        if (!rle) {
            decodeIndexedRows(bytes, layout, rowBytes, picture);
            return true;
        }
        // Pixels that the codes never reach keep index 0.
        picture.indices.assign(pixels, 0);
        return decodeRle(bytes, size, layout, picture, why);
    } else {
        picture.colors.assign(pixels, RGBColor{0, 0, 0});
        decodeTruecolourRows(bytes, layout, rowBytes, masks, picture);
    }
    return true;
}

}  // namespace

bool decodeBmp(const std::uint8_t* bytes, std::size_t size, Picture& picture, std::string& why) {
    picture = Picture{};
    why.clear();
    if (decode(bytes, size, picture, why)) return true;
    picture = Picture{};
    return false;
}

bool bmpPelgenReadsAsIs(const std::uint8_t* head, std::size_t size) {
    Layout layout;
    std::uint32_t masks[4] = {};
    Extent extent;
    std::string why;
    // The rows of such a picture are read as they are stored, which never
    // fails once they are known to lie within the file.
    return readHeaders(head, size, layout, masks, extent, why) && pelgenReadsLayout(layout);
}
