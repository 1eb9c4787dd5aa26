// SPDX-License-Identifier: MIT
// PNG files through libpng: every colour type and bit depth, interlaced or
// not, colour values as stored (no gamma or colour profile applied).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/picture.h"

// Whether this build reads PNG (it was built with libpng).
bool pngSupported();

// libpng's version ("1.6.39"), or "" without it.
const char* pngLibraryVersion();

// Reads a PNG; false with the reason (a phrase that follows the file's
// name). Without libpng: "is a PNG file; this build of pelgen-palette
// reads no PNG".
bool decodePng(const std::uint8_t* bytes, std::size_t size, Picture& picture, std::string& why);
