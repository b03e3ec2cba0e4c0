// The clock of the client library's time rules (the waits of 5, 7, 10 and
// 13 seconds), settable for tests.
//
// Real mode (the default): nowMilliseconds is a monotonic clock and
// sleepFor sleeps that long.
// Manual mode: time stands still until advance() moves it, or a sleep moves
// it by the sleep's length and returns at once (a sleep "takes" its time
// without waiting). Timers (message.h) fall due on this clock.
// Whole programs choose manual mode with the environment variable
// KOH_CLOCK=manual, or KOH_CLOCK=manual:FILE, which also appends one line
// "sleep N" (milliseconds) to FILE for every sleep; read at the first use.
#ifndef KOH_PLATFORM_STEADYCLOCK_H
#define KOH_PLATFORM_STEADYCLOCK_H

#include <cstdint>

namespace platform {
namespace steadyclock {

int64_t nowMilliseconds();
inline int64_t nowSeconds() { return nowMilliseconds() / 1000; }

// Sleeps milliseconds (Sleep); a cancellation point (thread.h), also
// woken by a cancel while it sleeps. 0 or less only tests for a cancel.
void sleepFor(int64_t milliseconds);

// Tests: manual mode starting at startMs, or back to real time.
void setManual(int64_t startMs = 0);
void setReal();
bool isManual();
// Manual mode: moves the time on and wakes the waits that fall due.
void advance(int64_t milliseconds);
// Manual mode: the milliseconds slept by all threads since setManual.
int64_t sleptMilliseconds();

}  // namespace steadyclock
}  // namespace platform

#endif
