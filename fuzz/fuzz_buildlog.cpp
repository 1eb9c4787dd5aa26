// SPDX-License-Identifier: MIT
// libFuzzer target for pelgen-run's capture of pelgen's text (ToolText) and
// the build log made of it. The input is pelgen's text in pieces, each
//   byte          bits 2-7: the piece's length less one (1 to 64 bytes);
//                 bits 0-1: how often it is repeated (1, 7, 300 or 3000
//                 times), so that a small input makes more text than a
//                 capture keeps
//   then          the piece's bytes (cut to what is left),
// each appended in one call. The text is kept whole here, up to 160 KiB.
// Besides the sanitizers' own checks it traps when the head is not the
// first kKeptBytes bytes (or all of them), the tail not the last ones after
// it, what was left out not the rest, the count of "EOL non-zero" not that
// of the whole text, or when the build log of a failure, a success, a tool
// that never started or a command before pelgen is not made of them (each
// line shown without its control characters, as printable() shows them).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "run/buildlog.h"
#include "text/printable.h"

namespace {

constexpr std::size_t kKept = ToolText::kKeptBytes;
constexpr std::size_t kMostText = 160 * 1024;
constexpr std::size_t kRepeats[] = {1, 7, 300, 3000};

std::uint64_t warningsIn(const std::string& text) {
    std::uint64_t n = 0;
    for (std::size_t at = text.find("EOL non-zero"); at != std::string::npos; at = text.find("EOL non-zero", at + 12)) ++n;
    return n;
}

// One line as the log shows it: its tabs kept, anything else printable()
// would not show as it is shown as that does.
std::string shown(const std::string& line) {
    std::string out, run;
    for (const char c : line) {
        if (c == '\t') {
            out += printable(run) + "\t";
            run.clear();
        } else {
            run += c;
        }
    }
    return out + printable(run);
}

// A tool's text as the log shows it: a line each, indented, without the
// empty lines, each line's end (LF, or CR LF) taken off.
std::string indented(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        if (end < text.size() && !line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out += "  " + shown(line) + "\n";
        at = end + 1;
    }
    return out;
}

void checkText(const ToolText& captured, const std::string& whole) {
    if (captured.total() != whole.size()) __builtin_trap();
    const std::size_t head = std::min(whole.size(), kKept);
    if (captured.head() != whole.substr(0, head)) __builtin_trap();
    const std::size_t tailStart = std::max(head, whole.size() > kKept ? whole.size() - kKept : 0);
    const std::string tail = captured.tail();
    if (tail.size() != whole.size() - tailStart || tail.compare(0, std::string::npos, whole, tailStart) != 0) {
        __builtin_trap();
    }
    if (captured.leftOut() != whole.size() - head - tail.size()) __builtin_trap();
    if (captured.paddingWarnings() != warningsIn(whole)) __builtin_trap();
}

void checkLogs(const ToolText& captured) {
    const std::string head = captured.head(), tail = captured.tail();
    std::string lines = captured.leftOut() == 0
                            ? indented(head + tail)
                            : indented(head) + "  [... " + std::to_string(captured.leftOut()) + " bytes left out ...]\n" +
                                  indented(tail);
    const std::string under = lines.empty() ? "\n" : ":\n" + lines;

    if (buildLogFor("p.bmp", ToolEnd{1, 0, false}, captured) !=
        "p.bmp: error: pelgen could not convert this picture (it exited with status 1)" + under) {
        __builtin_trap();
    }
    const std::string killed = buildLogFor("p.bmp", ToolEnd{0, 11, false}, captured);
    const std::string killedHead = "p.bmp: error: pelgen could not convert this picture (it was killed by signal 11";
    if (killed.compare(0, killedHead.size(), killedHead) != 0 || killed.size() < under.size() ||
        killed.compare(killed.size() - under.size(), under.size(), under) != 0) {
        __builtin_trap();
    }
    if (buildLogFor("p.bmp", ToolEnd{0, 0, true}, captured) !=
        "p.bmp: error: pelgen could not be run: " + printable(head) + "\n") {
        __builtin_trap();
    }
    const std::uint64_t dirty = captured.paddingWarnings();
    const std::string done = buildLogFor("p.bmp", ToolEnd{0, 0, false}, captured);
    const std::string count = "p.bmp: warning: " + std::to_string(dirty) + (dirty == 1 ? " padding byte " : " padding bytes ");
    if (dirty == 0 ? !done.empty() : done.compare(0, count.size(), count) != 0 || done.back() != '\n') __builtin_trap();
    if (beforeLogFor("p.bmp", "prepare", ToolEnd{2, 0, false}, captured) !=
        "p.bmp: error: prepare exited with status 2 before pelgen ran, so this picture was not converted" + under) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ToolText captured;
    std::string whole;
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = std::min<std::size_t>(1 + (data[at] >> 2), size - at - 1);
        const std::size_t repeats = kRepeats[data[at] & 3];
        const std::string piece(reinterpret_cast<const char*>(data + at + 1), length);
        at += 1 + length;
        std::string text;
        for (std::size_t i = 0; i < repeats && whole.size() + text.size() < kMostText; ++i) text += piece;
        captured.append(text);
        whole += text;
        if (captured.total() != whole.size() || captured.head().size() != std::min(whole.size(), kKept)) __builtin_trap();
        if (whole.size() >= kMostText) break;
    }
    checkText(captured, whole);
    checkLogs(captured);
    return 0;
}
