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

int standardStreamOf(const char* name) {
    FileIdentity named{};
    if (!identityOfName(name, &named)) return 0;
    for (int fd = 1; fd <= 2; ++fd) {
        FileIdentity stream{};
        if (isDiskFile(fd) && identityOf(fd, &stream) && sameIdentity(named, stream)) return fd;
    }
    return 0;
}

int descriptorOfName(const char*) { return -1; }

int openOutput(const char* name, const FileIdentity& input, std::FILE** stream) {
    if (const int console = standardStreamOf(name)) return console == 1 ? kOpenIsStandardOutput : kOpenIsStandardError;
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

#include <climits>
#include <cstdlib>
#include <cstring>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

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

namespace {

// Which standard stream, 1 or 2, writes to this regular file; 0 for none.
int standardStreamWriting(const struct stat& file) {
    if (!S_ISREG(file.st_mode)) return 0;
    for (int fd = 1; fd <= 2; ++fd) {
        struct stat stream {};
        if (fstat(fd, &stream) == 0 && S_ISREG(stream.st_mode) && stream.st_dev == file.st_dev &&
            stream.st_ino == file.st_ino) {
            return fd;
        }
    }
    return 0;
}

bool allDigits(const std::string& text) {
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

#ifdef __linux__
// Whether `folder` is this process's own folder of descriptors in /proc:
// /proc/<pid>/fd, or a thread's /proc/<pid>/task/<tid>/fd.
bool ownDescriptorFolder(const std::string& folder) {
    struct statfs fs {};
    if (statfs(folder.c_str(), &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) return false;
    char* real = realpath(folder.c_str(), nullptr);
    if (real == nullptr) return false;
    const std::string path = real;
    std::free(real);
    const std::string process = "/proc/" + std::to_string(getpid());
    if (path == process + "/fd") return true;
    const std::string task = process + "/task/";
    if (path.compare(0, task.size(), task) != 0 || path.size() < task.size() + 4) return false;
    const std::string rest = path.substr(task.size());
    const std::size_t slash = rest.find('/');
    return slash != std::string::npos && allDigits(rest.substr(0, slash)) && rest.substr(slash) == "/fd";
}
#endif

}  // namespace

int standardStreamOf(const char* name) {
    struct stat st {};
    return stat(name, &st) == 0 ? standardStreamWriting(st) : 0;
}

int descriptorOfName(const char* name) {
#ifdef __linux__
    // Each link is followed by hand, so that the link into /proc/self/fd
    // is seen before the system follows it to whatever the descriptor has
    // open (a pipe, a terminal, or a file of the same name elsewhere).
    constexpr int kMostLinks = 40;
    std::string path = name;
    for (int link = 0; link <= kMostLinks; ++link) {
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        if (base.empty() || base == "." || base == "..") return -1;
        if (allDigits(base) && ownDescriptorFolder(folder)) return std::atoi(base.c_str());
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return -1;
        const std::string next(target, static_cast<std::size_t>(length));
        path = next[0] == '/' ? next : folder + "/" + next;
    }
#else
    (void)name;
#endif
    return -1;
}

int openOutput(const char* name, const FileIdentity& input, std::FILE** stream) {
    // No O_TRUNC: if the name has become the input (a link swapped in since
    // the names were compared), nothing of it is lost. O_NONBLOCK: a FIFO
    // nobody reads makes the open fail at once (ENXIO) instead of waiting.
    const int fd = open(name, O_WRONLY | O_CREAT | O_NONBLOCK, 0666);
    if (fd < 0) {
        struct stat named {};
        return errno == ENXIO && stat(name, &named) == 0 && S_ISFIFO(named.st_mode) ? kOpenNoReader : kOpenFailed;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) return closeWith(fd, kOpenFailed);
    if (sameIdentity(identityOf(st), input)) return closeWith(fd, kOpenIsInput);
    if (const int console = standardStreamWriting(st)) {
        return closeWith(fd, console == 1 ? kOpenIsStandardOutput : kOpenIsStandardError);
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return closeWith(fd, kOpenFailed);
    // A device or FIFO (/dev/null, /dev/stdout) has nothing to empty.
    if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) return closeWith(fd, kOpenFailed);
    std::FILE* out = fdopen(fd, "w");
    if (out == nullptr) return closeWith(fd, kOpenFailed);
    *stream = out;
    return kOpened;
}
#endif
