// SPDX-License-Identifier: MIT
// Putting the process into a state in which no failure can pass silently.
#pragma once

// Call first thing in main. On POSIX: ignores SIGPIPE and SIGXFSZ, so that a
// closed pipe or a file size limit makes a write fail (and be reported)
// instead of killing the tool; and opens any of the standard descriptors
// 0, 1 and 2 that is closed onto the null device, so that neither file the
// tool opens can become "standard output" and receive console text.
void prepareProcess();

// Whether standard descriptor `fd` (0, 1 or 2) was closed when the program
// started, before prepareProcess put the null device in its place: a
// result meant for it would be lost without a word.
bool standardDescriptorWasClosed(int fd);
