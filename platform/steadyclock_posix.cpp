/*
 * Serves the time either from the system's monotonic clock or from a counter that only sleeps and
 * advance move. The mode, the counter and the sum of the sleeps share one state, reached through
 * state() with the kernel lock held. Changes to them wake the waiting threads through the kernel's
 * condition, so that these look at the time again.
 */
#include "platform/steadyclock.h"

#include "platform/path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/immortal.h"
#include "platform/kernel_posix.h"

namespace platform {
namespace steadyclock {
namespace {

constexpr char kManual[] = "manual";
constexpr size_t kManualLength = sizeof kManual - 1;

// Under the kernel lock.
struct ClockState {
    bool environmentRead = false;
    bool manual = false;
    int64_t now = 0;
    int64_t slept = 0;
    std::string traceFile;
};

Immortal<ClockState>& clockHolder() {
    static Immortal<ClockState> immortal;
    return immortal;
}

// The lock parameter is unused; it makes callers show that they hold the lock. The environment is
// read before the first access is served, so it cannot later override setManual or setReal.
ClockState& state(KernelLock&) {
    ClockState* s = &clockHolder().get();
    if (!s->environmentRead) {
        s->environmentRead = true;
        const char* env = std::getenv("KOH_CLOCK");
        if (env && std::strncmp(env, kManual, kManualLength) == 0) {
            s->manual = true;
            // For "manual:log" the character at index 6 is the colon, and the file name starts at
            // index 7.
            if (env[kManualLength] == ':') s->traceFile = env + kManualLength + 1;
        }
    }
    return *s;
}

void trace(const std::string& file, int64_t ms) {
    noteNameChange();
    // O_APPEND with a single write puts each line at the end of the file, also when several
    // threads sleep.
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string line = "sleep " + std::to_string(ms) + "\n";
    ssize_t n = write(fd, line.data(), line.size());
    (void)n;
    close(fd);
}

}  // namespace

}  // namespace steadyclock

// The child reads KOH_CLOCK again, as a process that starts.
void renewClockAfterFork() { steadyclock::clockHolder().renew(); }

namespace steadyclock {

int64_t nowMilliseconds() {
    KernelLock held(kernel().lock);
    ClockState& s = state(held);
    return s.manual ? s.now : realMilliseconds();
}

void sleepFor(int64_t milliseconds) {
    // Fetched before locking, because it takes the kernel lock itself for a thread that has no
    // record yet.
    ThreadObject* self = currentThreadObject();
    KernelLock held(kernel().lock);
    ClockState& s = state(held);
    checkpointLocked(self, held);
    if (milliseconds <= 0) return;
    if (s.manual) {
        s.now += milliseconds;
        s.slept += milliseconds;
        // Copied under the lock, so that the file can be written after the unlock without holding
        // up other threads.
        std::string file = s.traceFile;
        notifyAll();
        held.unlock();
        if (!file.empty()) trace(file, milliseconds);
        testCancel();
        return;
    }
    int64_t deadline = realMilliseconds() + milliseconds;
    // The condition is shared by all kernel changes, so a wake-up may come early; the loop goes
    // back to sleep until the deadline. A time of suspension counts towards the sleep.
    while (realMilliseconds() < deadline) {
        kernel().changed.wait_until(held, realTimePoint(deadline));
        checkpointLocked(self, held);
    }
}

void setManual(int64_t startMs) {
    KernelLock held(kernel().lock);
    ClockState& s = state(held);
    s.manual = true;
    s.now = startMs;
    s.slept = 0;
    notifyAll();
}

void setReal() {
    KernelLock held(kernel().lock);
    state(held).manual = false;
    notifyAll();
}

bool isManual() {
    KernelLock held(kernel().lock);
    return state(held).manual;
}

void advance(int64_t milliseconds) {
    KernelLock held(kernel().lock);
    ClockState& s = state(held);
    if (s.manual && milliseconds > 0) s.now += milliseconds;
    notifyAll();
}

int64_t sleptMilliseconds() {
    KernelLock held(kernel().lock);
    return state(held).slept;
}

}  // namespace steadyclock
}  // namespace platform
