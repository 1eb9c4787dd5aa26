// SPDX-License-Identifier: MIT
// Writing the generated C file. Every byte of it goes through CTextOut, which
// gathers the text in one large block and writes it in big pieces; a failed
// write is remembered and reported when the file is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

inline constexpr std::size_t kCTextBlockSize = 64 * 1024;

typedef struct tagCTextOut {
    std::FILE* outFile;
    std::size_t used;
    bool failed;
    int failErrno;
    char block[kCTextBlockSize];
} CTextOut;

void ctextStart(CTextOut& out, std::FILE* outFile);
void ctextPut(CTextOut& out, std::string_view text);

// Writes out what is gathered and closes the file. False if any write or the
// close failed; errno then tells why.
bool ctextClose(CTextOut& out);

// "#include \"bitmaps.h\"" and the start of the array PLX_raw_<root>.
void writeOpeningLines(CTextOut& out, std::string_view rootName);

// The array's values, top row first: every byte of `pixels` with both of its
// colour indices shifted, as a decimal number. A row's first line holds 11
// values and every further one 10; each value but the image's last is
// followed by ", ", and every row ends with three line breaks.
void writeArrayBody(CTextOut& out, const unsigned char* pixels, std::uint16_t width,
                    std::uint16_t height);

// The end of the array and the BitmapData descriptor PX_<root>.
void writeClosingLines(CTextOut& out, std::string_view rootName, std::uint16_t width,
                       std::uint16_t height);
