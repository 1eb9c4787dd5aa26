// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstring>

#include "picture/bmp.h"
#include "picture/picture.h"
#include "picture/png.h"

// Sorts a file by its leading bytes and decodes it or says why not. formatOf tries signatures in
// order and falls back to a guess at text; decodePicture compares the name it returns, passes PNG
// and BMP to their decoders, and turns any other result into a refusal phrase. Nothing is kept
// between calls.
std::string hexColor(const RGBColor& color) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", color.red, color.green, color.blue);
    return text;
}

namespace {

bool startsWith(const std::uint8_t* bytes, std::size_t size, const char* magic, std::size_t length) {
    // The size test comes first, so memcmp never reads past a short file. The length is passed in
    // because some signatures contain zero bytes, where strlen would stop.
    return size >= length && std::memcmp(bytes, magic, length) == 0;
}

// Text, as far as the first bytes go: printable ASCII, tabs, line ends and
// UTF-8 sequences, and no zero byte.
bool looksLikeText(const std::uint8_t* bytes, std::size_t size) {
    const std::size_t n = size < 512 ? size : 512;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = bytes[i];
        // Bytes from 0x80 up pass unchecked, so a UTF-8 sequence cut at byte 512 does no harm.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
        if (c == 0x7F) return false;
    }
    return n != 0;
}

}  // namespace

const char* formatOf(const std::uint8_t* bytes, std::size_t size) {
    if (startsWith(bytes, size, "\x89PNG\r\n\x1A\n", 8)) return "PNG";
    if (startsWith(bytes, size, "BM", 2)) return "BMP";
    if (startsWith(bytes, size, "\xFF\xD8\xFF", 3)) return "JPEG";
    if (startsWith(bytes, size, "GIF87a", 6) || startsWith(bytes, size, "GIF89a", 6)) return "GIF";
    if (startsWith(bytes, size, "II*\0", 4) || startsWith(bytes, size, "MM\0*", 4)) return "TIFF";
    // Bytes 4 to 7 vary from file to file and are skipped; 12 bytes cover the second tag at 8 to
    // 11.
    if (size >= 12 && startsWith(bytes, size, "RIFF", 4) && std::memcmp(bytes + 8, "WEBP", 4) == 0) return "WebP";
    if (startsWith(bytes, size, "qoif", 4)) return "QOI";
    if (startsWith(bytes, size, "\0\0\1\0", 4)) return "Windows icon";
    // OS/2 bitmap arrays and icons: BMPs of a kind, but not one picture.
    if (startsWith(bytes, size, "BA", 2) || startsWith(bytes, size, "CI", 2) || startsWith(bytes, size, "CP", 2) ||
        startsWith(bytes, size, "IC", 2) || startsWith(bytes, size, "PT", 2)) {
        return "OS/2 bitmap array or icon";
    }
    // Must come before the text test, which this source would also pass.
    if (startsWith(bytes, size, "#include \"bitmaps.h\"", 20)) return "pelgen C";
    if (looksLikeText(bytes, size)) return "text";
    return nullptr;
}

bool decodePicture(const std::uint8_t* bytes, std::size_t size, Picture& picture, std::string& why) {
    picture = Picture{};
    const char* format = formatOf(bytes, size);
    // These names must match formatOf's strings exactly.
    if (format != nullptr && std::strcmp(format, "PNG") == 0) return decodePng(bytes, size, picture, why);
    if (format != nullptr && std::strcmp(format, "BMP") == 0) return decodeBmp(bytes, size, picture, why);
    // An empty file also has no format, so it is caught here before the next branch reads
    // bytes[0].
    if (size == 0) {
        why = "is empty; pelgen-palette reads PNG and BMP";
    } else if (format == nullptr) {
        char first[16];
        if (size == 1) {
            std::snprintf(first, sizeof first, "%02X", bytes[0]);
        } else {
            std::snprintf(first, sizeof first, "%02X %02X", bytes[0], bytes[1]);
        }
        why = std::string("is not a PNG or BMP file (it starts with the bytes ") + first +
              "); pelgen-palette reads PNG and BMP";
    } else if (std::strcmp(format, "pelgen C") == 0) {
        why = "is C source written by pelgen, not a picture; pelgen-palette reads PNG and BMP";
    } else if (std::strcmp(format, "text") == 0) {
        why = "is a text file; pelgen-palette reads PNG and BMP";
    } else {
        why = std::string("is a ") + format + " file; pelgen-palette reads PNG and BMP";
    }
    return false;
}
