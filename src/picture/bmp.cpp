#include "picture/bmp.h"

bool decodeBmp(const std::uint8_t* bytes, std::size_t size, Picture& picture, std::string& why) {
    (void)bytes;
    (void)size;
    picture = Picture{};
    why = "is a BMP, which this build can not read yet";
    return false;
}
