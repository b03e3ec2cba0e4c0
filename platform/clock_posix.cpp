/*
 * Sleeps for a number of milliseconds, going on with the time left when a signal interrupts the
 * wait.
 */
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace platform {

void sleepMilliseconds(int milliseconds) {
    if (milliseconds <= 0) return;
    struct timespec t;
    t.tv_sec = milliseconds / 1000;
    t.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
