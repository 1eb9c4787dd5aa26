// SPDX-License-Identifier: MIT
#include "support/run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#ifndef PELGEN_EXE
#error "PELGEN_EXE must name the pelgen binary under test"
#endif
#ifndef PELGEN_FAILCALLS_SHIM
#error "PELGEN_FAILCALLS_SHIM must name the failing-calls shim"
#endif

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// A folder nested deeper than the longest path chdir takes, one component
// at a time.
bool chdirStepByStep(const std::string& path) {
    if (!path.empty() && path[0] == '/' && chdir("/") != 0) return false;
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start && chdir(path.substr(start, end - start).c_str()) != 0) return false;
        start = end + 1;
    }
    return true;
}

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The variables that preload the failing-calls shim. It goes in front of
// any library already preloaded. AddressSanitizer wants its runtime first
// among the libraries and refuses to start otherwise when that runtime is a
// shared library (GCC's); the shim hands every call on to the next library,
// the runtime's own interceptors included, so that check is turned off.
void addFailingCalls(const RunOptions& options, Environment& environment) {
    if (options.failingCalls.empty() && options.shortWrites == 0) return;
    const char* preload = std::getenv("LD_PRELOAD");
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string shim = PELGEN_FAILCALLS_SHIM;
    if (preload != nullptr && *preload != '\0') shim += std::string(":") + preload;
    environment.emplace_back("LD_PRELOAD", shim);
    environment.emplace_back("PELGEN_FAIL", options.failingCalls);
    if (options.shortWrites != 0) environment.emplace_back("PELGEN_SHORT_WRITES", std::to_string(options.shortWrites));
    std::string asanOptions = "verify_asan_link_order=0";
    if (asan != nullptr && *asan != '\0') asanOptions = std::string(asan) + ":" + asanOptions;
    environment.emplace_back("ASAN_OPTIONS", asanOptions);
}

// The argument vector exec takes, over `words` (the program first), which
// must outlive it.
std::vector<char*> argvOf(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// A run that takes longer than this has hung; the kernel ends it.
constexpr unsigned kRunSeconds = 120;
constexpr uid_t kNobody = 65534;

}  // namespace

RunResult runTool(const std::string& exe, const std::vector<std::string>& args, const RunOptions& options) {
    // PELGEN_TEST_WRAPPER runs every tool under another program, such as
    // valgrind: its words go first on the command line.
    std::vector<std::string> command;
    if (const char* wrapper = std::getenv("PELGEN_TEST_WRAPPER")) {
        std::istringstream words(wrapper);
        for (std::string word; words >> word;) command.push_back(word);
    }
    command.push_back(exe);
    command.insert(command.end(), args.begin(), args.end());
    const std::string program = command.front();
    command.erase(command.begin());
    return runProgram(program, command, options);
}

RunResult runPelgen(const std::vector<std::string>& args, const RunOptions& options) {
    const char* exe = std::getenv("PELGEN_TEST_EXE");
    RunResult result;
    for (int attempt = 1;; ++attempt) {
        result = runTool(exe != nullptr ? exe : PELGEN_EXE, args, options);
        // Now and then wine fails to start a program at all: status 1 and
        // not a byte of output. pelgen itself only ever exits with 0 or 255,
        // so such a run is tried again, twice at most.
        const bool notStarted = testingWindowsBuild() && result.status == 1 && result.out.empty() &&
                                result.err.empty();
        if (!notStarted || attempt == 3) break;
    }
    result.out = fromPlatformText(result.out);
    return result;
}

RunResult runPaletteTool(const std::vector<std::string>& args, const RunOptions& options) {
    const char* exe = std::getenv("PELGEN_TEST_PALETTE_EXE");
    RunResult result = runTool(exe != nullptr ? exe : PELGEN_PALETTE_EXE, args, options);
    result.out = fromPlatformText(result.out);
    result.err = fromPlatformText(result.err);
    return result;
}

bool testingWindowsBuild() {
    const char* platform = std::getenv("PELGEN_TEST_PLATFORM");
    return platform != nullptr && std::string(platform) == "windows";
}

std::string fromPlatformText(const std::string& text) {
    if (!testingWindowsBuild()) return text;
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            ADD_FAILURE() << "a line ends in LF alone at byte " << i << ", not in CR LF";
        }
        plain += text[i];
    }
    return plain;
}

bool testToolsRequired() {
    return std::getenv("PELGEN_REQUIRE_TEST_TOOLS") != nullptr || std::getenv("CI") != nullptr;
}

bool updatingGoldens() {
    const char* update = std::getenv("PELGEN_UPDATE_GOLDEN");
    return update != nullptr && std::string(update) == "1";
}

std::string readOutput(const std::string& path) { return fromPlatformText(readText(path)); }

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
    int outPipe[2];
    int errPipe[2];
    int brokenPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || pipe(brokenPipe) != 0) fail("pipe");
    close(brokenPipe[0]);  // nobody will ever read it
    if (options.terminalColumns != 0) {
        // A terminal instead of the output pipe, which passes the program's
        // bytes on as they are: no CR is put before LF.
        close(outPipe[0]);
        close(outPipe[1]);
        winsize size{};
        size.ws_col = options.terminalColumns;
        size.ws_row = 24;
        if (openpty(&outPipe[0], &outPipe[1], nullptr, nullptr, &size) != 0) fail("openpty");
        termios modes{};
        if (tcgetattr(outPipe[1], &modes) != 0) fail("tcgetattr");
        modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        if (tcsetattr(outPipe[1], TCSANOW, &modes) != 0) fail("tcsetattr");
    }

    // Made here, so that the child only sets them.
    Environment environment = options.environment;
    addFailingCalls(options, environment);

    std::vector<std::string> copies(args);
    copies.insert(copies.begin(), program);
    std::vector<char*> argv = argvOf(copies);

    const pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        dup2(options.brokenStdout ? brokenPipe[1] : outPipe[1], STDOUT_FILENO);
        dup2(options.brokenStderr ? brokenPipe[1] : errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        close(brokenPipe[1]);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, STDIN_FILENO);
        close(devnull);
        const struct {
            const std::string& file;
            bool append;
            int fd;
        } redirections[] = {{options.stdoutFile, options.stdoutAppend, STDOUT_FILENO},
                            {options.stderrFile, options.stderrAppend, STDERR_FILENO}};
        for (const auto& r : redirections) {
            if (r.file.empty()) continue;
            const int file = open(r.file.c_str(), O_WRONLY | O_CREAT | (r.append ? O_APPEND : O_TRUNC), 0644);
            if (file < 0 || dup2(file, r.fd) < 0) _exit(125);
            close(file);
        }
        if (chdir(options.dir.c_str()) != 0 && !(errno == ENAMETOOLONG && chdirStepByStep(options.dir))) _exit(120);
        if (options.unprivileged && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(121);
        }
        if (options.fileSizeLimit != 0) {
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                               static_cast<rlim_t>(options.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(123);
        }
        // AddressSanitizer reserves terabytes of address space for its
        // shadow memory, so in the sanitizer build the limit cannot apply.
        if (options.memoryLimit != 0 && !kAddressSanitizer) {
            const rlimit limit{static_cast<rlim_t>(options.memoryLimit), static_cast<rlim_t>(options.memoryLimit)};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(124);
        }
        // The test process itself ignores SIGPIPE; a program starts with
        // the default, as from a shell.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        for (const auto& variable : environment) {
            if (variable.second) {
                setenv(variable.first.c_str(), variable.second->c_str(), 1);
            } else {
                unsetenv(variable.first.c_str());
            }
        }
        for (const int fd : options.closed) close(fd);
        alarm(options.deadlineSeconds != 0 ? options.deadlineSeconds : kRunSeconds);
        execvp(argv[0], argv.data());
        _exit(122);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    close(brokenPipe[1]);

    // Read both pipes until the program has ended and they are drained. A
    // helper it leaves behind (wine's server) may hold the pipes open, so
    // the end of the program, not of the pipes, ends the run.
    RunResult result;
    fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
    fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int status = 0;
    bool ended = false;
    for (;;) {
        if (!ended) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done < 0 && errno != EINTR) fail("waitpid");
            ended = done == pid;
        }
        if (poll(fds, 2, ended ? 0 : 20) < 0 && errno != EINTR) fail("poll");
        bool drained = true;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0) continue;
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
                drained = false;
            } else if (n == 0 || (n < 0 && errno == EIO)) {
                // EIO: a terminal whose every other end is closed.
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        if (fds[0].fd < 0 && fds[1].fd < 0 && !ended) continue;
        if (ended && drained) break;
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "pelgen-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Undo any permission a test took away, so everything can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

std::map<std::string, std::string> TempDir::snapshotOf(const std::string& folder) {
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Lexically: fs::relative would follow a link to the file it names.
        const std::string name = entry.path().lexically_relative(folder).string();
        if (entry.is_symlink()) {
            state[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            state[name] = "folder";
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            state[name] = in ? "file " + std::string(std::istreambuf_iterator<char>(in), {})
                             : "unreadable file of " + std::to_string(entry.file_size()) + " bytes";
        } else {
            state[name] = "other";
        }
    }
    return state;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("writing " + path);
}

void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, Bytes(text.begin(), text.end()));
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("reading " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

namespace {

// A file that is gone from its folder already: it lives as long as `fd`.
int unnamedFile() {
    std::string pattern = (fs::temp_directory_path() / "pelgen-started-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) fail("mkstemp");
    unlink(pattern.c_str());
    return fd;
}

std::string wholeFile(int fd) {
    std::string text;
    char chunk[4096];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("pread");
        if (n == 0) return text;
        text.append(chunk, static_cast<std::size_t>(n));
        at += n;
    }
}

}  // namespace

StartedProgram startProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& dir) {
    const int out = unnamedFile();
    const int err = unnamedFile();
    std::vector<std::string> copies(args);
    copies.insert(copies.begin(), program);
    std::vector<char*> argv = argvOf(copies);

    const pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        close(out);
        close(err);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, STDIN_FILENO);
        close(devnull);
        if (chdir(dir.c_str()) != 0) _exit(120);
        // As from a shell that ignores and blocks nothing: a test that
        // wants a signal ignored says so on the program's command line.
        for (int number = 1; number < NSIG; ++number) std::signal(number, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        alarm(kRunSeconds);
        execvp(argv[0], argv.data());
        _exit(122);
    }
    return StartedProgram(pid, out, err);
}

RunResult StartedProgram::wait() {
    if (waited_) throw std::logic_error("a started program is waited for once");
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) fail("waitpid");
    }
    waited_ = true;
    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = wholeFile(out_);
    result.err = wholeFile(err_);
    return result;
}

StartedProgram::~StartedProgram() {
    if (!waited_) {
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    close(out_);
    close(err_);
}
