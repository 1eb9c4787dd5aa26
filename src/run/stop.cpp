// SPDX-License-Identifier: MIT
#include "run/stop.h"

#include <csignal>
#include <cstdlib>

#ifdef _WIN32

void catchStopSignals() {}

int stopSignal() { return 0; }

int settleStop() { return 0; }

void dieOf(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

#else
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the handler reads and writes: nothing else is safe there.
volatile std::sig_atomic_t stoppedBy = 0;
volatile std::sig_atomic_t command = 0;
static_assert(sizeof(pid_t) <= sizeof(std::sig_atomic_t), "a pid is read whole in a signal handler");

sigset_t caught;

sigset_t allStopSignals() {
    sigset_t all;
    sigemptyset(&all);
    for (const int signal : kStopSignals) sigaddset(&all, signal);
    return all;
}

void passOn(int signal) {
    const int savedErrno = errno;
    if (stoppedBy == 0) stoppedBy = signal;
    const auto to = static_cast<pid_t>(command);
    if (to > 0) kill(to, signal);
    errno = savedErrno;
}

}  // namespace

void catchStopSignals() {
    sigemptyset(&caught);
    for (const int signal : kStopSignals) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = passOn;
        // One handler at a time, so the first signal is the one that counts.
        action.sa_mask = allStopSignals();
        action.sa_flags = SA_RESTART;
        if (sigaction(signal, &action, nullptr) == 0) sigaddset(&caught, signal);
    }
}

int stopSignal() { return stoppedBy; }

int settleStop() {
    const sigset_t all = allStopSignals();
    sigprocmask(SIG_BLOCK, &all, nullptr);
    return stoppedBy;
}

void dieOf(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // Only a signal that cannot be delivered comes back here; the status a
    // shell gives a death by it is the nearest.
    _exit(128 + signal);
}

HeldStopSignals::HeldStopSignals() {
    const sigset_t all = allStopSignals();
    sigprocmask(SIG_BLOCK, &all, &previous_);
}

HeldStopSignals::~HeldStopSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

sigset_t caughtStopSignals() { return caught; }

void passStopSignalsTo(pid_t to) { command = to; }
#endif
