// SPDX-License-Identifier: MIT
// The palettes that come with pelgen (vga, cga), found by name beside the
// program: in palettes/ next to it (the build tree), or in
// ../share/pelgen/palettes (an installed tree).
#pragma once

#include <string>

// The file of the shipped palette `name` ("vga" gives .../vga.gpl), or ""
// when `name` is no such name: it holds a folder or a '.', or no shipped
// palette has it. A shipped name means that palette whatever the current
// folder holds, as PALETTE does in CMake; "./vga" names a file.
std::string shippedPaletteFile(const std::string& name);
