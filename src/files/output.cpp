// SPDX-License-Identifier: MIT
#include "files/output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "files/samefile.h"

namespace {

bool isInput(const std::string& name, const std::vector<InputFile>& inputs) {
    FileIdentity now{};
    const bool exists = identityOfName(name.c_str(), &now);
    for (const InputFile& input : inputs) {
        if (name == input.name) return true;
        if (!exists) continue;
        // The file that was read, even if its own name has moved since;
        // and any other spelling of the input's name.
        if (sameIdentity(now, input.identity) || namesSameFile(name.c_str(), input.name.c_str())) return true;
    }
    return false;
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

WriteResult failed(int error) { return WriteResult{WriteOutcome::Failed, error}; }

}  // namespace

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
                           const std::vector<InputFile>& inputs, const std::function<void(WriteStage)>& stage) {
    if (isInput(name, inputs)) return WriteResult{WriteOutcome::IsInput, 0};
    const std::string content = platformText(bytes, text);
    if (isDevice(name)) {
        const int fd = _open(name.c_str(), _O_WRONLY | _O_BINARY);
        if (fd < 0) return failed(errno);
        const bool written = writeAll(fd, content);
        const int why = errno;
        if (_close(fd) != 0 || !written) return failed(written ? errno : why);
        return WriteResult{WriteOutcome::Written, 0};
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
    const bool written = writeAll(fd, content) && _commit(fd) == 0;
    const int why = errno;
    if (_close(fd) != 0 || !written) {
        const int error = written ? errno : why;
        _unlink(temporary.c_str());
        return failed(error);
    }
    if (stage) stage(WriteStage::TemporaryWritten);
    if (isInput(name, inputs)) {
        _unlink(temporary.c_str());
        return WriteResult{WriteOutcome::IsInput, 0};
    }
    if (stage) stage(WriteStage::Checked);
    if (!MoveFileExA(temporary.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const int error = errnoOf(GetLastError());
        _unlink(temporary.c_str());
        return failed(error);
    }
    return WriteResult{WriteOutcome::Written, 0};
}

#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace {

// The temporary file in the making, so that an interrupt (Ctrl-C, a build
// stopped) takes it away too. A fixed buffer: the handler may only read it.
char pendingTemporary[PATH_MAX + 1];
volatile std::sig_atomic_t temporaryPending = 0;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void removePendingAndDie(int signal) {
    if (temporaryPending != 0) unlink(pendingTemporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class PendingTemporary {
public:
    explicit PendingTemporary(const std::string& path) {
        if (path.size() >= sizeof pendingTemporary) return;
        std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
        temporaryPending = 1;
        for (const int signal : kCleanupSignals) {
            struct sigaction action {};
            struct sigaction old {};
            action.sa_handler = removePendingAndDie;
            sigemptyset(&action.sa_mask);
            // A signal the caller ignores stays ignored.
            if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
        }
    }
    ~PendingTemporary() {
        temporaryPending = 0;
        for (const int signal : kCleanupSignals) {
            struct sigaction old {};
            if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == removePendingAndDie) {
                std::signal(signal, SIG_DFL);
            }
        }
    }
    PendingTemporary(const PendingTemporary&) = delete;
    PendingTemporary& operator=(const PendingTemporary&) = delete;
};

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// On the disk before the rename, so that a crash cannot leave an empty
// file where the old one was. A file system that cannot sync (some FUSE
// file systems) still has the bytes that the close reports on.
bool flushed(int fd) { return fsync(fd) == 0 || errno == EINVAL || errno == ENOSYS || errno == ENOTSUP; }

enum class InPlace { NotNeeded, Done };

// A device or a FIFO is written as it is; anything else is not touched
// here. The FIFO is opened without waiting: with nobody reading, the open
// fails at once (ENXIO).
InPlace writeInPlace(const std::string& name, const std::string& bytes, WriteResult& result) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return InPlace::NotNeeded;
    const int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result = errno == ENXIO && S_ISFIFO(st.st_mode) ? WriteResult{WriteOutcome::NoReader, ENXIO} : failed(errno);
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
        result = written ? WriteResult{WriteOutcome::Written, 0} : failed(why);
    }
    return InPlace::Done;
}

// The permissions a new file gets (0666 less the umask), or those of the
// file it replaces.
mode_t modeFor(const std::string& name) {
    struct stat st {};
    if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

WriteResult writeWholeFile(const std::string& name, const std::string& bytes, bool text,
                           const std::vector<InputFile>& inputs, const std::function<void(WriteStage)>& stage) {
    if (isInput(name, inputs)) return WriteResult{WriteOutcome::IsInput, 0};
    // A line break is the line end here: text is written as it is.
    (void)text;
    const std::string& content = bytes;
    WriteResult result{WriteOutcome::Written, 0};
    if (writeInPlace(name, content, result) == InPlace::Done) return result;
    // The rename would replace a file its owner made read-only, which no
    // write through it could: refused as such a write is.
    if (access(name.c_str(), F_OK) == 0 && access(name.c_str(), W_OK) != 0 && errno == EACCES) return failed(EACCES);

    std::string temporary = folderOf(name) + "/.pelgen-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return failed(errno);
    const PendingTemporary pending(temporary);
    const bool written = fchmod(fd, modeFor(name)) == 0 && writeAll(fd, content) && flushed(fd);
    const int why = errno;
    if (close(fd) != 0 || !written) {
        const int error = written ? errno : why;
        unlink(temporary.c_str());
        return failed(error);
    }
    if (stage) stage(WriteStage::TemporaryWritten);
    if (isInput(name, inputs)) {
        unlink(temporary.c_str());
        return WriteResult{WriteOutcome::IsInput, 0};
    }
    if (stage) stage(WriteStage::Checked);
    if (rename(temporary.c_str(), name.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return failed(error);
    }
    return WriteResult{WriteOutcome::Written, 0};
}
#endif
