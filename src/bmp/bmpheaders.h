// SPDX-License-Identifier: MIT
// The two records at the start of a BMP file, the run's one copy of each, and
// the inspection that decides whether pelgen can convert a file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "files/files.h"

// Published BMP layouts, with the published field names. They are filled
// field by field from little-endian bytes (see decodeHeaders), never read as
// raw structs, so padding and host byte order cannot get in the way.
typedef struct tagBITMAPFILEHEADER {
    std::uint16_t bfType;       // signature, "BM" in a well-formed file; not examined
    std::uint32_t bfSize;       // size of the whole file
    std::uint16_t bfReserved1;
    std::uint16_t bfReserved2;
    std::uint32_t bfOffBits;    // file offset of the first pixel byte
} BITMAPFILEHEADER;

typedef struct tagBITMAPINFOHEADER {
    std::uint32_t biSize;
    std::uint32_t biWidth;      // signed in the published layout; pelgen reads it unsigned
    std::uint32_t biHeight;     // likewise, so a top-down file's negative height is huge
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::uint32_t biXPelsPerMeter;
    std::uint32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
} BITMAPINFOHEADER;

inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::size_t kInfoHeaderSize = 40;
inline constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;

using HeaderBytes = std::array<unsigned char, kHeadersSize>;

// Filled once by accessBMP; everything after it only reads them.
extern BITMAPFILEHEADER BMPHeader;
extern BITMAPINFOHEADER BMPInfo;

// Which file the inspection read, and its first 54 bytes as read (zeros
// where the file was shorter), so that the conversion can make sure that it
// reads the very file the report describes.
typedef struct tagInspectedInput {
    FileIdentity identity;
    HeaderBytes raw;
} InspectedInput;

extern InspectedInput BMPInspected;

// Inspection codes returned by accessBMP.
inline constexpr int kInspectConvertible = -1;  // 4 bits per pixel, no compression
inline constexpr int kInspectUnreadable = 1;    // could not be opened or read; errno says why
inline constexpr int kInspectNotFourBit = 2;    // biBitCount is not 4
inline constexpr int kInspectCompressed = 3;    // biCompression is not 0 (wins over 2)
inline constexpr int kInspectReadOnce = 4;      // a pipe or FIFO, which could not be read twice

// Fills BMPHeader and BMPInfo from the first 54 bytes of a file. A file that
// is shorter leaves the missing bytes zero in `raw`, and so in the records.
void decodeHeaders(const HeaderBytes& raw);

// The inspection code for the headers now in BMPInfo.
int classifyHeaders();

// Reads the first 54 bytes of an open input, zero-filled where the file is
// shorter. False only when the read itself failed; errno then says why.
bool readHeaderBytes(std::FILE* Fn, HeaderBytes& raw);

// Reads the headers of BMPFile into BMPHeader and BMPInfo and classifies them.
// Leaves no file open. Only an error opening or reading the file gives
// kInspectUnreadable; a short file is not an error.
int accessBMP(const char* BMPFile);
