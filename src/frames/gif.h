// SPDX-License-Identifier: MIT
// GIF files through giflib: every frame as a viewer shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frames/frames.h"

// Whether this build reads GIF (it was built with giflib).
bool gifSupported();

// giflib's version ("5.2.1"), or "" without it.
const char* gifLibraryVersion();

// Reads a GIF's frames; false with the reason (a phrase that follows the
// file's name). Without giflib: "is a GIF file; this build of
// pelgen-palette reads no GIF (it was built without giflib)".
bool decodeGif(const std::uint8_t* bytes, std::size_t size, Frames& frames, std::string& why);
