#include "files/samefile.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

bool fileIdentity(const char* name, BY_HANDLE_FILE_INFORMATION& info) {
    // Zero access rights: enough to ask for the identity, even of a file
    // another program holds open. Backup semantics lets a directory open too.
    HANDLE file = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
}

}  // namespace

bool namesSameFile(const char* first, const char* second) {
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return fileIdentity(first, a) && fileIdentity(second, b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

#else
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace {

// Whether two existing names on one device spell one path but for letter
// case. On a case-insensitive file system (FAT or exFAT, often served
// through FUSE, which may give each spelling its own inode number) they are
// one file; on a case-sensitive one they are two, and refusing the pair
// costs nothing.
bool differOnlyInCase(const char* first, const char* second) {
    char* a = realpath(first, nullptr);
    char* b = realpath(second, nullptr);
    const bool same = a != nullptr && b != nullptr && std::strlen(a) == std::strlen(b) &&
                      strcasecmp(a, b) == 0;
    std::free(a);
    std::free(b);
    return same;
}

}  // namespace

bool namesSameFile(const char* first, const char* second) {
    // stat follows symbolic links, so a link and its target compare equal.
    struct stat a {};
    struct stat b {};
    if (stat(first, &a) != 0 || stat(second, &b) != 0 || a.st_dev != b.st_dev) return false;
    return a.st_ino == b.st_ino || differOnlyInCase(first, second);
}
#endif
