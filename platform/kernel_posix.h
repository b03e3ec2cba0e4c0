// Internal to the platform layer: the one lock and condition under which
// every waitable object, thread record, timer and the manual clock change,
// and the record of a thread. Waiters re-test their condition whenever any
// of them changes (notifyAll), which keeps waits on several objects simple.
#ifndef KOH_PLATFORM_KERNEL_POSIX_H
#define KOH_PLATFORM_KERNEL_POSIX_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <pthread.h>

#include "platform/sync.h"
#include "platform/thread.h"

namespace platform {

class ThreadObject;

struct Kernel {
    std::mutex lock;
    std::condition_variable changed;
    // Threads started by beginThread and not yet joined, one reference each.
    std::vector<ThreadObject*> started;
    // Records of the running threads that were not started here.
    std::vector<ThreadObject*> adopted;
};
Kernel& kernel();
using KernelLock = std::unique_lock<std::mutex>;
inline void notifyAll() { kernel().changed.notify_all(); }

class ThreadObject : public WaitObject {
public:
    explicit ThreadObject(ThreadId threadId) : id(threadId) {}
    bool signalledFor(ThreadObject*) const override { return ended; }
    bool acquireFor(ThreadObject*) override { return false; }

    // All fields under the kernel lock.
    ThreadId id;
    pthread_t native{};  // a thread started by beginThread (joined once it has ended)
    int refs = 1;
    bool ended = false;
    bool cancelRequested = false;
    int suspendCount = 0;
    int cancelDeferred = 0;  // CancelDeferred scopes of the thread
    std::vector<Mutex*> owned;
};

// The calling thread's record (made at its first use).
ThreadObject* currentThreadObject();
// Under the kernel lock: throws ThreadCancelled for a cancelled thread, and
// waits while it is suspended.
void checkpointLocked(ThreadObject* self, KernelLock& held);
// Drops one reference (kernel lock held); deletes the record at 0.
void releaseThreadObjectLocked(ThreadObject* object);

// In the child of a fork (fork.h), each part of the layer starts afresh;
// the calling thread gets a new record at its next use.
void renewThreadsAfterFork();
void renewTimersAfterFork();
void renewClockAfterFork();
void renewDdeAfterFork();
void renewFaultsAfterFork();

// Set on the thread that forks a child which only execs (process_posix):
// the fork handlers (fork.h) are not run for it.
struct OwnFork {
    OwnFork();
    ~OwnFork();
};

// Real monotonic milliseconds and the time point of such a value.
int64_t realMilliseconds();
inline std::chrono::steady_clock::time_point realTimePoint(int64_t ms) {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
}

}  // namespace platform

#endif
