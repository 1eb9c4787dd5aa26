// SPDX-License-Identifier: MIT
// A picture decoded from a PNG or any BMP: its size, and either a colour
// index for every pixel with the table they index, or a colour for every
// pixel. This layer takes bytes already in memory and returns a value: it
// opens no files, keeps no state and prints nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct tagRGBColor {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
} RGBColor;

inline bool operator==(const RGBColor& a, const RGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
inline bool operator!=(const RGBColor& a, const RGBColor& b) { return !(a == b); }

// "#RRGGBB"
std::string hexColor(const RGBColor& color);

// The most pixels a picture may claim: 4096 by 4096. Claiming more is
// refused before anything is decoded, so a small file that claims a huge
// picture costs nothing.
inline constexpr std::uint64_t kMaxPixels = 16777216;

// The largest file read as a picture: kMaxPixels at their largest, a
// 16-bit RGBA PNG of noise, which does not compress (8 bytes a pixel), with
// room for its chunks and zlib's blocks. Reading stops there rather than
// filling memory with whatever file was named.
inline constexpr std::uint64_t kMaxPictureFileBytes = (kMaxPixels * 8) + (16u << 20);

// Pixels whose alpha is below this are transparent; any other alpha is
// taken as opaque.
inline constexpr std::uint8_t kOpaqueFrom = 128;

typedef struct tagPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Indexed (a PNG with PLTE, a BMP of 1 to 8 bits per pixel): `indices`
    // holds one entry a pixel into `table`, as stored. An index may lie
    // beyond the table, as some files have it; the readers keep it so that
    // the commands can name it. Otherwise `colors` holds one colour a pixel.
    bool indexed = false;
    std::vector<RGBColor> table;
    std::vector<std::uint8_t> indices;   // indexed: width * height, top row first
    std::vector<RGBColor> colors;        // truecolour: width * height, top row first
    // Alpha: for an indexed picture one a table entry (PNG tRNS), for a
    // truecolour one a pixel; empty when the file has none (all opaque).
    std::vector<std::uint8_t> alpha;
    // What the file was, for messages: "PNG" or "BMP", its bits per pixel.
    // An indexed picture of 1 to 7 bits per pixel has no index from
    // 2^bitsPerPixel up (0: not said).
    const char* format = "";
    unsigned bitsPerPixel = 0;
    // A BMP that pelgen converts as it stands: 4 bits per pixel, no
    // compression, an info header of at least 40 bytes, bottom-up.
    bool pelgenReadsAsIs = false;
} Picture;

// Width times height.
inline std::size_t pixelCount(const Picture& picture) { return std::size_t{picture.width} * picture.height; }

// Whether index `index` of an indexed picture stands for transparent pixels.
inline bool transparentIndex(const Picture& picture, std::uint8_t index) {
    return index < picture.alpha.size() && picture.alpha[index] < kOpaqueFrom;
}

// The colour index `index` of an indexed picture shows (black beyond the
// table).
inline RGBColor indexColor(const Picture& picture, std::uint8_t index) {
    return index < picture.table.size() ? picture.table[index] : RGBColor{0, 0, 0};
}

// Whether pixel i (top row first) is transparent.
inline bool transparentAt(const Picture& picture, std::size_t i) {
    if (picture.alpha.empty()) return false;
    if (!picture.indexed) return picture.alpha[i] < kOpaqueFrom;
    return transparentIndex(picture, picture.indices[i]);
}

// The colour pixel i shows (black for an index beyond the table).
inline RGBColor colorAt(const Picture& picture, std::size_t i) {
    return picture.indexed ? indexColor(picture, picture.indices[i]) : picture.colors[i];
}

// Reads a picture from a file's bytes, telling PNG and BMP apart by their
// first bytes. Returns false with the reason, a phrase that follows the
// file's name: "is a JPEG file; pelgen-palette reads PNG and BMP".
bool decodePicture(const std::uint8_t* bytes, std::size_t size, Picture& picture, std::string& why);

// What the first bytes say a file is: "PNG", "BMP", or another format's
// name ("JPEG", "GIF", ...), or nullptr when they say nothing known.
const char* formatOf(const std::uint8_t* bytes, std::size_t size);
