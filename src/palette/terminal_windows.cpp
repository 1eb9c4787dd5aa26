// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdlib>

#include "palette/terminal.h"

namespace {

// The console as it was, given back when the program ends.
HANDLE console = nullptr;
DWORD originalMode = 0;
UINT originalCodePage = 0;

void restoreConsole() {
    SetConsoleMode(console, originalMode);
    SetConsoleOutputCP(originalCodePage);
}

}  // namespace

bool colourTerminalOut() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || out == nullptr || GetConsoleMode(out, &mode) == 0) return false;
    if (console != nullptr) return true;
    // Colour sequences need the console's virtual terminal processing
    // (Windows 10 and later); an older console gets the digits instead.
    // The half blocks are written in UTF-8.
    if (SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) return false;
    console = out;
    originalMode = mode;
    originalCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    std::atexit(restoreConsole);
    return true;
}

std::uint32_t terminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0) return 0;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::uint32_t>(columns) : 0;
}
