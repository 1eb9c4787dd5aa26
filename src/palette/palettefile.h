// SPDX-License-Identifier: MIT
// Palette files: GIMP .gpl, JASC-PAL .pal, .hex (RRGGBB or #RRGGBB a line,
// and ';' comment lines, as palette sites publish them), told apart by the
// extension in any letter case; or an indexed picture (PNG or BMP), a GIF
// or an indexed Aseprite file, told by its content, whose colour table is
// taken. The three text kinds are
// written too, as the programs that read them write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture.h"

// The colours a 4-bit picture can hold.
inline constexpr std::uint32_t kMaxColors = 16;

typedef struct tagPalette {
    std::uint32_t count;          // colours given, 1 to 16; the rest are unused
    RGBColor colors[kMaxColors];  // black past count
} Palette;

// Reads a palette from a file's bytes. A picture's table gives the palette
// when it has at most 16 entries, or else its used entries (by any frame),
// in index order, when there are at most 16 of them. Returns false with a message that
// names the file, and the line for a malformed one ("pal.gpl:7: ...").
bool readPalette(const std::string& name, const std::string& bytes, Palette& palette, std::string& why);

// Whether a name has the extension (".bmp"), in any letter case.
bool hasExtension(const std::string& name, const std::string& extension);

// The kinds of palette file written, told by the name's extension.
enum class PaletteFileKind { Gimp, Jasc, Hex };

// The kind a name's extension (.gpl, .pal, .hex, in any letter case) says;
// false for any other name.
bool paletteFileKindOf(const std::string& name, PaletteFileKind& kind);

// The whole file of that kind for the palette's entries below its count:
//   .gpl as GIMP writes it: "GIMP Palette", "Name: <title>", "Columns:
//        <count>", a "#" line and "# <line>" for each line of `comment`,
//        then "%3d %3d %3d\tIndex <n>" an entry;
//   .pal JASC-PAL: "JASC-PAL", "0100", the count, "r g b" an entry, every
//        line ending in CR LF as Paint Shop Pro's do, on every system;
//   .hex "rrggbb" a line.
// The other two end their lines in LF alone, on every system, so that one
// palette gives the same bytes everywhere. Title and comment are written
// as given: the caller keeps line breaks and control characters out.
std::string paletteFileText(PaletteFileKind kind, const Palette& palette, const std::string& title,
                            const std::vector<std::string>& comment);
