// SPDX-License-Identifier: MIT
// Running a program with its standard output and error gathered, with no
// shell in between, on POSIX and on Windows.
#pragma once

#include <string>
#include <vector>

#include "run/buildlog.h"

// Runs args[0] (found on PATH when it has no folder) with args[1..], and
// returns how it ended; *text receives what it printed (within bounds), or
// why it could not be started. Returns once the program has exited, even
// when a process it started in the background still holds its output
// open: what is waiting in the pipe then is read, the rest is not.
//
// A stop signal (stop.h) that arrives while it runs is passed on to it;
// once the step has been stopped nothing is started, and it returns "not
// started" with no text. On Windows the program runs in a job that ends
// it, and whatever it started, when pelgen-run ends.
ToolEnd runCapturing(const std::vector<std::string>& args, ToolText* text);
