// SPDX-License-Identifier: MIT
#include "console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// A run starts at the start of a line: nothing has been printed yet.
bool atLineStart = true;

void noteEnd(const char* printed) {
    const std::size_t n = std::strlen(printed);
    if (n != 0) atLineStart = printed[n - 1] == '\n';
}

}  // namespace

void consolePut(const char* text) {
    std::fputs(text, stdout);
    noteEnd(text);
}

void consolePrintf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    noteEnd(format);
}

void consoleMessage(const char* format, ...) {
    if (!atLineStart) consolePut("\n");
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    noteEnd(format);
}
