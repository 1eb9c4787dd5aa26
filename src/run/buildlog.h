// SPDX-License-Identifier: MIT
// What pelgen-run makes of one conversion for a build log: nothing when it
// went well, a warning naming the picture for "EOL non-zero" and for each
// warning of the command run before pelgen, and for a failure the picture,
// how the tool ended and its own text, line for line.
// A name or a tool's text can come from anyone's file, so the log shows
// each control character in it (but the tabs and line ends of the text)
// and each byte outside UTF-8 as '?': nothing in it reaches the terminal
// as an escape sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How the conversion ended: the tool's exit status, or the signal that
// killed it (POSIX), or that it could not be started at all.
typedef struct tagToolEnd {
    int status;        // exit status when neither of the others
    int signal;        // non-zero: killed by this signal
    bool notStarted;   // the tool could not be run; its text says why
} ToolEnd;

// What a tool printed, in bounded memory however much that was: the first
// and the last kKeptBytes bytes, how many between them were left out, and
// how often pelgen's padding warning occurred in all of it.
class ToolText {
public:
    static constexpr std::size_t kKeptBytes = 32 * 1024;

    void append(const char* bytes, std::size_t size);
    void append(const std::string& text) { append(text.data(), text.size()); }

    const std::string& head() const { return head_; }
    // The last bytes after the head, at most kKeptBytes of them.
    std::string tail() const;
    std::uint64_t leftOut() const { return total_ - head_.size() - ring_.size(); }
    std::uint64_t total() const { return total_; }
    std::uint64_t paddingWarnings() const { return paddingWarnings_; }

private:
    void countPaddingWarnings(const char* bytes, std::size_t size);

    std::string head_;
    std::string ring_;          // once full, it starts at next_ and wraps around
    std::size_t next_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t paddingWarnings_ = 0;
    std::string carry_;         // the last bytes seen, shorter than the warning
};

// The text for the build log (standard error), each line ending in a line
// break; empty for a quiet success.
std::string buildLogFor(const std::string& picture, const ToolEnd& end, const ToolText& text);

// What the build log shows of a command run before pelgen that succeeded:
// its warnings, each line of its text of the form "<name>: warning: <what>"
// as "<picture>: warning: <what>" (the command may name the picture as it
// was given it, or name the file it made), and nothing else of it; each
// line ends in a line break. Empty when it warned of nothing.
std::string beforeWarningsFor(const std::string& picture, const ToolText& text);

// The text for the build log when `command`, run before pelgen, failed and
// pelgen therefore did not run. Never empty.
std::string beforeLogFor(const std::string& picture, const std::string& command, const ToolEnd& end,
                         const ToolText& text);

// The text for the build log when the build was cancelled while the step
// ran: `signal` stopped it, and nothing of it is left. Never empty.
std::string stoppedLogFor(const std::string& picture, int signal);

// Whether the build step succeeded.
bool conversionSucceeded(const ToolEnd& end);
