// The four commands of pelgen-palette, on what has been read: each returns
// the text to print, or the bytes to write, and leaves all file handling to
// the program's main.
#pragma once

#include <string>

#include "bmp/colortable.h"
#include "palette/palettefile.h"

// The colour table, a line an entry: index, #RRGGBB and how many pixels use
// it, with a 24-bit colour swatch when `swatches` is set; then a line for
// each index that pixels use beyond the table.
std::string showPicture(const IndexedPicture& picture, bool swatches);

// One line for every index that a pixel uses and that has another colour in
// the picture than in the palette, or that lies beyond either's colours;
// empty when every used colour matches.
std::string checkPicture(const std::string& pictureName, const IndexedPicture& picture,
                         const std::string& paletteName, const Palette& palette);

// The picture as a 4-bit BMP (40-byte info header, bottom-up) whose colour
// table is the palette's 16 entries, every pixel with the colour it had and
// the palette's index for it: the lowest, where a colour appears twice.
// False, with the reason, when the palette lacks a colour the picture uses.
bool remapPicture(const std::string& pictureName, const IndexedPicture& picture, const std::string& paletteName,
                  const Palette& palette, std::string& bmp, std::string& why);

// C source for PAL_<root>[16][3], the palette in the order of the values
// pelgen writes: value (n + 1) mod 16 holds colour n.
std::string exportPalette(const std::string& sourceName, const Palette& palette, const std::string& root);

// Whether a root makes valid identifiers after PAL_: letters, digits, '_'.
bool validRoot(const std::string& root);
