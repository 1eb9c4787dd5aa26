// SPDX-License-Identifier: MIT
// The palettes that come with pelgen (vga, cga), found by name beside the
// program: in palettes/ next to it (the build tree), or in
// ../share/pelgen/palettes (an installed tree).
#pragma once

#include <string>

// The file of the shipped palette `name` ("vga" gives .../vga.gpl), or ""
// when `name` is no such name: it holds a folder, a '.', or names a file
// that exists, which then is read as it is.
std::string shippedPaletteFile(const std::string& name);
