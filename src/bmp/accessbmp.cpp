#include <cerrno>
#include <cstdio>

#include "bmp/bmpheaders.h"

int accessBMP(const char* BMPFile) {
    std::FILE* Fn = std::fopen(BMPFile, "rb");
    if (Fn == nullptr) return kInspectUnreadable;

    // A short file is fine: whatever is missing stays zero. A read error is
    // not (on POSIX a directory opens, and only the read fails).
    HeaderBytes raw{};
    const std::size_t got = std::fread(raw.data(), 1, raw.size(), Fn);
    const bool readFailed = got < raw.size() && std::ferror(Fn) != 0;
    const int readErrno = errno;
    std::fclose(Fn);
    if (readFailed) {
        errno = readErrno;
        return kInspectUnreadable;
    }

    decodeHeaders(raw);
    return classifyHeaders();
}
