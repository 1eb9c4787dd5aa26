// SPDX-License-Identifier: MIT
#include "run/buildlog.h"

#include <algorithm>
#include <csignal>
#include <string_view>

#include "text/printable.h"

namespace {

// pelgen prints this, with no line break, for every padding byte at the
// end of a row that is not zero; the conversion still completes. No start
// of it is also its end, so two occurrences never overlap.
constexpr std::string_view kNonZeroPadding = "EOL non-zero";

// The names of the signals a build is likely to meet. The numbers differ
// between systems, so the table is built from the system's own macros.
struct SignalName {
    int number;
    const char* name;
};
constexpr SignalName kSignalNames[] = {
#ifdef SIGHUP
    {SIGHUP, "SIGHUP"},
#endif
    {SIGINT, "SIGINT"},
#ifdef SIGQUIT
    {SIGQUIT, "SIGQUIT"},
#endif
    {SIGILL, "SIGILL"},
#ifdef SIGTRAP
    {SIGTRAP, "SIGTRAP"},
#endif
    {SIGABRT, "SIGABRT"},
#ifdef SIGBUS
    {SIGBUS, "SIGBUS"},
#endif
    {SIGFPE, "SIGFPE"},
#ifdef SIGKILL
    {SIGKILL, "SIGKILL"},
#endif
#ifdef SIGUSR1
    {SIGUSR1, "SIGUSR1"},
#endif
    {SIGSEGV, "SIGSEGV"},
#ifdef SIGUSR2
    {SIGUSR2, "SIGUSR2"},
#endif
#ifdef SIGPIPE
    {SIGPIPE, "SIGPIPE"},
#endif
#ifdef SIGALRM
    {SIGALRM, "SIGALRM"},
#endif
    {SIGTERM, "SIGTERM"},
#ifdef SIGXCPU
    {SIGXCPU, "SIGXCPU"},
#endif
#ifdef SIGXFSZ
    {SIGXFSZ, "SIGXFSZ"},
#endif
#ifdef SIGSYS
    {SIGSYS, "SIGSYS"},
#endif
};

// "signal 11 (SIGSEGV)"; a signal missing from the table goes by its
// number alone.
std::string signalNamed(int signal) {
    const std::string number = "signal " + std::to_string(signal);
    for (const SignalName& known : kSignalNames) {
        if (known.number == signal) return number + " (" + known.name + ")";
    }
    return number;
}

// "exited with status 3", "was killed by signal 11 (SIGSEGV)".
std::string howItEnded(const ToolEnd& end) {
    if (end.signal == 0) return "exited with status " + std::to_string(end.status);
    return "was killed by " + signalNamed(end.signal);
}

// One line of a tool's text as the log shows it: the tabs that pelgen's
// own text indents with stay, every other control character (a lone
// carriage return, which would let a line overwrite the one before, among
// them) and every byte outside UTF-8 becomes '?'. A tab never belongs to a
// UTF-8 sequence, so cutting at it splits none.
std::string shownLine(std::string_view line) {
    std::string shown;
    for (std::size_t at = 0;;) {
        const std::size_t tab = line.find('\t', at);
        shown += printable(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
        if (tab == std::string_view::npos) return shown;
        shown += '\t';
        at = tab + 1;
    }
}

// Each line of a tool's console text, its line end taken off: LF or CR
// LF (the Windows build writes CR LF).
template <typename Each>
void eachLine(std::string_view console, Each each) {
    for (std::size_t at = 0; at < console.size();) {
        const std::size_t end = std::min(console.find('\n', at), console.size());
        std::string_view line = console.substr(at, end - at);
        if (end < console.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        each(line);
        at = end + 1;
    }
}

// A tool's console text indented under a heading, one line per line,
// without its empty lines, and with a line break after the last line,
// which pelgen leaves open.
std::string indented(std::string_view console) {
    std::string out;
    eachLine(console, [&](std::string_view line) {
        if (!line.empty()) out += "  " + shownLine(line) + "\n";
    });
    return out;
}

// The end of a heading and the tool's text under it: a colon and the lines,
// with a line in the middle for what was left out; a bare line break when
// the tool printed nothing to show.
std::string underHeading(const ToolText& text) {
    std::string lines;
    if (text.leftOut() == 0) {
        lines = indented(text.head() + text.tail());
    } else {
        lines = indented(text.head()) + "  [... " + std::to_string(text.leftOut()) + " bytes left out ...]\n" +
                indented(text.tail());
    }
    return lines.empty() ? "\n" : ":\n" + lines;
}

}  // namespace

void ToolText::append(const char* bytes, std::size_t size) {
    countPaddingWarnings(bytes, size);
    total_ += size;
    const std::size_t toHead = std::min(size, kKeptBytes - head_.size());
    head_.append(bytes, toHead);
    bytes += toHead;
    size -= toHead;
    if (size == 0) return;
    if (size >= kKeptBytes) {
        ring_.assign(bytes + size - kKeptBytes, kKeptBytes);
        next_ = 0;
        return;
    }
    if (ring_.size() < kKeptBytes) {
        const std::size_t room = std::min(size, kKeptBytes - ring_.size());
        ring_.append(bytes, room);
        bytes += room;
        size -= room;
    }
    while (size > 0) {
        const std::size_t piece = std::min(size, kKeptBytes - next_);
        ring_.replace(next_, piece, bytes, piece);
        next_ = (next_ + piece) % kKeptBytes;
        bytes += piece;
        size -= piece;
    }
}

std::string ToolText::tail() const {
    if (ring_.size() < kKeptBytes) return ring_;
    return ring_.substr(next_) + ring_.substr(0, next_);
}

void ToolText::countPaddingWarnings(const char* bytes, std::size_t size) {
    const std::string_view chunk(bytes, size);
    const std::size_t word = kNonZeroPadding.size();
    // One that began in the bytes before: look where the two meet.
    if (!carry_.empty()) {
        const std::string seam = carry_ + std::string(chunk.substr(0, word - 1));
        for (std::size_t at = seam.find(kNonZeroPadding); at != std::string::npos && at < carry_.size();
             at = seam.find(kNonZeroPadding, at + word)) {
            ++paddingWarnings_;
        }
    }
    for (std::size_t at = chunk.find(kNonZeroPadding); at != std::string_view::npos;
         at = chunk.find(kNonZeroPadding, at + word)) {
        ++paddingWarnings_;
    }
    // The last word - 1 bytes seen: too short to hold a whole one.
    if (size >= word - 1) {
        carry_.assign(chunk.substr(size - (word - 1)));
    } else {
        carry_ += chunk;
        if (carry_.size() > word - 1) carry_.erase(0, carry_.size() - (word - 1));
    }
}

bool conversionSucceeded(const ToolEnd& end) {
    return !end.notStarted && end.signal == 0 && end.status == 0;
}

std::string buildLogFor(const std::string& pictureName, const ToolEnd& end, const ToolText& text) {
    const std::string picture = printable(pictureName);
    if (end.notStarted) return picture + ": error: pelgen could not be run: " + printable(text.head()) + "\n";
    if (conversionSucceeded(end)) {
        const std::uint64_t dirty = text.paddingWarnings();
        if (dirty == 0) return "";
        return picture + ": warning: " + std::to_string(dirty) + " padding byte" + (dirty == 1 ? "" : "s") +
               " at the end of a row " + (dirty == 1 ? "is" : "are") +
               " not zero (pelgen: \"EOL non-zero\"); the picture was converted\n";
    }
    return picture + ": error: pelgen could not convert this picture (it " + howItEnded(end) + ")" +
           underHeading(text);
}

std::string beforeWarningsFor(const std::string& pictureName, const ToolText& text) {
    // The last occurrence: a name may hold the words, the tool's own
    // warning does not.
    constexpr std::string_view kWarning = ": warning: ";
    const std::string picture = printable(pictureName);
    std::string log;
    const auto warning = [&](std::string_view line) {
        const std::size_t at = line.rfind(kWarning);
        if (at == std::string_view::npos || at + kWarning.size() == line.size()) return;
        log += picture + ": warning: " + shownLine(line.substr(at + kWarning.size())) + "\n";
    };
    // The head and the tail apart when bytes between them were left out.
    if (text.leftOut() == 0) {
        eachLine(text.head() + text.tail(), warning);
    } else {
        eachLine(text.head(), warning);
        eachLine(text.tail(), warning);
    }
    return log;
}

std::string beforeLogFor(const std::string& pictureName, const std::string& command, const ToolEnd& end,
                         const ToolText& text) {
    const std::string picture = printable(pictureName);
    if (end.notStarted) {
        return picture + ": error: the command before pelgen could not be run: " + printable(text.head()) + "\n";
    }
    return picture + ": error: " + printable(command) + " " + howItEnded(end) +
           " before pelgen ran, so this picture was not converted" + underHeading(text);
}

std::string stoppedLogFor(const std::string& picture, int signal) {
    return printable(picture) + ": error: the build step was stopped by " + signalNamed(signal) +
           ", so this picture was not converted\n";
}
