// SPDX-License-Identifier: MIT
// The terminal that standard output may be, behind one interface: POSIX
// in terminal_posix.cpp, the Windows console in terminal_windows.cpp.
#pragma once

#include <cstdint>

// Whether standard output is a terminal that takes colour sequences and
// UTF-8. The Windows console is made so, for this run, where it can be;
// a console that cannot counts as no terminal.
bool colourTerminalOut();

// The width of standard output's terminal in columns; 0 when it has none
// or does not say.
std::uint32_t terminalColumns();
