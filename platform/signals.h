// Interruption of a program by its user or its system: the console's
// interrupt (SIGINT), a request to end (SIGTERM) and the loss of the
// terminal (SIGHUP), as a console program sees CTRL_C_EVENT and its kin.
//
// The handlers installed here only note the signal: the program asks for it
// at its safe points (interruptSignal) and ends its work there in order.
// System calls that a signal interrupts are restarted, so a noted signal
// never makes a read or a write fail; waits with a limit return early.
// A signal that the program was started with ignored (nohup, a service
// manager) stays ignored: only the default action is replaced. A child
// started afterwards gets the default handling back (exec resets it), or
// the signal ignored as the program had it.
#ifndef KOH_PLATFORM_SIGNALS_H
#define KOH_PLATFORM_SIGNALS_H

namespace platform {
namespace signals {

// Installs the noting handlers for those of SIGINT, SIGTERM and SIGHUP whose
// handling is the default action; the others keep theirs.
void installInterruptHandlers();
// The first of those signals that arrived since the handlers were installed
// (or since clearInterrupt), 0 for none. Safe to call at any time.
int interruptSignal();
void clearInterrupt();
// "SIGINT", "SIGTERM", "SIGHUP", or "signal N" for another number.
const char* signalName(int signal);
// The number of a name ("TERM", "SIGTERM", "INT", "HUP", "KILL" or digits);
// 0 for an unknown one.
int signalNumber(const char* name);
// Sends signal to this process (at once: it arrives before this returns
// when it is not blocked).
void raiseSignal(int signal);

}  // namespace signals
}  // namespace platform

#endif
