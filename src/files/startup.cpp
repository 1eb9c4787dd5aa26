// SPDX-License-Identifier: MIT
#include "files/startup.h"

namespace {

// Filled in by prepareProcess; until that has run, each descriptor reads as having been open.
bool closedAtStart[3] = {false, false, false};

}  // namespace

bool standardDescriptorWasClosed(int fd) { return fd >= 0 && fd <= 2 && closedAtStart[fd]; }

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

void prepareProcess() {
    const DWORD streams[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int fd = 0; fd <= 2; ++fd) {
        const HANDLE handle = GetStdHandle(streams[fd]);
        // Only recorded here: unlike the POSIX branch, nothing is opened in the missing stream's
        // place.
        closedAtStart[fd] = handle == nullptr || handle == INVALID_HANDLE_VALUE;
    }
}

#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

void prepareProcess() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // open returns the lowest free descriptor, so this fills 0, 1, 2 in turn.
    for (int fd = 0; fd <= 2; ++fd) {
        // EBADF alone means the descriptor is not open.
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            closedAtStart[fd] = true;
            const int filler = open("/dev/null", O_RDWR);
            // A filler that lands on 0, 1 or 2 is left open on purpose, to keep that number taken;
            // a failed open gives -1 and is skipped here too.
            if (filler > 2) close(filler);
        }
    }
}
#endif
