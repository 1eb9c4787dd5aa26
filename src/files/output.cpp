// SPDX-License-Identifier: MIT
#include "files/output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "files/samefile.h"

namespace {

// Written when `name` is none of the inputs; IsInput when it is one, even
// if the input's own name has moved on since it was read, or is another
// spelling of it; Undecided when that cannot be told.
WriteResult checkNotInput(const std::string& name, const std::vector<InputFile>& inputs) {
    FileIdentity now{};
    const bool exists = identityOfName(name.c_str(), &now);
    for (const InputFile& input : inputs) {
        if (name == input.name) return WriteResult{WriteOutcome::IsInput, 0, input.name};
        if (!exists) continue;
        if (sameIdentity(now, input.identity)) return WriteResult{WriteOutcome::IsInput, 0, input.name};
        const SameFileAnswer same = compareNames(name.c_str(), input.name.c_str());
        if (same.sameness == Sameness::Same) return WriteResult{WriteOutcome::IsInput, 0, input.name};
        if (same.sameness == Sameness::Unknown) return WriteResult{WriteOutcome::Undecided, same.error, input.name};
    }
    return WriteResult{WriteOutcome::Written, 0, {}};
}

// The folder a new file beside `name` goes into.
std::string folderOf(const std::string& name) {
#ifdef _WIN32
    const std::size_t slash = name.find_last_of("/\\:");
    if (slash == std::string::npos) return ".";
    if (name[slash] == ':') return name.substr(0, slash + 1) + ".";
#else
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
#endif
    return slash == 0 ? name.substr(0, 1) : name.substr(0, slash);
}

#ifdef _WIN32
std::string platformText(const std::string& bytes, bool text) {
    if (text) {
        std::string crlf;
        crlf.reserve(bytes.size() + bytes.size() / 16);
        for (const char c : bytes) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        return crlf;
    }
    return bytes;
}
#endif

WriteResult failed(int error) { return WriteResult{WriteOutcome::Failed, error, {}}; }

}  // namespace

std::string pathInFolder(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    const bool divided = !folder.empty() && (folder.back() == '/' || folder.back() == '\\' || folder.back() == ':');
#else
    const bool divided = !folder.empty() && folder.back() == '/';
#endif
    return divided ? folder + name : folder + "/" + name;
}

std::string fileNameOf(const std::string& path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\:");
#else
    const std::size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    default:
        return EIO;
    }
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const unsigned piece = left > 1u << 30 ? 1u << 30 : static_cast<unsigned>(left);
        const int wrote = _write(fd, bytes.data() + done, piece);
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// NUL, CON and the other devices take the bytes as they are.
bool isDevice(const std::string& name) {
    HANDLE file = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool device = GetFileType(file) != FILE_TYPE_DISK;
    CloseHandle(file);
    return device;
}

}  // namespace

WriteResult writeWholeFile(const std::string& name, const std::string& bytes, bool text,
                           const std::vector<InputFile>& inputs, const std::function<void(WriteStage)>& stage,
                           TemporaryKind) {
    if (const WriteResult input = checkNotInput(name, inputs); input.outcome != WriteOutcome::Written) return input;
    const std::string content = platformText(bytes, text);
    if (isDevice(name)) {
        const int fd = _open(name.c_str(), _O_WRONLY | _O_BINARY);
        if (fd < 0) return failed(errno);
        const bool written = writeAll(fd, content);
        const int why = errno;
        if (_close(fd) != 0 || !written) return failed(written ? errno : why);
        return WriteResult{WriteOutcome::Written, 0, {}};
    }
    std::string temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = folderOf(name) + "\\.pelgen-" + std::to_string(_getpid()) + "-" +
                    std::to_string(GetTickCount() + attempt) + ".tmp";
        fd = _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) return failed(errno);
    }
    if (fd < 0) return failed(EEXIST);
    if (stage) stage(WriteStage::Started);
    const bool written = writeAll(fd, content) && _commit(fd) == 0;
    const int why = errno;
    if (_close(fd) != 0 || !written) {
        const int error = written ? errno : why;
        _unlink(temporary.c_str());
        return failed(error);
    }
    if (stage) stage(WriteStage::TemporaryWritten);
    if (const WriteResult input = checkNotInput(name, inputs); input.outcome != WriteOutcome::Written) {
        _unlink(temporary.c_str());
        return input;
    }
    if (stage) stage(WriteStage::Checked);
    if (!MoveFileExA(temporary.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const int error = errnoOf(GetLastError());
        _unlink(temporary.c_str());
        return failed(error);
    }
    return WriteResult{WriteOutcome::Written, 0, {}};
}

bool outputIsStandardOutput(const std::string& name) { return standardStreamOf(name.c_str()) == 1; }

SetWriteResult writeFileSet(const std::string& folder, const std::vector<OutputFile>& files,
                            const std::vector<InputFile>& inputs) {
    const auto failure = [](WriteOutcome outcome, int error, const std::string& file, const std::string& input) {
        SetWriteResult result;
        result.outcome = outcome;
        result.error = error;
        result.file = file;
        result.input = input;
        return result;
    };
    for (const OutputFile& file : files) {
        const std::string path = pathInFolder(folder, file.name);
        if (const WriteResult input = checkNotInput(path, inputs); input.outcome != WriteOutcome::Written) {
            return failure(input.outcome, input.error, path, input.input);
        }
    }
    bool made = false;
    if (CreateDirectoryA(folder.c_str(), nullptr)) {
        made = true;
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
        return failure(WriteOutcome::Failed, errnoOf(GetLastError()), "", "");
    } else {
        // What is there may be a file of that name.
        const DWORD attributes = GetFileAttributesA(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return failure(WriteOutcome::Failed, ENOTDIR, "", "");
        }
    }
    std::vector<std::string> temporaries;
    std::size_t kept = 0;
    const auto cleanUp = [&]() {
        for (std::size_t i = kept; i < temporaries.size(); ++i) _unlink(temporaries[i].c_str());
        if (made && kept == 0) RemoveDirectoryA(folder.c_str());
    };
    const std::string stem = pathInFolder(folder, ".pelgen-" + std::to_string(_getpid()) + "-" +
                                                      std::to_string(GetTickCount()) + "-");
    for (const OutputFile& file : files) {
        const std::string path = pathInFolder(folder, file.name);
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            cleanUp();
            return failure(WriteOutcome::Failed, EISDIR, path, "");
        }
        const std::string temporary = stem + std::to_string(temporaries.size()) + ".tmp";
        const int fd = _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            const int why = errno;
            cleanUp();
            return failure(WriteOutcome::Failed, why, path, "");
        }
        temporaries.push_back(temporary);
        const bool written = writeAll(fd, platformText(file.bytes, file.text)) && _commit(fd) == 0;
        const int why = errno;
        if (_close(fd) != 0 || !written) {
            const int error = written ? errno : why;
            cleanUp();
            return failure(WriteOutcome::Failed, error, path, "");
        }
    }
    for (const OutputFile& file : files) {
        const std::string path = pathInFolder(folder, file.name);
        if (const WriteResult input = checkNotInput(path, inputs); input.outcome != WriteOutcome::Written) {
            cleanUp();
            return failure(input.outcome, input.error, path, input.input);
        }
    }
    std::vector<std::string> renamed;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string path = pathInFolder(folder, files[i].name);
        if (!MoveFileExA(temporaries[i].c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const int error = errnoOf(GetLastError());
            cleanUp();
            SetWriteResult result = failure(WriteOutcome::Failed, error, path, "");
            result.renamed = renamed;
            return result;
        }
        kept = i + 1;
        renamed.push_back(path);
    }
    return SetWriteResult{};
}

#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <random>

#include "files/startup.h"

namespace {

// The temporary name in the making, so that an interrupt (Ctrl-C, a build
// stopped) takes it away too: unlinked through the folder opened at the
// start, wherever that folder has been moved since. Fixed storage, set
// only while the signals are blocked: the handler may only read it.
char pendingName[NAME_MAX + 1];
volatile std::sig_atomic_t pendingFolder = -1;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A set of files in the making: temporary names of one stem, numbered
// from 0, `pendingSetCount` of them so far; and the folder made for them,
// removed again (through its parent) when it was made for them.
char pendingSetStem[NAME_MAX + 1];
volatile std::sig_atomic_t pendingSetFolder = -1;
volatile std::sig_atomic_t pendingSetCount = 0;
char pendingMadeFolder[NAME_MAX + 1];
volatile std::sig_atomic_t pendingMadeParent = -1;

// The set's temporary name `index` into `out`, as setTemporary makes it;
// with nothing the handler may not call.
void setTemporaryName(const char* stem, long index, char* out, std::size_t room) {
    std::size_t at = 0;
    while (stem[at] != '\0' && at + 1 < room) {
        out[at] = stem[at];
        ++at;
    }
    char digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + index % 10);
        index /= 10;
    } while (index != 0 && count < sizeof digits);
    if (at + 1 < room) out[at++] = '-';
    while (count > 0 && at + 1 < room) out[at++] = digits[--count];
    out[at] = '\0';
}

void removePendingAndDie(int signal) {
    if (pendingFolder >= 0) unlinkat(pendingFolder, pendingName, 0);
    if (pendingSetFolder >= 0) {
        char name[NAME_MAX + 1];
        for (long i = 0; i < pendingSetCount; ++i) {
            setTemporaryName(pendingSetStem, i, name, sizeof name);
            unlinkat(pendingSetFolder, name, 0);
        }
        if (pendingMadeParent >= 0) unlinkat(pendingMadeParent, pendingMadeFolder, AT_REMOVEDIR);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The four signals held back while a temporary name comes into being or
// is recorded, so that none can strike between the two.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kCleanupSignals) sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

// The cleanup handlers for one write, in place before any temporary file
// exists and until it is gone or has become the output.
class Cleanup {
public:
    explicit Cleanup(int folder) : folder_(folder) {
        for (const int signal : kCleanupSignals) {
            struct sigaction action {};
            struct sigaction old {};
            action.sa_handler = removePendingAndDie;
            sigemptyset(&action.sa_mask);
            // A signal the caller ignores stays ignored.
            if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
        }
    }
    ~Cleanup() {
        forget();
        for (const int signal : kCleanupSignals) {
            struct sigaction old {};
            if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == removePendingAndDie) {
                std::signal(signal, SIG_DFL);
            }
        }
    }
    Cleanup(const Cleanup&) = delete;
    Cleanup& operator=(const Cleanup&) = delete;

    // Call with the signals held.
    void remember(const std::string& name) {
        std::memcpy(pendingName, name.c_str(), name.size() + 1);
        pendingFolder = folder_;
    }
    void forget() { pendingFolder = -1; }
    // Removes the temporary name now.
    void remove(const std::string& name) {
        const SignalsHeld held;
        unlinkat(folder_, name.c_str(), 0);
        forget();
    }

private:
    int folder_;
};

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// On the disk before the rename, so that a crash cannot leave an empty
// file where the old one was. A file system that cannot sync (some FUSE
// file systems) still has the bytes that the close reports on.
bool flushed(int fd) { return fsync(fd) == 0 || errno == EINVAL || errno == ENOSYS || errno == ENOTSUP; }

// One of the process's own descriptors (/dev/stdout, /proc/self/fd/N): the
// bytes go down it as they are, at wherever it stands.
WriteResult writeToDescriptor(int fd, const std::string& bytes) {
    if (standardDescriptorWasClosed(fd)) return failed(EBADF);
    if (!writeAll(fd, bytes)) return failed(errno);
    return WriteResult{WriteOutcome::Written, 0, {}};
}

enum class InPlace { NotNeeded, Done };

// A device, FIFO or socket is written as it is; anything else is not
// touched here. The FIFO is opened without waiting: with nobody reading,
// the open fails at once (ENXIO).
InPlace writeInPlace(const std::string& name, const std::string& bytes, WriteResult& result) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return InPlace::NotNeeded;
    const int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result = errno == ENXIO && S_ISFIFO(st.st_mode) ? WriteResult{WriteOutcome::NoReader, ENXIO, {}} : failed(errno);
        return InPlace::Done;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || S_ISREG(opened.st_mode)) {
        // A file swapped in since: that goes through a temporary file.
        close(fd);
        return InPlace::NotNeeded;
    }
    const int flags = fcntl(fd, F_GETFL);
    bool written = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && writeAll(fd, bytes);
    const int why = errno;
    if (close(fd) != 0 && written) {
        result = failed(errno);
    } else {
        result = written ? WriteResult{WriteOutcome::Written, 0, {}} : failed(why);
    }
    return InPlace::Done;
}

// "a/b/out.bmp" gives "out.bmp"; empty for a name that ends in a slash.
std::string baseOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A name for a temporary file that nobody else would choose.
std::string temporaryName() {
    static std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(getpid())};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = ".pelgen-";
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

constexpr int kTemporaryAttempts = 100;

// What the new file takes over from the one it replaces: its permissions,
// and its owner and group where the process may give them (root, or a
// group the user is in); otherwise the new file is the user's own.
struct Replaced {
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

Replaced replacedAt(int folder, const std::string& base) {
    Replaced replaced;
    struct stat st {};
    if (fstatat(folder, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
        replaced = Replaced{true, static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        replaced.mode = 0666 & ~mask;
    }
    return replaced;
}

void takeOver(int fd, const Replaced& replaced) {
    if (replaced.exists && (replaced.owner != geteuid() || replaced.group != getegid())) {
        if (fchown(fd, replaced.owner, replaced.group) != 0) {
            // Not the owner's, but perhaps still the group's.
            (void)fchown(fd, static_cast<uid_t>(-1), replaced.group);
        }
    }
}

// A file without a name, in the output's folder, where the file system
// has them (Linux: O_TMPFILE): until it is linked, even a SIGKILL leaves
// nothing behind. -1 where there are none.
int unnamedFile(int folder) {
#if defined(O_TMPFILE)
    // Its name comes from /proc/self/fd; without /proc it could not be linked.
    if (access("/proc/self/fd", X_OK) != 0) return -1;
    return openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
    (void)folder;
    return -1;
#endif
}

// Gives an unnamed file the name `base` in `folder`; fails with EEXIST
// when that name exists.
bool linkUnnamed(int fd, int folder, const std::string& base) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), folder, base.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A new temporary name in `folder`, made while the signals are held so
// that the cleanup knows of it from its first moment: either an unnamed
// file linked under it, or (fd < 0 on entry) a new empty file.
bool namedTemporary(int folder, Cleanup& cleanup, int& fd, std::string& name, mode_t mode) {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        name = temporaryName();
        const SignalsHeld held;
        cleanup.remember(name);
        bool made = false;
        if (fd >= 0) {
            made = linkUnnamed(fd, folder, name);
        } else {
            fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0600);
            made = fd >= 0;
        }
        if (made) return true;
        cleanup.forget();
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

}  // namespace

WriteResult writeWholeFile(const std::string& name, const std::string& bytes, bool text,
                           const std::vector<InputFile>& inputs, const std::function<void(WriteStage)>& stage,
                           TemporaryKind temporaryKind) {
    if (const WriteResult input = checkNotInput(name, inputs); input.outcome != WriteOutcome::Written) return input;
    // A line break is the line end here: text is written as it is.
    (void)text;
    const int descriptor = descriptorOfName(name.c_str());
    if (descriptor >= 0) return writeToDescriptor(descriptor, bytes);
    WriteResult result{WriteOutcome::Written, 0, {}};
    if (writeInPlace(name, bytes, result) == InPlace::Done) return result;
    // The rename would replace a file its owner made read-only, which no
    // write through it could: refused as such a write is.
    if (access(name.c_str(), F_OK) == 0 && access(name.c_str(), W_OK) != 0 && errno == EACCES) return failed(EACCES);

    const std::string base = baseOf(name);
    if (base.empty() || base == "." || base == "..") return failed(EISDIR);
    const int folder = open(folderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return failed(errno);
    Cleanup cleanup(folder);
    const Replaced replaced = replacedAt(folder, base);

    int fd = temporaryKind == TemporaryKind::Unnamed ? unnamedFile(folder) : -1;
    const bool unnamed = fd >= 0;
    std::string temporary;
    const auto fail = [&](int error) {
        if (fd >= 0) close(fd);
        if (!temporary.empty()) cleanup.remove(temporary);
        close(folder);
        return failed(error);
    };
    if (!unnamed && !namedTemporary(folder, cleanup, fd, temporary, replaced.mode)) return fail(errno);
    if (stage) stage(WriteStage::Started);
    takeOver(fd, replaced);
    if (fchmod(fd, replaced.mode) != 0 || !writeAll(fd, bytes) || !flushed(fd)) return fail(errno);
    if (!unnamed) {
        // Closed before it takes the output's place: some file systems
        // report a failed write only here.
        const int closed = close(fd);
        fd = -1;
        if (closed != 0) return fail(errno);
    }
    if (stage) stage(WriteStage::TemporaryWritten);
    if (const WriteResult input = checkNotInput(name, inputs); input.outcome != WriteOutcome::Written) {
        (void)fail(0);
        return input;
    }
    if (stage) stage(WriteStage::Checked);
    if (unnamed) {
        // A new output is the unnamed file linked under its name; one that
        // exists (or has come to since) is replaced through a temporary
        // name, for the microseconds between its link and the rename.
        if (!replaced.exists && linkUnnamed(fd, folder, base)) {
            const int closed = close(fd);
            fd = -1;
            if (closed != 0) {
                const int why = errno;
                unlinkat(folder, base.c_str(), 0);
                return fail(why);
            }
            close(folder);
            return WriteResult{WriteOutcome::Written, 0, {}};
        }
        if (!replaced.exists && errno != EEXIST) return fail(errno);
        if (!namedTemporary(folder, cleanup, fd, temporary, replaced.mode)) return fail(errno);
        const int closed = close(fd);
        fd = -1;
        if (closed != 0) return fail(errno);
    }
    if (renameat(folder, temporary.c_str(), folder, base.c_str()) != 0) return fail(errno);
    cleanup.forget();
    close(folder);
    return WriteResult{WriteOutcome::Written, 0, {}};
}
bool outputIsStandardOutput(const std::string& name) {
    if (descriptorOfName(name.c_str()) == STDOUT_FILENO) return true;
    struct stat named {};
    struct stat out {};
    if (stat(name.c_str(), &named) != 0 || fstat(STDOUT_FILENO, &out) != 0) return false;
    const bool stream = S_ISREG(out.st_mode) || S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode);
    return stream && named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}
namespace {

// The base name of a folder's path, and the folder it is in.
void splitFolder(const std::string& folder, std::string& parent, std::string& base) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// What one set write has made so far, taken away again unless it is kept:
// the temporary files, and the folder when it was made for them. While it
// lasts, an interrupt takes them away too.
class SetInMaking {
public:
    SetInMaking(int folder, int madeParent, const std::string& madeBase)
        : cleanup_(folder), folder_(folder), madeParent_(madeParent), madeBase_(madeBase) {
        const SignalsHeld held;
        const std::string stem = temporaryName();
        std::memcpy(pendingSetStem, stem.c_str(), stem.size() + 1);
        if (madeParent_ >= 0) std::memcpy(pendingMadeFolder, madeBase_.c_str(), madeBase_.size() + 1);
        pendingSetCount = 0;
        pendingMadeParent = madeParent_;
        pendingSetFolder = folder_;
    }
    ~SetInMaking() {
        {
            const SignalsHeld held;
            pendingSetFolder = -1;
            pendingMadeParent = -1;
        }
        char name[NAME_MAX + 1];
        for (long i = kept_; i < made_; ++i) {
            setTemporaryName(pendingSetStem, i, name, sizeof name);
            unlinkat(folder_, name, 0);
        }
        if (madeParent_ >= 0 && kept_ == 0) unlinkat(madeParent_, madeBase_.c_str(), AT_REMOVEDIR);
        if (madeParent_ >= 0) close(madeParent_);
        close(folder_);
    }
    SetInMaking(const SetInMaking&) = delete;
    SetInMaking& operator=(const SetInMaking&) = delete;

    // The next temporary file, made with the signals held so that the
    // handler knows of it from its first moment; -1 with errno.
    int make(mode_t mode) {
        char name[NAME_MAX + 1];
        const SignalsHeld held;
        setTemporaryName(pendingSetStem, made_, name, sizeof name);
        const int fd = openat(folder_, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0600);
        if (fd >= 0) pendingSetCount = static_cast<std::sig_atomic_t>(++made_);
        return fd;
    }
    // Gives temporary file `index` its name; the files before it have theirs.
    bool rename(long index, const std::string& base) {
        char name[NAME_MAX + 1];
        setTemporaryName(pendingSetStem, index, name, sizeof name);
        if (renameat(folder_, name, folder_, base.c_str()) != 0) return false;
        kept_ = index + 1;
        return true;
    }

private:
    Cleanup cleanup_;  // the handlers, in place while the set is in the making
    int folder_;
    int madeParent_;
    std::string madeBase_;
    long made_ = 0;
    long kept_ = 0;  // the temporary files that have taken their names
};

SetWriteResult setFailure(WriteOutcome outcome, int error, const std::string& file, const std::string& input = "") {
    SetWriteResult result;
    result.outcome = outcome;
    result.error = error;
    result.file = file;
    result.input = input;
    return result;
}

}  // namespace

SetWriteResult writeFileSet(const std::string& folder, const std::vector<OutputFile>& files,
                            const std::vector<InputFile>& inputs) {
    for (const OutputFile& file : files) {
        const std::string path = pathInFolder(folder, file.name);
        if (const WriteResult input = checkNotInput(path, inputs); input.outcome != WriteOutcome::Written) {
            return setFailure(input.outcome, input.error, path, input.input);
        }
    }
    // A folder made here is removed again through the folder it is in.
    int madeParent = -1;
    std::string parent, base;
    splitFolder(folder, parent, base);
    if (mkdir(folder.c_str(), 0777) == 0) {
        madeParent = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else if (errno != EEXIST) {
        return setFailure(WriteOutcome::Failed, errno, "");
    }
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        const int why = errno;
        if (madeParent >= 0) {
            unlinkat(madeParent, base.c_str(), AT_REMOVEDIR);
            close(madeParent);
        }
        return setFailure(WriteOutcome::Failed, why, "");
    }
    SetInMaking making(dir, madeParent, base);
    for (const OutputFile& file : files) {
        const std::string path = pathInFolder(folder, file.name);
        struct stat st {};
        if (fstatat(dir, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
            !S_ISLNK(st.st_mode)) {
            return setFailure(WriteOutcome::Failed, S_ISDIR(st.st_mode) ? EISDIR : EEXIST, path);
        }
        if (faccessat(dir, file.name.c_str(), F_OK, 0) == 0 && faccessat(dir, file.name.c_str(), W_OK, 0) != 0 &&
            errno == EACCES) {
            return setFailure(WriteOutcome::Failed, EACCES, path);
        }
        const Replaced replaced = replacedAt(dir, file.name);
        const int fd = making.make(replaced.mode);
        if (fd < 0) return setFailure(WriteOutcome::Failed, errno, path);
        takeOver(fd, replaced);
        const bool written = fchmod(fd, replaced.mode) == 0 && writeAll(fd, file.bytes) && flushed(fd);
        const int why = errno;
        // Some file systems report a failed write only when it is closed.
        if (close(fd) != 0 || !written) return setFailure(WriteOutcome::Failed, written ? errno : why, path);
    }
    for (const OutputFile& file : files) {
        const std::string path = pathInFolder(folder, file.name);
        if (const WriteResult input = checkNotInput(path, inputs); input.outcome != WriteOutcome::Written) {
            return setFailure(input.outcome, input.error, path, input.input);
        }
    }
    SetWriteResult result;
    // An interrupt while the names are taken waits until they all are:
    // otherwise the folder would keep some new files beside older ones.
    const SignalsHeld held;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string path = pathInFolder(folder, files[i].name);
        if (!making.rename(static_cast<long>(i), files[i].name)) {
            SetWriteResult failure = setFailure(WriteOutcome::Failed, errno, path);
            failure.renamed = result.renamed;
            return failure;
        }
        result.renamed.push_back(path);
    }
    result.renamed.clear();
    return result;
}
#endif
