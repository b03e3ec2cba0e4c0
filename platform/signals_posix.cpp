/*
 * Holds a single signal number that the handler writes and the program polls and clears.
 * Installing asks for the present handling of a signal before replacing it, so it can be repeated.
 * One table serves both directions between names and numbers.
 */
#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace platform {
namespace signals {

namespace {

volatile sig_atomic_t noted = 0;

extern "C" void noteSignal(int signal) {
    // Only a plain flag is touched, as a handler may interrupt any code; SIGTERM followed by
    // SIGINT leaves SIGTERM.
    if (noted == 0) noted = signal;
}

// The signals known by name.
struct NamedSignal {
    int number;
    const char* name;  // with its "SIG"
};
const NamedSignal kNamed[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGKILL, "SIGKILL"}};

}  // namespace

void installInterruptHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        // Only the default action is replaced (or this handler again): what
        // the caller chose, ignoring the signal above all, stays.
        struct sigaction present;
        if (sigaction(s, nullptr, &present) != 0) continue;
        // With SA_SIGINFO the handler is kept in sa_sigaction, so sa_handler is compared only
        // without that flag.
        bool plain = (present.sa_flags & SA_SIGINFO) == 0;
        if (plain && (present.sa_handler == SIG_DFL || present.sa_handler == noteSignal))
            sigaction(s, &action, nullptr);
    }
}

int interruptSignal() { return noted; }

void clearInterrupt() { noted = 0; }

const char* signalName(int signal) {
    for (const NamedSignal& s : kNamed)
        if (s.number == signal) return s.name;
    // One buffer per thread: the text lasts until the same thread asks for another unnamed signal.
    static thread_local char other[32];
    std::snprintf(other, sizeof other, "signal %d", signal);
    return other;
}

int signalNumber(const char* name) {
    if (!name || !*name) return 0;
    if (std::strncmp(name, "SIG", 3) == 0) name += 3;
    for (const NamedSignal& s : kNamed)
        if (std::strcmp(name, s.name + 3) == 0) return s.number;
    char* end = nullptr;
    long n = std::strtol(name, &end, 10);
    // The whole text must be a number from 1 to NSIG - 1: "15" gives 15, "15x" gives 0.
    return end && *end == '\0' && n > 0 && n < NSIG ? static_cast<int>(n) : 0;
}

void raiseSignal(int signal) { ::kill(::getpid(), signal); }

}  // namespace signals
}  // namespace platform
