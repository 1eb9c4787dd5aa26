// SPDX-License-Identifier: MIT
#include <cstring>
#include <utility>

#include "frames/aseprite.h"
#include "frames/frames.h"
#include "frames/gif.h"

// Tells a source's kind from its bytes and hands them to the matching reader: Aseprite is tested
// first, then GIF, and the rest goes to the picture layer, whose single picture becomes one frame
// without a duration.
bool decodeFrames(const std::uint8_t* bytes, std::size_t size, Frames& frames, std::string& why) {
    frames = Frames{};
    if (looksLikeAseprite(bytes, size)) return decodeAseprite(bytes, size, frames, why);
    const char* format = formatOf(bytes, size);
    if (format != nullptr && std::strcmp(format, "GIF") == 0) return decodeGif(bytes, size, frames, why);
    Picture picture;
    if (!decodePicture(bytes, size, picture, why)) {
        // The picture layer names what it reads; this layer reads more.
        const std::string reads = "pelgen-palette reads PNG and BMP";
        const std::size_t at = why.rfind(reads);
        // Only a reason that ends in the phrase is widened; other reasons pass through unchanged.
        if (at != std::string::npos && at + reads.size() == why.size()) {
            why.replace(at, reads.size(), "pelgen-palette reads PNG, BMP, GIF and Aseprite");
        }
        return false;
    }
    frames.format = picture.format;
    // Copied before the move below empties the picture.
    if (picture.indexed) frames.table = picture.table;
    frames.pictures.push_back(std::move(picture));
    return true;
}
