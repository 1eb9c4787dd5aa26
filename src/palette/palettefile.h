// SPDX-License-Identifier: MIT
// Palette files: GIMP .gpl, JASC-PAL .pal, .hex (RRGGBB or #RRGGBB a line,
// and ';' comment lines, as palette sites publish them), told apart by the
// extension in any letter case; or an indexed picture (PNG or BMP, told by
// its content), whose colour table is taken.
#pragma once

#include <cstdint>
#include <string>

#include "picture/picture.h"

// The colours a 4-bit picture can hold.
inline constexpr std::uint32_t kMaxColors = 16;

typedef struct tagPalette {
    std::uint32_t count;          // colours given, 1 to 16; the rest are unused
    RGBColor colors[kMaxColors];  // black past count
} Palette;

// Reads a palette from a file's bytes. A picture's table gives the palette
// when it has at most 16 entries, or else its used entries, in index order,
// when there are at most 16 of them. Returns false with a message that
// names the file, and the line for a malformed one ("pal.gpl:7: ...").
bool readPalette(const std::string& name, const std::string& bytes, Palette& palette, std::string& why);

// Whether a name has the extension (".bmp"), in any letter case.
bool hasExtension(const std::string& name, const std::string& extension);
