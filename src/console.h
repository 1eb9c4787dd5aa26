// SPDX-License-Identifier: MIT
// Standard output, which carries every text pelgen prints. Everything goes
// through here so that the tool knows whether the console stands at the
// start of a line, and can begin its own messages on a line of their own.
#pragma once

// Prints text exactly as it is.
void consolePut(const char* text);

// Prints a formatted text exactly as it is. Whether it ends a line is taken
// from the format's last character; every format of the tool's ends in a
// line break, a fixed word or a number, never in an argument that could
// hold one.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void consolePrintf(const char* format, ...);

// One of the tool's own messages (they all end with a line break): starts
// on a new line when the console is not at the start of one, for instance
// after "EOL non-zero", which ends without a line break.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void consoleMessage(const char* format, ...);
