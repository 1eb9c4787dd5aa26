// SPDX-License-Identifier: MIT
#include "files/startup.h"

#ifdef _WIN32

void prepareProcess() {}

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
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int filler = open("/dev/null", O_RDWR);
            if (filler > 2) close(filler);
        }
    }
}
#endif
