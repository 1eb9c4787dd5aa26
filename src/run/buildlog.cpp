#include "run/buildlog.h"

namespace {

// pelgen prints this, with no line break, for every padding byte at the
// end of a row that is not zero; the conversion still completes.
constexpr char kNonZeroPadding[] = "EOL non-zero";

std::size_t occurrences(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) {
        ++count;
    }
    return count;
}

// pelgen's console text indented under a heading, one line per line,
// without its empty lines and carriage returns (the Windows build writes
// CR LF), and with a line break after the last line, which pelgen leaves
// open.
std::string indented(const std::string& console) {
    std::string out;
    std::string line;
    auto flush = [&] {
        if (!line.empty()) out += "  " + line + "\n";
        line.clear();
    };
    for (const char c : console) {
        if (c == '\n') {
            flush();
        } else if (c != '\r') {
            line += c;
        }
    }
    flush();
    return out;
}

}  // namespace

bool conversionSucceeded(const ToolEnd& end) {
    return !end.notStarted && end.signal == 0 && end.status == 0;
}

std::string buildLogFor(const std::string& picture, const ToolEnd& end, const std::string& console) {
    if (end.notStarted) return picture + ": error: pelgen could not be run: " + console + "\n";
    if (conversionSucceeded(end)) {
        const std::size_t dirty = occurrences(console, kNonZeroPadding);
        if (dirty == 0) return "";
        return picture + ": warning: " + std::to_string(dirty) + " padding byte" + (dirty == 1 ? "" : "s") +
               " at the end of a row " + (dirty == 1 ? "is" : "are") +
               " not zero (pelgen: \"EOL non-zero\"); the picture was converted\n";
    }
    const std::string how = end.signal != 0 ? "was killed by signal " + std::to_string(end.signal)
                                            : "exited with status " + std::to_string(end.status);
    return picture + ": error: pelgen could not convert this picture (it " + how + "):\n" + indented(console);
}
