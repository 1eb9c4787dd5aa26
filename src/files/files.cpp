// SPDX-License-Identifier: MIT
#include "files/files.h"

#include <cerrno>

bool sameIdentity(const FileIdentity& a, const FileIdentity& b) { return sameFileStatus(a, b); }

int readWholeFile(const char* name, std::size_t limit, std::string& bytes, FileIdentity* identity) {
    std::FILE* in = nullptr;
    FileIdentity openedAs{};
    FileIdentity* const as = identity != nullptr ? identity : &openedAs;
    const int opened = openInput(name, &in, as);
    if (opened != kOpened) return opened;
    bytes.clear();
    // A file that says it is too large is not read at all (a sparse file
    // may claim terabytes); one that grows while it is read stops below.
    if (as->size > limit) {
        std::fclose(in);
        return kReadTooLarge;
    }
    char chunk[65536];
    std::size_t got = 0;
    while (bytes.size() <= limit && (got = std::fread(chunk, 1, sizeof chunk, in)) != 0) bytes.append(chunk, got);
    const bool failed = std::ferror(in) != 0;
    const int readErrno = errno;
    std::fclose(in);
    if (failed) {
        errno = readErrno;
        return kOpenFailed;
    }
    return bytes.size() > limit ? kReadTooLarge : kOpened;
}

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

bool identityOfHandle(HANDLE handle, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &info) == 0) return false;
    identity->device = info.dwVolumeSerialNumber;
    identity->inode = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    identity->size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    identity->modified = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime);
    identity->type = 0;
    return true;
}

bool identityOf(int fd, FileIdentity* identity) {
    if (!identityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), identity)) {
        errno = EACCES;
        return false;
    }
    return true;
}

// Only a disk file can be read twice from its start, or written as a file:
// NUL, CON, AUX, COMn, LPTn (with any extension, such as aux.c) are devices.
bool isDiskFile(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
}

}  // namespace

bool identityOfName(const char* name, FileIdentity* identity) {
    // Zero access rights: enough to ask for the identity, even of a file
    // another program holds open. Backup semantics lets a directory open too.
    HANDLE file = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = identityOfHandle(file, identity);
    CloseHandle(file);
    return known;
}

int openInput(const char* name, std::FILE** stream, FileIdentity* identity) {
    std::FILE* in = std::fopen(name, "rb");
    if (in == nullptr) return kOpenFailed;
    if (!isDiskFile(_fileno(in))) {
        std::fclose(in);
        return kOpenReadOnce;
    }
    if (!identityOf(_fileno(in), identity)) {
        const int why = errno;
        std::fclose(in);
        errno = why;
        return kOpenFailed;
    }
    *stream = in;
    return kOpened;
}

int openOutput(const char* name, const FileIdentity& input, std::FILE** stream) {
    const int fd = _open(name, _O_WRONLY | _O_CREAT | _O_TEXT, _S_IREAD | _S_IWRITE);
    if (fd < 0) return kOpenFailed;
    int status = kOpened;
    FileIdentity output{};
    if (!isDiskFile(fd)) {
        status = kOpenNotAFile;
    } else if (!identityOf(fd, &output)) {
        status = kOpenFailed;
    } else if (sameIdentity(output, input)) {
        status = kOpenIsInput;
    } else if (_chsize(fd, 0) != 0) {
        status = kOpenFailed;
    } else if ((*stream = _fdopen(fd, "w")) == nullptr) {
        status = kOpenFailed;
    }
    if (status != kOpened) {
        const int why = errno;
        _close(fd);
        errno = why;
    }
    return status;
}

#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity identityOf(const struct stat& st) {
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::uint64_t>(st.st_size),
                        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                        static_cast<std::uint32_t>(st.st_mode & S_IFMT)};
}

int closeWith(int fd, int status) {
    const int why = errno;
    close(fd);
    errno = why;
    return status;
}

}  // namespace

bool identityOfName(const char* name, FileIdentity* identity) {
    struct stat st {};
    if (stat(name, &st) != 0) return false;
    *identity = identityOf(st);
    return true;
}

int openInput(const char* name, std::FILE** stream, FileIdentity* identity) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const int fd = open(name, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return kOpenFailed;
    struct stat st {};
    if (fstat(fd, &st) != 0) return closeWith(fd, kOpenFailed);
    // A device would give other bytes each time it is read, or none ever
    // (/dev/zero, a terminal); a FIFO or socket gives them once.
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        return closeWith(fd, kOpenReadOnce);
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return closeWith(fd, kOpenFailed);
    std::FILE* in = fdopen(fd, "rb");
    if (in == nullptr) return closeWith(fd, kOpenFailed);
    *identity = identityOf(st);
    *stream = in;
    return kOpened;
}

int openOutput(const char* name, const FileIdentity& input, std::FILE** stream) {
    // No O_TRUNC: if the name has become the input (a link swapped in since
    // the names were compared), nothing of it is lost.
    const int fd = open(name, O_WRONLY | O_CREAT, 0666);
    if (fd < 0) return kOpenFailed;
    struct stat st {};
    if (fstat(fd, &st) != 0) return closeWith(fd, kOpenFailed);
    if (sameIdentity(identityOf(st), input)) return closeWith(fd, kOpenIsInput);
    // A device or FIFO (/dev/null, /dev/stdout) has nothing to empty.
    if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) return closeWith(fd, kOpenFailed);
    std::FILE* out = fdopen(fd, "w");
    if (out == nullptr) return closeWith(fd, kOpenFailed);
    *stream = out;
    return kOpened;
}
#endif
