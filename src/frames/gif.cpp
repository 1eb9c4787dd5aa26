// SPDX-License-Identifier: MIT
#include "frames/gif.h"

bool gifSupported() { return false; }

const char* gifLibraryVersion() { return ""; }

bool decodeGif(const std::uint8_t*, std::size_t, Frames&, std::string& why) {
    why = "is a GIF file; this build of pelgen-palette reads no GIF (it was built without giflib)";
    return false;
}
