// A 16-colour BMP read whole: its colour table and every pixel's index,
// for the palette tool. The headers are decoded as pelgen decodes them
// (every field from little-endian bytes); on top of that the table and the
// pixel data are checked to lie inside the file and apart from each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bmp/bmpheaders.h"
#include "picture/picture.h"

inline constexpr std::uint32_t kMaxColors = 16;

typedef struct tagIndexedPicture {
    BITMAPFILEHEADER header;
    BITMAPINFOHEADER info;
    std::uint32_t colorCount;           // entries in the colour table, 1 to 16
    RGBColor colors[kMaxColors];        // the table; entries past colorCount are black
    std::uint32_t width;
    std::uint32_t height;
    std::vector<std::uint8_t> indices;  // width * height, top row first
    std::uint32_t uses[kMaxColors];     // how many pixels have each index
} IndexedPicture;

// Reads a picture from the bytes of a BMP file. Only what pelgen converts
// is read: 4 bits per pixel, uncompressed, a 40- to 124-byte info header,
// and a size pelgen handles. Returns false with the reason, a phrase that
// follows the file's name ("is compressed ..."), for anything else.
bool readIndexedPicture(const std::uint8_t* bytes, std::size_t size, IndexedPicture& picture,
                        std::string& why);
