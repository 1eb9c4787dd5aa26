// Palette files: GIMP .gpl, JASC-PAL .pal, .hex (one RRGGBB a line, as
// palette sites publish them), or a .bmp whose colour table is taken. The
// kind is told by the extension, in any letter case.
#pragma once

#include <cstdint>
#include <string>

#include "bmp/colortable.h"
#include "picture/picture.h"

typedef struct tagPalette {
    std::uint32_t count;          // colours given, 1 to 16; the rest are unused
    RGBColor colors[kMaxColors];  // black past count
} Palette;

// Reads a palette from a file's bytes. Returns false with a message that
// names the file, and the line for a malformed one ("pal.gpl:7: ...").
bool readPalette(const std::string& name, const std::string& bytes, Palette& palette, std::string& why);

// Whether a name has the extension (".bmp"), in any letter case.
bool hasExtension(const std::string& name, const std::string& extension);
