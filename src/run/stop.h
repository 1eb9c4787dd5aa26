// SPDX-License-Identifier: MIT
// A build cancelled while the step runs: make or ninja interrupted (Ctrl-C,
// SIGINT), a CI job out of time (SIGTERM), the terminal closed (SIGHUP).
// The signal is passed on to the command the step is running; once that
// has ended and the step has cleaned up as after any failure, pelgen-run
// dies of the same signal, so the build tool sees the step stopped rather
// than failed. Without this the command would run on unseen after the
// build has stopped, and a later build could take its half-written output
// for a finished one.
//
// On Windows the console itself sends Ctrl-C to every process attached to
// it, and a pelgen-run that is ended takes its command with it through a
// job object (spawn.cpp); nothing here catches anything there.
#pragma once

// Catches the three signals, except one that pelgen-run's parent left
// ignored (nohup, a shell's background job), which stays ignored. Call it
// before any command is started.
void catchStopSignals();

// The first of the signals that has arrived, or 0.
int stopSignal();

// From here on no signal stops the step: they are held until pelgen-run
// exits, so what the step has become can no longer change. Returns the
// signal that stopped it before, or 0.
int settleStop();

// Ends pelgen-run by the signal, as its default action would have.
[[noreturn]] void dieOf(int signal);

#ifndef _WIN32
#include <signal.h>
#include <sys/types.h>

// While one exists the three signals are held: a signal that arrives while
// a command is started waits until its pid is known, and is then passed
// on to it rather than lost.
class HeldStopSignals {
public:
    HeldStopSignals();
    ~HeldStopSignals();
    HeldStopSignals(const HeldStopSignals&) = delete;
    HeldStopSignals& operator=(const HeldStopSignals&) = delete;

    // The signal mask before: the one a command starts with.
    const sigset_t& previous() const { return previous_; }

private:
    sigset_t previous_;
};

// The signals that catchStopSignals catches: those a command must start
// with at their defaults.
sigset_t caughtStopSignals();

// The command that a stop signal is passed on to from now; 0 for none.
// Set it while the signals are held, and back to 0 before the command is
// reaped, so that no signal ever goes to a pid the system has reused.
void passStopSignalsTo(pid_t command);
#endif
