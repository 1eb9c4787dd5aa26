// SPDX-License-Identifier: MIT
#include "support/giffile.h"

namespace {

// Builds the bytes of a GIF in memory from a description of its screen, tables and frames.
// encodeGif appends the blocks in file order and can record where each lies; for a frame without
// ready-made data it passes the pixels, reordered first when interlaced, to gifImageData, which
// turns them into LZW codes and sub-blocks. A table's padding, its size field and the default code
// size have to agree, so all three come from tableBits.
void put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The bits of a table of `entries` (the field's value plus one).
unsigned tableBits(std::size_t entries) {
    // Starts at 1 because the smallest table a GIF can declare has two colours; 5 entries give 3
    // bits, a table of 8. The size field is three bits wide, so a table may hold at most 256
    // colours.
    unsigned bits = 1;
    while ((std::size_t{1} << bits) < entries) ++bits;
    return bits;
}

void putTable(Bytes& out, const std::vector<GifColour>& table) {
    // A decoder takes the table's length from the size field, so exactly that many colours must
    // follow: 5 colours are written as 8.
    const std::size_t entries = std::size_t{1} << tableBits(table.size());
    for (std::size_t i = 0; i < entries; ++i) {
        const GifColour c = i < table.size() ? table[i] : GifColour{0, 0, 0};
        out.insert(out.end(), {c.red, c.green, c.blue});
    }
}

// The rows of an interlaced image in the order they are stored.
std::vector<std::uint8_t> interlacedOrder(const GifImage& image) {
    std::vector<std::uint8_t> out;
    // With a height of 10 the passes store rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    const unsigned starts[] = {0, 4, 2, 1};
    const unsigned steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (unsigned y = starts[pass]; y < image.height; y += steps[pass]) {
            const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * image.width);
            out.insert(out.end(), row, row + image.width);
        }
    }
    return out;
}

}  // namespace

// Each index must be below 1 << codeSize, as that value is the clear code and the next one the end
// code.
Bytes gifImageData(const std::vector<std::uint8_t>& indices, unsigned codeSize) {
    const unsigned clear = 1u << codeSize;
    const unsigned width = codeSize + 1;
    // A decoder widens its codes once the codes it has read since the last
    // clear reach the table's top: clear again well before.
    const std::size_t run = clear > 4 ? clear - 3 : 1;
    Bytes packed;
    std::uint32_t bits = 0;
    unsigned count = 0;
    const auto put = [&](unsigned code) {
        // Codes fill each byte from its lowest bit up. Index 1 at code size 2 gives the 3-bit
        // codes 4, 1, 5, which pack to 0x4C 0x01.
        bits |= std::uint32_t{code} << count;
        count += width;
        while (count >= 8) {
            packed.push_back(static_cast<std::uint8_t>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i % run == 0) put(clear);
        put(indices[i]);
    }
    // Without indices the loop puts no clear code, and the stream should still begin with one.
    if (indices.empty()) put(clear);
    put(clear + 1);
    if (count > 0) packed.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    Bytes out;
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        // A sub-block's length is a single byte, so 300 bytes are split into 255 and 45.
        const std::size_t n = packed.size() - at < 255 ? packed.size() - at : 255;
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                   packed.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
    return out;
}

Bytes encodeGif(const GifFile& gif, std::vector<GifBlock>* blocks) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    const auto mark = [&](GifBlock::Kind kind, std::size_t start, int frame) {
        // The end is the output's size at the moment of the call, so a block is marked only after
        // its last byte is written.
        if (blocks != nullptr) blocks->push_back(GifBlock{kind, start, out.size(), frame});
    };
    put16(out, gif.width);
    put16(out, gif.height);
    const bool global = !gif.global.empty();
    out.push_back(global ? static_cast<std::uint8_t>(0x80 | 0x70 | (tableBits(gif.global.size()) - 1)) : 0x70);
    out.push_back(0);  // background index
    out.push_back(0);  // aspect ratio
    mark(GifBlock::Kind::Header, 0, -1);
    if (global) {
        const std::size_t start = out.size();
        putTable(out, gif.global);
        mark(GifBlock::Kind::GlobalTable, start, -1);
    }
    for (std::size_t f = 0; f < gif.images.size(); ++f) {
        const GifImage& image = gif.images[f];
        if (image.control) {
            const std::size_t start = out.size();
            out.insert(out.end(), {0x21, 0xF9, 4});
            // Disposal sits above the two lowest bits, the last of which says whether the
            // transparent index counts: disposal 2 with transparency gives 9.
            out.push_back(static_cast<std::uint8_t>((image.disposal & 7u) << 2 | (image.transparent >= 0 ? 1u : 0u)));
            put16(out, image.delay);
            out.push_back(static_cast<std::uint8_t>(image.transparent >= 0 ? image.transparent : 0));
            out.push_back(0);
            mark(GifBlock::Kind::Extension, start, static_cast<int>(f));
        }
        const std::size_t start = out.size();
        out.push_back(0x2C);
        put16(out, image.left);
        put16(out, image.top);
        put16(out, image.width);
        put16(out, image.height);
        std::uint8_t packed = image.interlaced ? 0x40 : 0;
        if (!image.local.empty()) packed = static_cast<std::uint8_t>(packed | 0x80 | (tableBits(image.local.size()) - 1));
        out.push_back(packed);
        if (!image.local.empty()) putTable(out, image.local);
        // A local table takes the place of the global one, so it alone decides the code size. With
        // neither, tableBits gives 1 and the code size becomes 2.
        const std::size_t entries = !image.local.empty() ? image.local.size() : gif.global.size();
        const unsigned bits = tableBits(entries);
        const std::uint8_t codeSize = image.codeSize != 0 ? image.codeSize : static_cast<std::uint8_t>(bits < 2 ? 2 : bits);
        out.push_back(codeSize);
        const Bytes data = !image.data.empty() ? image.data
                                               : gifImageData(image.interlaced ? interlacedOrder(image) : image.pixels, codeSize);
        out.insert(out.end(), data.begin(), data.end());
        mark(GifBlock::Kind::Image, start, static_cast<int>(f));
    }
    if (gif.comment) {
        const std::size_t start = out.size();
        out.insert(out.end(), {0x21, 0xFE, 6, 'p', 'e', 'l', 'g', 'e', 'n', 0});
        mark(GifBlock::Kind::Extension, start, static_cast<int>(gif.images.size()));
    }
    // These bytes get no entry in `blocks`, so there is a gap before the trailer's start when they
    // are present.
    out.insert(out.end(), gif.beforeTrailer.begin(), gif.beforeTrailer.end());
    if (gif.trailer) {
        const std::size_t start = out.size();
        out.push_back(0x3B);
        mark(GifBlock::Kind::Trailer, start, -1);
    }
    return out;
}
