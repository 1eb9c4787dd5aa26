// SPDX-License-Identifier: MIT
#include "run/asis.h"

#include <cstdint>
#include <cstdio>

#include "files/files.h"
#include "picture/bmp.h"
#include "picture/picture.h"

bool pelgenConvertsAsItStands(const std::string& picture) {
    std::FILE* in = nullptr;
    FileIdentity identity{};
    // Opened as prepare opens it: a FIFO or a device is refused, not read.
    if (openInput(picture.c_str(), &in, &identity) != kOpened) return false;
    std::uint8_t head[kBmpHeadersBytes];
    const std::size_t got = std::fread(head, 1, sizeof head, in);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    // prepare refuses a larger file before it reads a byte.
    if (failed || identity.size > kMaxPictureFileBytes) return false;
    const auto size = static_cast<std::size_t>(identity.size);
    // A file that changed size since it was opened is left to prepare.
    if (got != (size < sizeof head ? size : sizeof head)) return false;
    if (!bmpPelgenReadsAsIs(head, size)) return false;
    // pelgen refuses an odd width; prepare refuses it too, but in words
    // that name PAD, which is the way out in a build. The width is the
    // info header's (at least 40 bytes here), a signed 32-bit field at 18.
    const std::uint32_t width = std::uint32_t{head[18]} | std::uint32_t{head[19]} << 8 |
                                std::uint32_t{head[20]} << 16 | std::uint32_t{head[21]} << 24;
    return width % 2 == 0;
}
