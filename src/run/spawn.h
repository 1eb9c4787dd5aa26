// Running a program with its standard output and error gathered, with no
// shell in between, on POSIX and on Windows.
#pragma once

#include <string>
#include <vector>

#include "run/buildlog.h"

// Runs args[0] (found on PATH when it has no folder) with args[1..], and
// returns how it ended; *console receives everything it printed, or why it
// could not be started.
ToolEnd runCapturing(const std::vector<std::string>& args, std::string* console);
