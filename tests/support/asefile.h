// SPDX-License-Identifier: MIT
// A small writer of Aseprite files (.aseprite, .ase), field by field as the
// format's public description lays them out, so that each test spells out
// only the sprite it is about: its layers, its cels, its palette, its tags
// and how long each frame is shown. What it writes is what the paint
// program writes (a 128-byte header, then each frame's 16-byte header and
// its chunks), and where each chunk lies is handed back, so that a test can
// cut or bend any one of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/bmpfile.h"

// Colour depths: bits per pixel, as the header stores them.
inline constexpr std::uint16_t kAseRgba = 32;       // red, green, blue, alpha
inline constexpr std::uint16_t kAseGreyscale = 16;  // value, alpha
inline constexpr std::uint16_t kAseIndexed = 8;     // an index into the palette

// Layer flags.
inline constexpr std::uint16_t kAseVisible = 1;
inline constexpr std::uint16_t kAseBackground = 8;
inline constexpr std::uint16_t kAseReference = 64;

// Layer types.
inline constexpr std::uint16_t kAseImageLayer = 0;
inline constexpr std::uint16_t kAseGroup = 1;
inline constexpr std::uint16_t kAseTilemapLayer = 2;

// Chunk types.
inline constexpr std::uint16_t kAseOldPalette = 0x0004;      // values 0 to 255
inline constexpr std::uint16_t kAseOldPalette6Bit = 0x0011;  // values 0 to 63
inline constexpr std::uint16_t kAseLayerChunk = 0x2004;
inline constexpr std::uint16_t kAseCelChunk = 0x2005;
inline constexpr std::uint16_t kAseCelExtraChunk = 0x2006;
inline constexpr std::uint16_t kAseColourProfileChunk = 0x2007;
inline constexpr std::uint16_t kAseTagsChunk = 0x2018;
inline constexpr std::uint16_t kAsePaletteChunk = 0x2019;
inline constexpr std::uint16_t kAseUserDataChunk = 0x2020;
inline constexpr std::uint16_t kAseSliceChunk = 0x2022;

typedef struct tagAseLayer {
    std::string name;
    std::uint16_t flags = kAseVisible;
    std::uint16_t type = kAseImageLayer;
    std::uint16_t childLevel = 0;  // 1 under a group at level 0, and so on
    std::uint16_t blendMode = 0;   // 0 normal, 1 multiply, ...
    std::uint8_t opacity = 255;    // read only when the header's flags say so
} AseLayer;

enum class AseCelKind : std::uint16_t { Raw = 0, Linked = 1, Compressed = 2, Tilemap = 3 };

typedef struct tagAseCel {
    std::uint16_t layer = 0;  // the layer's index, in the order the layers are written
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t opacity = 255;
    std::int16_t zIndex = 0;
    AseCelKind kind = AseCelKind::Compressed;
    std::uint16_t width = 0;   // tiles across for a tilemap cel
    std::uint16_t height = 0;
    // width * height pixels as stored, top row first: 4 bytes a pixel for
    // RGBA (red, green, blue, alpha), 2 for greyscale (value, alpha), 1 for
    // indexed; 4 bytes a tile for a tilemap cel.
    Bytes pixels;
    std::uint16_t linkedFrame = 0;  // a linked cel: the frame whose cel on this layer it shows
    // A compressed or tilemap cel: these bytes as its stream rather than
    // the pixels compressed.
    std::optional<Bytes> stream;
} AseCel;

// Any chunk, written as it is (its 6-byte header added).
typedef struct tagAseChunk {
    std::uint16_t type = 0;
    Bytes data;
} AseChunk;

typedef struct tagAseFrame {
    std::uint16_t duration = 100;  // milliseconds
    std::vector<AseCel> cels;
    std::vector<AseChunk> before;  // written ahead of everything else in the frame
    std::vector<AseChunk> after;   // written after its cels
} AseFrame;

typedef struct tagAseTag {
    std::uint16_t from = 0;
    std::uint16_t to = 0;
    std::uint8_t direction = 0;  // 0 forward, 1 reverse, 2 ping-pong, 3 ping-pong reverse
    std::string name;
} AseTag;

typedef struct tagAseFile {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t depth = kAseRgba;
    std::uint32_t flags = 1;    // 1: the layers' opacity is valid
    std::uint16_t speed = 100;  // the old, deprecated duration of every frame
    std::uint8_t transparentIndex = 0;
    std::vector<AseLayer> layers;  // written in frame 0, bottom layer first
    std::vector<AseFrame> frames;
    // The palette (red, green, blue, alpha), as a palette chunk in frame 0
    // when not empty; `oldPalette` writes the 0x0004 chunk instead.
    std::vector<std::array<std::uint8_t, 4>> palette;
    bool oldPalette = false;
    std::vector<AseTag> tags;  // a tags chunk in frame 0 when not empty
} AseFile;

// Where a chunk lies in the bytes written.
typedef struct tagAseSpan {
    std::size_t frame = 0;        // the frame it belongs to, from 0
    std::size_t frameStart = 0;   // where that frame's header starts
    std::size_t start = 0;        // where the chunk's header starts
    std::size_t size = 0;         // the chunk's bytes, its header included
    std::uint16_t type = 0;
} AseSpan;

// The file's bytes; with `spans`, where each chunk went, in file order.
Bytes encode(const AseFile& file, std::vector<AseSpan>* spans = nullptr);

// The bytes with the chunk at `span` cut to its first `keep` bytes of data
// (after its 6-byte header), the chunk's, its frame's and the file's sizes
// made to agree: a chunk that ends early in a file otherwise whole.
Bytes withChunkCut(const Bytes& file, const AseSpan& span, std::size_t keep);

// A zlib stream of these bytes: compressed through zlib where the tests
// were built with it, else in stored (uncompressed) deflate blocks, which
// any inflater reads the same.
Bytes zlibStream(const Bytes& raw);

// A zlib stream of these bytes in stored deflate blocks, without zlib.
Bytes storedZlibStream(const Bytes& raw);

// Pixels of an RGBA cel from 0xRRGGBBAA values, top row first.
Bytes aseRgba(const std::vector<std::uint32_t>& pixels);

// Pixels of a greyscale cel from 0xVVAA values (value, then alpha).
Bytes aseGrey(const std::vector<std::uint16_t>& pixels);
