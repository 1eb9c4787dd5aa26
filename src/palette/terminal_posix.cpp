// SPDX-License-Identifier: MIT
#include <sys/ioctl.h>
#include <unistd.h>

#include "palette/terminal.h"

// Both functions query standard output's descriptor afresh on each call and leave the terminal
// unchanged.
bool colourTerminalOut() { return isatty(STDOUT_FILENO) != 0; }

std::uint32_t terminalColumns() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}
