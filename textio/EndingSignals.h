// Handlers for the signals that end the process (HUP, INT, QUIT, TERM) that
// do their cleaning first and then let the signal do what it did before:
// call the handler that was there, or end the process as the signal would.
// The cleanup of an export's temporary files and the killing of the
// tetrahedralizer both sit on these, one chained after the other.
#pragma once

#include <csignal>

namespace pavio::textio {

using SignalAction = void (*)(int, siginfo_t*, void*);

// The handlers that were in place, by signal number, for PassOnEndingSignal.
struct PreviousHandlers {
    struct sigaction bySignal[NSIG];
};

// Installs `handler` for each ending signal that is not ignored (an ignored
// one ends nothing and stays ignored), keeping what was there in `previous`.
// The ending signals are blocked while it runs. Call once per handler.
void InstallEndingSignalHandler(SignalAction handler, PreviousHandlers& previous);

// The end of such a handler: what the signal would have done without it.
// Safe in a signal handler.
void PassOnEndingSignal(const PreviousHandlers& previous, int signal, siginfo_t* info, void* context);

}  // namespace pavio::textio
