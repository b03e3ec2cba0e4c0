/*
 * Keeps the timers of all threads in one table under the kernel lock and runs them from their
 * owner's dispatch. Setting a timer stores its first due time; a dispatch picks the caller's due
 * ids under the lock, then looks each one up again and calls it with the lock released.
 */
#include "platform/message.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/immortal.h"
#include "platform/kernel_posix.h"
#include "platform/steadyclock.h"

namespace platform {
namespace {

struct ThreadTimer {
    ThreadId owner;
    unsigned interval;
    int64_t due;
    TimerProc proc;
};

// Under the kernel lock.
struct TimerTable {
    unsigned long nextId = 1;
    std::map<unsigned long, ThreadTimer> timers;
};

Immortal<TimerTable>& tableHolder() {
    static Immortal<TimerTable> t;
    return t;
}

TimerTable& table() { return tableHolder().get(); }

}  // namespace

void renewTimersAfterFork() { tableHolder().renew(); }

unsigned long setThreadTimer(unsigned intervalMs, TimerProc proc) {
    if (!proc) return 0;
    int64_t now = steadyclock::nowMilliseconds();
    ThreadId owner = currentThreadId();
    KernelLock held(kernel().lock);
    TimerTable& t = table();
    unsigned long id = t.nextId++;
    // A counter that wraps would hand out 0, which callers read as failure, so it restarts at 1.
    if (t.nextId == 0) t.nextId = 1;
    t.timers[id] = ThreadTimer{owner, intervalMs, now + intervalMs, proc};
    notifyAll();
    return id;
}

bool killThreadTimer(unsigned long timerId) {
    KernelLock held(kernel().lock);
    return table().timers.erase(timerId) != 0;
}

int dispatchMessages(int waitMs) {
    ThreadObject* self = currentThreadObject();
    ThreadId me = currentThreadId();
    bool manual = steadyclock::isManual();
    int64_t deadline = realMilliseconds() + std::max(waitMs, 0);
    for (;;) {
        int64_t now = steadyclock::nowMilliseconds();
        std::vector<unsigned long> due;
        int64_t earliest = INT64_MAX;
        {
            KernelLock held(kernel().lock);
            checkpointLocked(self, held);
            for (auto& entry : table().timers) {
                ThreadTimer& timer = entry.second;
                if (timer.owner != me) continue;
                if (timer.due <= now) {
                    due.push_back(entry.first);
                    // Counted from now, so missed intervals collapse: interval 100, due at 1000,
                    // seen at 1350, gives one call and 1450 next. Interval 0 is due again at the
                    // next dispatch.
                    timer.due = now + timer.interval;
                } else {
                    earliest = std::min(earliest, timer.due);
                }
            }
            if (due.empty()) {
                if (manual || waitMs <= 0 || realMilliseconds() >= deadline) return 0;
                // With 50 ms to wait from 1000 and a timer due at 1030, this sleeps until 1030.
                // Any earlier wake-up only repeats the scan.
                int64_t until = std::min(deadline, earliest == INT64_MAX ? deadline : earliest);
                kernel().changed.wait_until(held, realTimePoint(until));
                continue;
            }
        }
        int fired = 0;
        for (unsigned long id : due) {
            TimerProc proc = nullptr;
            {
                KernelLock held(kernel().lock);
                auto it = table().timers.find(id);
                if (it != table().timers.end()) proc = it->second.proc;
            }
            // A timer stopped by an earlier procedure of this round is not called.
            if (proc) {
                // The kernel lock must be free here: the procedure may set or kill timers, which
                // lock the same non-recursive mutex.
                proc(id);
                ++fired;
            }
        }
        return fired;
    }
}

}  // namespace platform
