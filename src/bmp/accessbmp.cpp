// SPDX-License-Identifier: MIT
#include <cerrno>
#include <cstdio>

#include "bmp/bmpheaders.h"

InspectedInput BMPInspected{};

bool readHeaderBytes(std::FILE* Fn, HeaderBytes& raw) {
    // A short file is fine: whatever is missing stays zero. A read error is
    // not (on POSIX a directory opens, and only the read fails).
    raw.fill(0);
    const std::size_t got = std::fread(raw.data(), 1, raw.size(), Fn);
    return got == raw.size() || std::ferror(Fn) == 0;
}

int accessBMP(const char* BMPFile) {
    std::FILE* Fn = nullptr;
    switch (openInput(BMPFile, &Fn, &BMPInspected.identity)) {
    case kOpened:
        break;
    case kOpenReadOnce:
        return kInspectReadOnce;
    default:
        return kInspectUnreadable;
    }
    const bool read = readHeaderBytes(Fn, BMPInspected.raw);
    const int readErrno = errno;
    std::fclose(Fn);
    if (!read) {
        errno = readErrno;
        return kInspectUnreadable;
    }
    decodeHeaders(BMPInspected.raw);
    return classifyHeaders();
}
