// Per-thread message queues with window-less timers (SetTimer with no
// window, KillTimer, and the thread's message dispatch).
//
// A timer belongs to the thread that set it. It falls due every interval
// (on the clock of steadyclock.h) and its procedure is called only inside
// that thread's dispatchMessages, once per dispatch however many intervals
// passed; a thread that never dispatches never sees its timers fire.
#ifndef KOH_PLATFORM_MESSAGE_H
#define KOH_PLATFORM_MESSAGE_H

namespace platform {

using TimerProc = void (*)(unsigned long timerId);

// A new timer of the calling thread, first due intervalMs from now; returns
// its id (never 0), or 0 when proc is null.
unsigned long setThreadTimer(unsigned intervalMs, TimerProc proc);
// Stops a timer (from any thread); false when there is no such timer.
bool killThreadTimer(unsigned long timerId);
// Calls the procedure of every due timer of the calling thread; when none
// is due, waits up to waitMs real milliseconds (manual clock: not at all)
// for one to fall due. Returns the number of procedures called. A
// cancellation point.
int dispatchMessages(int waitMs);

}  // namespace platform

#endif
