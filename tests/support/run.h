// SPDX-License-Identifier: MIT
// Running the built pelgen binary, and the files around it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/bmpfile.h"

struct RunResult {
    int status = -1;      // exit status, or 128 + signal number if it was killed
    std::string out;      // everything written to standard output
    std::string err;      // everything written to standard error
};

struct RunOptions {
    RunOptions() = default;
    RunOptions(std::string inDir, bool asNobody = false) : dir(std::move(inDir)), unprivileged(asNobody) {}

    std::string dir = ".";        // working directory of the run
    bool unprivileged = false;    // when running as root, drop to nobody first
    std::vector<int> closed;      // standard descriptors the program starts with closed
    bool brokenStdout = false;    // standard output a pipe whose reader has gone
    long fileSizeLimit = 0;       // RLIMIT_FSIZE in bytes (ulimit -f), 0 for none
    bool brokenStderr = false;    // standard error a pipe whose reader has gone
    unsigned deadlineSeconds = 0; // killed (SIGALRM) when still running after this; 0: the usual 120
    long memoryLimit = 0;         // RLIMIT_AS in bytes (ulimit -v), 0 for none; not under AddressSanitizer
    // Variables set to a value, or removed when it has none, in the program's environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // Standard output a terminal this many columns wide (a pseudo-terminal,
    // which passes the bytes on unchanged) rather than a pipe; 0: a pipe.
    unsigned short terminalColumns = 0;
    // Standard output or error a file rather than a pipe (as `> file` or,
    // with the append flag, `>> file`); empty: a pipe. The run's out or
    // err is then empty.
    std::string stdoutFile;
    bool stdoutAppend = false;
    std::string stderrFile;
    bool stderrAppend = false;
    // System calls that fail in the program, through the failing-calls shim
    // preloaded into it (support/failcalls.cpp): PELGEN_FAIL's value, such
    // as "fsync:EIO" or "write:ENOSPC:2"; empty: none. Only for a program
    // that loads shared libraries (not pelgen-run), and not on Windows.
    std::string failingCalls;
    std::size_t shortWrites = 0;  // with it, each write of an output takes at most this many bytes
};

// Runs a program with exactly these arguments (no shell in between).
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Runs the pelgen binary under test: the one this build made, or the one
// PELGEN_TEST_EXE names (the Windows build, run through PELGEN_TEST_WRAPPER,
// wine). Its standard output comes back with Windows line ends undone.
RunResult runPelgen(const std::vector<std::string>& args, const RunOptions& options = {});

// Runs another of the tools this build made, under PELGEN_TEST_WRAPPER too.
RunResult runTool(const std::string& exe, const std::vector<std::string>& args, const RunOptions& options = {});

// Runs the pelgen-palette under test: this build's, or the one
// PELGEN_TEST_PALETTE_EXE names (the Windows build, under the wrapper).
// Both streams come back with Windows line ends undone (and checked).
RunResult runPaletteTool(const std::vector<std::string>& args, const RunOptions& options = {});

// Whether the binary under test is the Windows build (PELGEN_TEST_PLATFORM=windows).
bool testingWindowsBuild();

// A text file pelgen wrote. From the Windows build every line must end in
// CR LF; the text comes back with plain line breaks, as on Linux.
std::string readOutput(const std::string& path);

// The same check and translation for text already read.
std::string fromPlatformText(const std::string& text);

// Whether the goldens are to be rewritten from this run, rather than
// compared: PELGEN_UPDATE_GOLDEN=1, after a deliberate change.
bool updatingGoldens();

// Whether a tool that a test needs must be there: true where the test
// command has installed everything (scripts/test.sh sets
// PELGEN_REQUIRE_TEST_TOOLS) and in CI.
bool testToolsRequired();

// For a test that needs a tool or a facility of the machine: without it the
// test fails where tools are required, and elsewhere says so and skips.
#define REQUIRE_TOOL(available, what)                                          \
    do {                                                                       \
        if (!(available)) {                                                    \
            if (testToolsRequired()) FAIL() << (what) << " is missing";        \
            GTEST_SKIP() << (what) << " is not available here";                \
        }                                                                      \
    } while (0)

// A fresh directory, removed again with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Everything below it: each path with what it is, and a file's bytes.
    std::map<std::string, std::string> snapshot() const { return snapshotOf(path_); }
    // The same of any folder.
    static std::map<std::string, std::string> snapshotOf(const std::string& folder);

private:
    std::string path_;
};

void writeFile(const std::string& path, const Bytes& bytes);
void writeFile(const std::string& path, const std::string& text);
Bytes readFile(const std::string& path);
std::string readText(const std::string& path);
bool fileExists(const std::string& path);

// A program started without waiting for it, for a test that acts on it
// while it runs (sends it a signal). The pid is known as soon as it is
// started.
#include <sys/types.h>

class StartedProgram {
public:
    StartedProgram(pid_t pid, int out, int err) : pid_(pid), out_(out), err_(err) {}
    // One the test never waited for is killed and waited for.
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for it to end: its status (128 + the signal that killed it) and
    // everything it wrote. Once only.
    RunResult wait();

private:
    pid_t pid_;
    int out_;  // what it writes to standard output and error goes into
    int err_;  // files, so it never waits for the test to read
    bool waited_ = false;
};

// Starts a program with exactly these arguments in `dir`, standard input
// the null device, every signal at its default and none blocked (whatever
// the test process has), ended (SIGALRM) when it runs longer than a run of
// runProgram may.
StartedProgram startProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& dir);
