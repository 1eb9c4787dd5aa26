#include "picture/png.h"

bool pngSupported() { return false; }

const char* pngLibraryVersion() { return ""; }

bool decodePng(const std::uint8_t* bytes, std::size_t size, Picture& picture, std::string& why) {
    (void)bytes;
    (void)size;
    picture = Picture{};
    why = "is a PNG file; this build of pelgen-palette reads no PNG";
    return false;
}
