// Sleeping and reading the time.
#ifndef KOH_PLATFORM_CLOCK_H
#define KOH_PLATFORM_CLOCK_H

#include <cstdint>

namespace platform {

void sleepMilliseconds(int milliseconds);

}  // namespace platform

#endif
