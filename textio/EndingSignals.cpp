/*
 * Puts a cleanup handler in front of each ending signal's earlier action, which is recorded at
 * installation and replayed from the table once the cleanup is done.
 */
#include "textio/EndingSignals.h"

namespace pavio::textio {

namespace {

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

}  // namespace

void InstallEndingSignalHandler(SignalAction handler, PreviousHandlers& previous) {
    for (int signal : kEndingSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0) continue;
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
        // Saved before the handler goes in: a signal may arrive right after, and
        // PassOnEndingSignal reads this entry.
        previous.bySignal[signal] = current;
        struct sigaction action {};
        action.sa_sigaction = handler;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

void PassOnEndingSignal(const PreviousHandlers& previous, int signal, siginfo_t* info, void* context) {
    const struct sigaction& before = previous.bySignal[signal];
    // The flag tells which of the two handler signatures the saved action holds.
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
        before.sa_sigaction(signal, info, context);
    } else if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL) {
        before.sa_handler(signal);
    } else {
        // The signal's own end, as soon as the handler returns.
        sigaction(signal, &before, nullptr);
        // Still blocked by the handler's mask, the signal stays pending until the return.
        raise(signal);
    }
}

}  // namespace pavio::textio
