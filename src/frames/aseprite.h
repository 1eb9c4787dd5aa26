// SPDX-License-Identifier: MIT
// Aseprite files (.aseprite, .ase), read by our own reader from the
// format's public description; compressed cels through zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frames/frames.h"

// Whether the first bytes are an Aseprite file's: its header's magic
// number, 0xA5E0, in bytes 4 and 5.
bool looksLikeAseprite(const std::uint8_t* bytes, std::size_t size);

// Whether this build reads compressed cels (it was built with zlib).
bool asepriteCompressedSupported();

// zlib's version ("1.2.13"), or "" without it.
const char* zlibLibraryVersion();

// Reads an Aseprite file's frames; false with the reason (a phrase that
// follows the file's name).
bool decodeAseprite(const std::uint8_t* bytes, std::size_t size, Frames& frames, std::string& why);
