// SPDX-License-Identifier: MIT
// pelgen-run: runs pelgen for a build step.
//
//   pelgen-run [--picture <name>] [--as-is <picture>] [--before <command>... --] <pelgen> [<arguments>...]
//              <picture.bmp> <output.c>
//   pelgen-run --version
//
// Runs its arguments as a command, with no shell in between (the last two
// are pelgen's input and output), in the current folder, and keeps the
// build log quiet: nothing at all after a clean conversion, a warning
// naming the picture when pelgen reports non-zero row padding, and for a
// failure the picture, how pelgen ended and its own text line for line
// (the start and the end of it when there is a great deal), on standard
// error.
//
// The log names the picture by pelgen's input argument, or by --picture's
// name when given: the user's own picture, when pelgen converts a file made
// from it. The name is for the log alone; nothing reads or removes it.
//
// A failed conversion leaves no output that pelgen created or wrote, so no
// half-written C file survives and the next build tries again; a file
// pelgen refused to touch (the picture itself under another name, a
// folder) is left as it was.
//
// With --as-is, when <picture> is a BMP that pelgen converts as it stands
// (and that pelgen-palette reads: 4 bits per pixel, no compression,
// bottom-up, an info header of 40 bytes or more, its table and rows all in
// the file), pelgen converts <picture> itself in place of <picture.bmp>:
// the --before command, which would have made <picture.bmp> from it as a
// copy, does not run, and a <picture.bmp> of an earlier build is removed
// (when it is a file that no command reads), so that no stale copy stays
// beside the C file. Any other picture, or one that cannot be read, goes
// through the --before command as without --as-is. The log then names the
// picture by --picture's name or by <picture>.
//
// A --before command (a palette check, a remap) runs first. When it fails,
// the log names the picture and says how the command ended, then shows its
// text; pelgen does not run, and the output is removed when it is a file
// of an earlier build (never a folder, nor a file either command reads).
// When it succeeds, the log shows its warnings alone: each line of its
// text of the form "<name>: warning: <what>" (a remap whose colours moved
// far), as "<picture>: warning: <what>", before whatever pelgen's
// conversion adds; the rest of its text is left out.
//
// A build cancelled while the step runs (SIGTERM, SIGINT, SIGHUP) stops
// the command it runs as well: the signal is passed on, and once the
// command has ended the step cleans up as after a failure of that command
// (whatever pelgen made goes even when it had finished: the build did not
// see it finish), the log says the step was stopped, and pelgen-run dies
// of the same signal. A signal its parent left ignored stays ignored.
//
// pelgen-run returns as soon as the command it runs has exited, even when a
// process that command left behind still holds its output open.
// --version prints "pelgen-run <version>", the version of pelgen it comes
// with: status 0, or 1 when that line could not be written.
//
// Exit status 0 when the conversion succeeded, 1 otherwise, 2 for a
// command line it cannot take; a build log that cannot be written (its
// reader gone) changes neither.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "files/filestate.h"
#include "files/samefile.h"
#include "files/startup.h"
#include "run/asis.h"
#include "run/buildlog.h"
#include "run/spawn.h"
#include "run/stop.h"

namespace {

// Whether `output` is a file that a command reads: any argument of the
// --before command or of pelgen's command, but pelgen's output argument
// itself, that names it.
bool namesAnInput(const std::string& output, const std::vector<std::string>& before,
                  const std::vector<std::string>& command) {
    auto reads = [&](const std::string& arg) {
        return arg == output || namesSameFile(arg.c_str(), output.c_str());
    };
    return std::any_of(before.begin(), before.end(), reads) ||
           std::any_of(command.begin(), command.end() - 1, reads);
}

// The log goes to standard error; when nobody reads it any more the build
// itself is unaffected.
void say(const std::string& log) {
    std::fputs(log.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Before any pipe is made: a closed standard descriptor must not become
    // one of its ends. It also keeps a closed log from killing the step.
    prepareProcess();
    const char* const usage =
        "usage: pelgen-run [--picture name] [--as-is picture] [--before command... --] pelgen [arguments...] "
        "picture.bmp output.c\n";
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("pelgen-run %s\n", PELGEN_VERSION);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    std::vector<std::string> command(argv + 1, argv + argc);
    std::string named;
    if (!command.empty() && command.front() == "--picture") {
        if (command.size() < 2 || command[1].empty()) {
            std::fputs("pelgen-run: --picture needs the name the log gives the picture\n", stderr);
            return 2;
        }
        named = command[1];
        command.erase(command.begin(), command.begin() + 2);
    }
    std::string asIs;
    if (!command.empty() && command.front() == "--as-is") {
        if (command.size() < 2 || command[1].empty()) {
            std::fputs("pelgen-run: --as-is needs the picture that pelgen may convert as it stands\n", stderr);
            return 2;
        }
        asIs = command[1];
        command.erase(command.begin(), command.begin() + 2);
    }
    if (command.size() < 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::vector<std::string> before;
    if (command.front() == "--before") {
        const auto dashes = std::find(command.begin() + 1, command.end(), "--");
        before.assign(command.begin() + 1, dashes);
        command.erase(command.begin(), dashes == command.end() ? dashes : dashes + 1);
        if (before.empty() || command.size() < 3) {
            std::fputs("pelgen-run: --before needs a command, then --, then pelgen's\n", stderr);
            return 2;
        }
    }
    // Decided now, from the picture as it is when the step runs.
    if (!asIs.empty() && pelgenConvertsAsItStands(asIs)) {
        const std::string copy = command[command.size() - 2];
        command[command.size() - 2] = asIs;
        before.clear();
        if (fileStateOf(copy.c_str()).kind == FileKind::regular && !namesAnInput(copy, before, command) &&
            !namesSameFile(copy.c_str(), command.back().c_str())) {
            removeUnlessFolder(copy.c_str());
        }
    }
    const std::string picture = named.empty() ? command[command.size() - 2] : named;
    const std::string output = command.back();

    catchStopSignals();
    std::string warnings;
    if (!before.empty()) {
        ToolText said;
        const ToolEnd first = runCapturing(before, &said);
        if (!conversionSucceeded(first) || stopSignal() != 0) {
            const int stopped = settleStop();
            // pelgen never ran, so a C file here is an earlier build's.
            if (fileStateOf(output.c_str()).kind == FileKind::regular && !namesAnInput(output, before, command)) {
                removeUnlessFolder(output.c_str());
            }
            if (stopped != 0) {
                say(stoppedLogFor(picture, stopped));
                dieOf(stopped);
            }
            say(beforeLogFor(picture, before.front(), first, said));
            return 1;
        }
        warnings = beforeWarningsFor(picture, said);
    }

    const FileState untouched = fileStateOf(output.c_str());
    ToolText console;
    const ToolEnd end = runCapturing(command, &console);
    // A stop from here on comes after the step has ended, and changes nothing.
    const int stopped = settleStop();
    const bool succeeded = stopped == 0 && conversionSucceeded(end);
    // Only what pelgen created or wrote is removed: nothing when it never
    // ran or refused to touch the output.
    if (!succeeded && !sameFileState(untouched, fileStateOf(output.c_str()))) {
        removeUnlessFolder(output.c_str());
    }
    if (stopped != 0) {
        say(stoppedLogFor(picture, stopped));
        dieOf(stopped);
    }
    say(warnings + buildLogFor(picture, end, console));
    return succeeded ? 0 : 1;
}
