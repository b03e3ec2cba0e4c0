/*
 * Sleeps whole seconds on the platform's steady clock.
 */
#include "helpclient/SleepSeconds.h"

#include <cstdint>

#include "platform/steadyclock.h"

// Widened before multiplying, so a large count cannot overflow an int.
void sleepSeconds(int seconds) { platform::steadyclock::sleepFor(static_cast<int64_t>(seconds) * 1000); }
