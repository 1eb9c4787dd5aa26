// SPDX-License-Identifier: MIT
// Reading back the C files pelgen writes: the array PLX_raw_<root> of
// shifted index pairs and the BitmapData PX_<root> with the width and the
// height, as pelgen lays them out. Blank space between the tokens may
// differ (a reformatted file, CR LF line ends); anything else is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct tagPelgenC {
    std::string root;                   // the <root> of PLX_raw_<root> and PX_<root>
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> indices;  // width * height colour indices 0-15, top row first
} PelgenC;

// Whether a file is to be read as C source rather than as a picture: it
// begins as pelgen's files begin, or its name ends in .c and it is no PNG
// or BMP.
bool isCSource(const std::string& name, const std::string& bytes);

// Reads a C file pelgen wrote, undoing its shift: pelgen writes index n
// as (n + 1) mod 16, so value v is index (v + 15) mod 16, the left pixel
// of a pair in the high four bits. False with a line that names the file
// and the line and says what was expected there:
// "hero.c:3: not a C file as pelgen writes it: expected a value from 0 to 255, not \"x\"".
bool readPelgenC(const std::string& name, const std::string& bytes, PelgenC& out, std::string& why);
