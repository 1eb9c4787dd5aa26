// SPDX-License-Identifier: MIT
// A library preloaded (LD_PRELOAD) into a program under test that makes the
// system calls that put an output on the disk fail, as a failing disk, a
// full one or a lost NFS server makes them fail, while everything else goes
// through untouched. PELGEN_FAIL says which call fails and how:
//
//   PELGEN_FAIL=<call>[+<call>...]:<errno>[:<n>]
//
// <call> is one of fsync (fsync, fdatasync), write (write, pwrite, writev),
// close, rename (rename, renameat, renameat2) or link (link, linkat); <errno>
// its name (EIO, ENOSPC, ...) or number; with <n>, only the nth of those
// calls fails, otherwise every one. In place of <errno> a signal's name
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT) fails nothing: the program is sent
// that signal at the start of the call, as a user's Ctrl-C or a build
// being stopped sends it, and the call then goes through if it still can. PELGEN_SHORT_WRITES=<bytes> makes each
// write of an output take at most that many bytes, as a disk that fills up
// in the middle of a file does before its next write fails.
//
// The program's messages must still get out: write and close fail only on
// a descriptor of a regular file open for writing, never on standard output
// or standard error. A close that fails still closes, as Linux's does. A
// PELGEN_FAIL that can not be read ends the program at once, so a test with
// a typo in it fails rather than passing without anything failing.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Family : unsigned {
    kFsync = 1u << 0,
    kWrite = 1u << 1,
    kClose = 1u << 2,
    kRename = 1u << 3,
    kLink = 1u << 4,
};

struct Plan {
    unsigned families = 0;
    int error = 0;
    int signal = 0;               // sent instead of failing, when not 0
    long nth = 0;                 // 0: every call
    long seen = 0;                // calls of the families so far
    std::size_t shortWrites = 0;  // 0: whole writes
};

Plan plan;

// The function this library stands in front of, found on first use: a
// call may come before this library's constructor has run.
template <typename Function>
bool found(Function& next, const char* name) {
    if (next == nullptr) next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    if (next != nullptr) return true;
    errno = ENOSYS;
    return false;
}

using Write = ssize_t (*)(int, const void*, size_t);
Write nextWrite = nullptr;

// The real write, for the shim's own complaint: stderr's FILE may not be
// usable this early.
void complain(const char* text) {
    if (found(nextWrite, "write")) (void)!nextWrite(STDERR_FILENO, text, std::strlen(text));
}

[[noreturn]] void unreadable(const char* variable, const char* value, const char* form) {
    complain("failing-calls shim: can not read ");
    complain(variable);
    complain("=");
    complain(value);
    complain(" (expected ");
    complain(form);
    complain(")\n");
    std::_Exit(125);
}

[[noreturn]] void unreadablePlan(const char* setting) {
    unreadable("PELGEN_FAIL", setting, "<call>[+<call>...]:<errno>|<signal>[:<n>]");
}

constexpr struct {
    const char* name;
    int value;
} kErrors[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},     {"EROFS", EROFS},
    {"EXDEV", EXDEV},   {"EPERM", EPERM},   {"EACCES", EACCES}, {"ENOENT", ENOENT},   {"EEXIST", EEXIST},
    {"EINVAL", EINVAL}, {"ENOSYS", ENOSYS}, {"EINTR", EINTR},   {"ENOTSUP", ENOTSUP},
};

constexpr struct {
    const char* name;
    int value;
} kSignals[] = {
    {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT},
};

constexpr struct {
    const char* name;
    unsigned family;
} kFamilies[] = {
    {"fsync", kFsync}, {"write", kWrite}, {"close", kClose}, {"rename", kRename}, {"link", kLink},
};

bool readCount(const char* text, long& count) {
    char* end = nullptr;
    errno = 0;
    count = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && count > 0;
}

void readPlan(const char* setting) {
    char copy[256];
    if (std::strlen(setting) >= sizeof copy) unreadablePlan(setting);
    std::strcpy(copy, setting);
    char* errorName = std::strchr(copy, ':');
    if (errorName == nullptr) unreadablePlan(setting);
    *errorName++ = '\0';
    char* nth = std::strchr(errorName, ':');
    if (nth != nullptr) {
        *nth++ = '\0';
        if (!readCount(nth, plan.nth)) unreadablePlan(setting);
    }
    for (char* call = copy; call != nullptr;) {
        char* next = std::strchr(call, '+');
        if (next != nullptr) *next++ = '\0';
        unsigned family = 0;
        for (const auto& known : kFamilies) {
            if (std::strcmp(call, known.name) == 0) family = known.family;
        }
        if (family == 0) unreadablePlan(setting);
        plan.families |= family;
        call = next;
    }
    for (const auto& known : kErrors) {
        if (std::strcmp(errorName, known.name) == 0) plan.error = known.value;
    }
    for (const auto& known : kSignals) {
        if (std::strcmp(errorName, known.name) == 0) plan.signal = known.value;
    }
    if (plan.signal != 0) return;
    long number = 0;
    if (plan.error == 0 && readCount(errorName, number) && number < 4096) plan.error = static_cast<int>(number);
    if (plan.error == 0) unreadablePlan(setting);
}

__attribute__((constructor)) void start() {
    if (const char* setting = std::getenv("PELGEN_FAIL")) {
        if (*setting != '\0') readPlan(setting);
    }
    if (const char* bytes = std::getenv("PELGEN_SHORT_WRITES")) {
        long count = 0;
        if (!readCount(bytes, count)) unreadable("PELGEN_SHORT_WRITES", bytes, "a number of bytes");
        plan.shortWrites = static_cast<std::size_t>(count);
    }
}

// Whether this call of `family` is one to fail; it counts as one of the
// family's calls either way. The call chosen for a signal sends it, and
// then goes through.
bool failsNow(Family family) {
    if ((plan.families & family) == 0) return false;
    const long call = __atomic_add_fetch(&plan.seen, 1, __ATOMIC_RELAXED);
    const bool chosen = plan.nth == 0 || call == plan.nth;
    if (!chosen || plan.signal == 0) return chosen;
    const int saved = errno;
    std::raise(plan.signal);
    errno = saved;
    return false;
}

int fail() {
    errno = plan.error;
    return -1;
}

// A file being written: a regular file open for writing, and not one of
// the standard streams the messages go to.
bool isOutput(int fd) {
    if (fd == STDOUT_FILENO || fd == STDERR_FILENO) return false;
    const int saved = errno;
    struct stat st {};
    const int flags = fcntl(fd, F_GETFL);
    const bool output = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    errno = saved;
    return output;
}

std::size_t shortened(int fd, std::size_t count) {
    return plan.shortWrites != 0 && count > plan.shortWrites && isOutput(fd) ? plan.shortWrites : count;
}

}  // namespace

// Each stands in front of the C library's function of its name.
extern "C" {

int fsync(int fd) {
    static int (*next)(int) = nullptr;
    if (failsNow(kFsync)) return fail();
    return found(next, "fsync") ? next(fd) : -1;
}

int fdatasync(int fd) {
    static int (*next)(int) = nullptr;
    if (failsNow(kFsync)) return fail();
    return found(next, "fdatasync") ? next(fd) : -1;
}

ssize_t write(int fd, const void* buffer, size_t count) {
    if (isOutput(fd) && failsNow(kWrite)) return fail();
    return found(nextWrite, "write") ? nextWrite(fd, buffer, shortened(fd, count)) : -1;
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    static ssize_t (*next)(int, const void*, size_t, off_t) = nullptr;
    if (isOutput(fd) && failsNow(kWrite)) return fail();
    return found(next, "pwrite") ? next(fd, buffer, shortened(fd, count), offset) : -1;
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
    static ssize_t (*next)(int, const void*, size_t, off64_t) = nullptr;
    if (isOutput(fd) && failsNow(kWrite)) return fail();
    return found(next, "pwrite64") ? next(fd, buffer, shortened(fd, count), offset) : -1;
}

// Short writes do not apply here: the pieces a writev takes are the caller's.
ssize_t writev(int fd, const struct iovec* pieces, int count) {
    static ssize_t (*next)(int, const struct iovec*, int) = nullptr;
    if (isOutput(fd) && failsNow(kWrite)) return fail();
    return found(next, "writev") ? next(fd, pieces, count) : -1;
}

int close(int fd) {
    static int (*next)(int) = nullptr;
    const bool output = isOutput(fd);
    if (!found(next, "close")) return -1;
    const int closed = next(fd);
    if (closed != 0 || !output || !failsNow(kClose)) return closed;
    return fail();
}

int rename(const char* from, const char* to) noexcept {
    static int (*next)(const char*, const char*) = nullptr;
    if (failsNow(kRename)) return fail();
    return found(next, "rename") ? next(from, to) : -1;
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
    static int (*next)(int, const char*, int, const char*) = nullptr;
    if (failsNow(kRename)) return fail();
    return found(next, "renameat") ? next(fromFolder, from, toFolder, to) : -1;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept {
    static int (*next)(int, const char*, int, const char*, unsigned) = nullptr;
    if (failsNow(kRename)) return fail();
    return found(next, "renameat2") ? next(fromFolder, from, toFolder, to, flags) : -1;
}

int link(const char* from, const char* to) noexcept {
    static int (*next)(const char*, const char*) = nullptr;
    if (failsNow(kLink)) return fail();
    return found(next, "link") ? next(from, to) : -1;
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept {
    static int (*next)(int, const char*, int, const char*, int) = nullptr;
    if (failsNow(kLink)) return fail();
    return found(next, "linkat") ? next(fromFolder, from, toFolder, to, flags) : -1;
}

}  // extern "C"
