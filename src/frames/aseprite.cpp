// SPDX-License-Identifier: MIT
#include "frames/aseprite.h"

bool looksLikeAseprite(const std::uint8_t* bytes, std::size_t size) {
    return size >= 6 && bytes[4] == 0xE0 && bytes[5] == 0xA5;
}

bool asepriteCompressedSupported() { return false; }

const char* zlibLibraryVersion() { return ""; }

bool decodeAseprite(const std::uint8_t*, std::size_t, Frames&, std::string& why) {
    why = "is an Aseprite file, which this build of pelgen-palette does not read yet";
    return false;
}
