// pelgen-run: runs pelgen for a build step.
//
//   pelgen-run [--before <command>... --] <pelgen> [<arguments>...] <picture.bmp> <output.c>
//
// Runs its arguments as a command, with no shell in between (the last two
// are pelgen's input and output), in the current folder, and
// keeps the build log quiet: nothing at all after a clean conversion, a
// warning naming the picture when pelgen reports non-zero row padding, and
// for a failure the picture, the status and pelgen's own text line for
// line, on standard error. A failed conversion leaves no output file, so no
// stale or half-written C file survives and the next build tries again.
// A --before command (a palette check, a remap) runs first: when it fails,
// its own text is shown, the output is removed and pelgen does not run.
// Exit status 0 when the conversion succeeded, 1 otherwise.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "run/buildlog.h"
#include "run/spawn.h"

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fputs("usage: pelgen-run pelgen [arguments...] picture.bmp output.c\n", stderr);
        return 2;
    }
    std::vector<std::string> command(argv + 1, argv + argc);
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
    const std::string picture = command[command.size() - 2];
    const std::string output = command.back();

    if (!before.empty()) {
        std::string said;
        const ToolEnd first = runCapturing(before, &said);
        if (!conversionSucceeded(first)) {
            std::remove(output.c_str());
            if (!said.empty() && said.back() != '\n') said += '\n';
            if (first.notStarted) said = before.front() + " could not be run: " + said;
            std::fputs(said.c_str(), stderr);
            return 1;
        }
    }

    std::string console;
    const ToolEnd end = runCapturing(command, &console);
    const bool succeeded = conversionSucceeded(end);
    // Only what pelgen itself wrote is removed: nothing when it never ran.
    if (!succeeded && !end.notStarted) std::remove(output.c_str());
    const std::string log = buildLogFor(picture, end, console);
    std::fputs(log.c_str(), stderr);
    return succeeded ? 0 : 1;
}
