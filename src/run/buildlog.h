// What pelgen-run makes of one conversion for a build log: nothing when it
// went well, a warning naming the picture for "EOL non-zero", and for a
// failure the picture, the status and pelgen's own text, line for line.
#pragma once

#include <string>

// How the conversion ended: the tool's exit status, or the signal that
// killed it (POSIX), or that it could not be started at all.
typedef struct tagToolEnd {
    int status;        // exit status when neither of the others
    int signal;        // non-zero: killed by this signal
    bool notStarted;   // the tool could not be run; `console` says why
} ToolEnd;

// The text for the build log (standard error), each line ending in a line
// break; empty for a quiet success.
std::string buildLogFor(const std::string& picture, const ToolEnd& end, const std::string& console);

// Whether the build step succeeded.
bool conversionSucceeded(const ToolEnd& end);
