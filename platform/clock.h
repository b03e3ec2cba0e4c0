// Sleeping and reading the time.
#ifndef KOH_PLATFORM_CLOCK_H
#define KOH_PLATFORM_CLOCK_H

#include <cstdint>

namespace platform {

void sleepMilliseconds(int milliseconds);
// Seconds since the epoch, as time() gives them.
int64_t wallSeconds();

}  // namespace platform

#endif
