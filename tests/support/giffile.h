// SPDX-License-Identifier: MIT
// A small writer of GIF files, block by block, so that each test spells out
// just the frames and fields it is about, hostile ones too; with where each
// block lies, for the tests that cut a file short. The pixels are LZW-coded
// without compression (a clear code before the table would grow), which
// every decoder reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/bmpfile.h"

struct GifColour {
    std::uint8_t red, green, blue;
};

struct GifImage {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    // width * height colour indices, top row first (stored in the passes'
    // order when interlaced).
    std::vector<std::uint8_t> pixels;
    // A local colour table when not empty (padded with black to a power of two).
    std::vector<GifColour> local;
    bool interlaced = false;
    // The graphic control extension before the image, when `control` is set.
    bool control = true;
    unsigned disposal = 0;       // 0 to 7
    std::uint16_t delay = 0;     // hundredths of a second
    int transparent = -1;        // the transparent index, or -1 for none
    // The LZW minimum code size; 0: the table's bits (at least 2).
    std::uint8_t codeSize = 0;
    // When not empty, the image's data as stored instead of the coded
    // pixels: the bytes after the code size, sub-blocks and terminator too.
    Bytes data;
};

struct GifFile {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<GifColour> global;    // the global table when not empty
    std::vector<GifImage> images;
    bool comment = false;             // a comment extension after the last image
    Bytes beforeTrailer;              // written as it is after that
    bool trailer = true;
};

// Where a block of a written file lies: [start, end).
struct GifBlock {
    enum class Kind { Header, GlobalTable, Extension, Image, Trailer };
    Kind kind;
    std::size_t start;
    std::size_t end;
    int frame;   // the image's, or for an extension the image it comes before
};

// The file's bytes; with `blocks`, where each block went.
Bytes encodeGif(const GifFile& gif, std::vector<GifBlock>* blocks = nullptr);

// Indices LZW-coded at this minimum code size, in data sub-blocks with
// their terminator, as an image's data follows its code size byte.
Bytes gifImageData(const std::vector<std::uint8_t>& indices, unsigned codeSize);
