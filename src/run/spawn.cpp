// SPDX-License-Identifier: MIT
#include "run/spawn.h"

#include <cerrno>
#include <cstring>

#include "run/stop.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// One argument quoted the way the C runtime's command-line parser takes it
// apart again: backslashes are literal unless they precede a quote.
void appendQuoted(std::string& line, const std::string& arg) {
    if (!line.empty()) line += ' ';
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        line += arg;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

std::string lastError() {
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0,
                   text, sizeof text, nullptr);
    std::string reason(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    return reason;
}

// How long one wait for the program's end lasts when it has printed
// nothing new.
constexpr DWORD kWaitMilliseconds = 10;
// What is read after the program has exited: at most what the pipe holds.
constexpr std::size_t kDrainBytes = 1024 * 1024;
// The pipe's buffer: all of pelgen's usual text fits at once.
constexpr DWORD kPipeBytes = 64 * 1024;

char chunk[64 * 1024];

// The job every program runs in, made once. Its handle is closed only when
// pelgen-run ends, however it ends (a cancelled build terminates it): the
// system then ends whatever still runs in the job, the program and every
// process it started, so nothing of the step runs on unseen. Null when no
// job could be made; the programs then run as they would without one.
HANDLE programsJob() {
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectA(nullptr, nullptr);
        if (made == nullptr) return made;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                     static_cast<DWORD>(sizeof limits))) {
            CloseHandle(made);
            made = nullptr;
        }
        return made;
    }();
    return job;
}

// Reads what is waiting in the pipe, up to `limit` bytes. False once every
// writer has closed it and it is empty.
bool readWaiting(HANDLE readEnd, ToolText* text, std::size_t limit) {
    std::size_t taken = 0;
    while (taken < limit) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &waiting, nullptr)) return false;
        if (waiting == 0) return true;
        DWORD got = 0;
        const DWORD want = waiting < sizeof chunk ? waiting : static_cast<DWORD>(sizeof chunk);
        if (!ReadFile(readEnd, chunk, want, &got, nullptr)) return false;
        text->append(chunk, got);
        taken += got;
    }
    return true;
}

}  // namespace

ToolEnd runCapturing(const std::vector<std::string>& args, ToolText* text) {
    std::string line;
    for (const std::string& arg : args) appendQuoted(line, arg);

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, kPipeBytes)) {
        text->append(lastError());
        return ToolEnd{0, 0, true};
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // Suspended until it is in the job, so that nothing it starts can get
    // out of the job first.
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        text->append(args[0] + ": " + lastError());
        CloseHandle(readEnd);
        return ToolEnd{0, 0, true};
    }
    // A job pelgen-run itself is in may forbid another (before Windows 8);
    // the program then runs as it would without one.
    const HANDLE job = programsJob();
    if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
    if (ResumeThread(process.hThread) == static_cast<DWORD>(-1)) {
        text->append(args[0] + ": " + lastError());
        TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        CloseHandle(readEnd);
        return ToolEnd{0, 0, true};
    }
    // A process the program started may keep the pipe open long after the
    // program itself has gone, so its end, not the pipe's, ends the run.
    bool exited = false;
    for (;;) {
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
            exited = true;
            break;
        }
        DWORD waiting = 0;
        if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &waiting, nullptr)) break;
        if (waiting > 0) {
            if (!readWaiting(readEnd, text, sizeof chunk * 16)) break;
        } else if (WaitForSingleObject(process.hProcess, kWaitMilliseconds) == WAIT_OBJECT_0) {
            exited = true;
            break;
        }
    }
    if (exited) readWaiting(readEnd, text, kDrainBytes);
    CloseHandle(readEnd);
    if (!exited) WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return ToolEnd{static_cast<int>(status), 0, false};
}

#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

extern char** environ;

namespace {

// How long one wait for output lasts before pelgen-run looks whether the
// program has exited.
constexpr int kPollMilliseconds = 50;
// What is read in one go before that look, so that a flood of text cannot
// put it off.
constexpr std::size_t kReadBetweenLooks = 1024 * 1024;
// What is read after the program has exited: at most what a pipe can hold.
constexpr std::size_t kDrainBytes = 1024 * 1024;

char chunk[64 * 1024];

// Reads what is waiting in the (non-blocking) pipe, up to `limit` bytes.
// False once every writer has closed it and it is empty.
bool readWaiting(int fd, ToolText* text, std::size_t limit) {
    std::size_t taken = 0;
    while (taken < limit) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got > 0) {
            text->append(chunk, static_cast<std::size_t>(got));
            taken += static_cast<std::size_t>(got);
        } else if (got == 0) {
            return false;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Whether the program has ended, and how; unless `wait`, false while it
// still runs. It is seen to have ended before it is reaped: until then its
// pid cannot be reused, so in between a stop signal stops being passed on
// to it, and none can reach another process that later gets the pid.
bool reaped(pid_t pid, bool wait, ToolEnd* end) {
    siginfo_t info{};
    for (;;) {
        info.si_pid = 0;
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (wait ? 0 : WNOHANG)) == 0) break;
        if (errno != EINTR) {
            // Cannot happen with SIGCHLD at its default; say what is known.
            passStopSignalsTo(0);
            *end = ToolEnd{1, 0, false};
            return true;
        }
    }
    if (info.si_pid == 0) return false;
    passStopSignalsTo(0);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    *end = WIFSIGNALED(status) ? ToolEnd{0, WTERMSIG(status), false} : ToolEnd{WEXITSTATUS(status), 0, false};
    return true;
}

// Starts the program, unless the step has been stopped: then nothing
// starts any more, and `pid` stays 0. The stop signals are held meanwhile,
// so that one arriving during the start waits until the pid is known and
// is then passed on; the program starts with the signal mask pelgen-run
// had, and with every signal it catches, SIGPIPE and SIGXFSZ (which it
// ignores) at their defaults, as a build step starts.
int startUnlessStopped(pid_t* pid, char* const argv[], const posix_spawn_file_actions_t* actions) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults = caughtStopSignals();
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    int failed = 0;
    {
        const HeldStopSignals held;
        posix_spawnattr_setsigmask(&attributes, &held.previous());
        if (stopSignal() == 0) {
            failed = posix_spawnp(pid, argv[0], actions, &attributes, argv, environ);
            if (failed == 0) passStopSignalsTo(*pid);
        }
    }
    posix_spawnattr_destroy(&attributes);
    return failed;
}

bool closeOnExec(int fd) { return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0; }

}  // namespace

ToolEnd runCapturing(const std::vector<std::string>& args, ToolText* text) {
    // With SIGCHLD ignored (a parent may leave it so) the program would be
    // reaped by the system and could not be waited for.
    std::signal(SIGCHLD, SIG_DFL);
    int fds[2];
    if (pipe(fds) != 0) {
        text->append(std::strerror(errno));
        return ToolEnd{0, 0, true};
    }
    // Neither end stays open in the program: it gets the write end as its
    // standard output and error, nothing else.
    if (!closeOnExec(fds[0]) || !closeOnExec(fds[1]) ||
        fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK) != 0) {
        text->append(std::strerror(errno));
        close(fds[0]);
        close(fds[1]);
        return ToolEnd{0, 0, true};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);

    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = startUnlessStopped(&pid, argv.data(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (failed != 0 || pid == 0) {
        close(fds[0]);
        if (failed != 0) text->append(args[0] + ": " + std::strerror(failed));
        return ToolEnd{0, 0, true};
    }

    // A process the program started in the background may keep the pipe
    // open long after the program itself has gone, so the program's end,
    // not the pipe's, ends the run: what is waiting then is read, and
    // whatever comes later finds the pipe closed.
    ToolEnd end{0, 0, false};
    bool exited = false;
    bool open = true;
    while (open) {
        exited = reaped(pid, false, &end);
        if (exited) break;
        pollfd watch{fds[0], POLLIN, 0};
        const int ready = poll(&watch, 1, kPollMilliseconds);
        if (ready > 0) {
            open = readWaiting(fds[0], text, kReadBetweenLooks);
        } else if (ready < 0 && errno != EINTR) {
            open = false;
        }
    }
    if (exited) readWaiting(fds[0], text, kDrainBytes);
    close(fds[0]);
    if (!exited) reaped(pid, true, &end);
    return end;
}
#endif
