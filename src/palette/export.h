// SPDX-License-Identifier: MIT
// export: a palette as C source for a program to load into its colour
// hardware, in the channel format and entry order that hardware takes.
#pragma once

#include <string>

#include "palette/palettefile.h"

enum class ExportFormat {
    Rgb888,  // unsigned char [16][3]: red, green, blue, 0-255
    Vga6,    // unsigned char [16][3]: red, green, blue, 0-63 (VGA DAC)
    Rgb565,  // unsigned short [16]: rrrrrggggggbbbbb
    Bgr555,  // unsigned short [16]: 0bbbbbgggggrrrrr (GBA, DS, SNES)
    Rgb444,  // unsigned short [16]: 0000rrrrggggbbbb (0x0RGB)
};

enum class ExportOrder {
    Shifted,  // entry (n + 1) mod 16 holds colour n: indexed by pelgen's values
    Index,    // entry n holds colour n
};

typedef struct tagExportRequest {
    ExportFormat format = ExportFormat::Rgb888;
    ExportOrder order = ExportOrder::Shifted;
} ExportRequest;

// The formats' and orders' names, as the command line and CMake spell
// them: "rgb888, vga6, rgb565, bgr555, rgb444" and "shifted, index".
std::string exportFormatNames();
std::string exportOrderNames();

// The format or order of that name; false when there is none.
bool exportFormatNamed(const std::string& name, ExportFormat& format);
bool exportOrderNamed(const std::string& name, ExportOrder& order);

// C source that defines PAL_<root>: for rgb888 and vga6
// `const unsigned char PAL_<root>[16][3]`, for the others
// `const unsigned short PAL_<root>[16]`. Each channel is cut to its top
// bits (vga6: v >> 2; rgb565: 5, 6, 5 bits; bgr555: 5 each; rgb444: 4
// each). Entries past the palette's colours are black.
std::string exportPalette(const std::string& sourceName, const Palette& palette, const std::string& root,
                          const ExportRequest& request = {});
