// Synchronisation objects, as the client library expects them of Windows.
//
// CriticalSection is a recursive lock (EnterCriticalSection); entering it is
// not a cancellation point. The other objects are waitable, as kernel
// objects are: an Event, a Semaphore, a Mutex (with an owner and recursion,
// abandoned when its owner thread ends while holding it) and a thread
// handle (signalled when the thread has ended). The waits are cancellation
// points (see thread.h).
#ifndef KOH_PLATFORM_SYNC_H
#define KOH_PLATFORM_SYNC_H

#include <mutex>

#include "platform/thread.h"

namespace platform {

class CriticalSection {
public:
    void enter() { lock_.lock(); }
    void leave() { lock_.unlock(); }

private:
    std::recursive_mutex lock_;
};

// Results of the waits (WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i,
// WAIT_TIMEOUT, WAIT_FAILED).
constexpr int kWaitObject0 = 0;
constexpr int kWaitAbandoned0 = 0x80;
constexpr int kWaitTimeout = 0x102;
constexpr int kWaitFailed = -1;
constexpr int kInfinite = -1;

class WaitObject {
public:
    WaitObject() = default;
    WaitObject(const WaitObject&) = delete;
    WaitObject& operator=(const WaitObject&) = delete;
    virtual ~WaitObject();

    // Used by the waits, under the layer's lock.
    virtual bool signalledFor(ThreadObject* waiter) const = 0;
    // Takes the object for the waiter; true when it was abandoned.
    virtual bool acquireFor(ThreadObject* waiter) = 0;
};

class Event : public WaitObject {
public:
    // manualReset: stays signalled until reset; else one waiter resets it.
    Event(bool manualReset, bool initiallySignalled);
    void set();
    void reset();
    bool signalledFor(ThreadObject*) const override;
    bool acquireFor(ThreadObject*) override;

private:
    bool manual_;
    bool signalled_;
};

class Semaphore : public WaitObject {
public:
    Semaphore(int initialCount, int maximumCount);
    // False (and nothing changed) when the count would pass the maximum.
    bool release(int count = 1);
    bool signalledFor(ThreadObject*) const override;
    bool acquireFor(ThreadObject*) override;

private:
    int count_;
    int max_;
};

class Mutex : public WaitObject {
public:
    Mutex();  // not owned
    ~Mutex() override;
    // False when the calling thread does not own it.
    bool release();
    bool signalledFor(ThreadObject* waiter) const override;
    bool acquireFor(ThreadObject* waiter) override;
    // Called by the layer when the owner ends.
    void abandon();

private:
    ThreadObject* owner_ = nullptr;
    int recursion_ = 0;
    bool abandoned_ = false;
};

// The waitable of a thread handle (null for a null handle).
WaitObject* waitableOf(ThreadHandle handle);

// WaitForSingleObject / WaitForMultipleObjects. timeoutMs: kInfinite, 0 for
// a test, or a limit in real milliseconds. waitAll false: the first
// signalled object (lowest index) is taken and its index returned. waitAll
// true: all are taken at once, and index 0 is returned. Abandoned mutexes
// give kWaitAbandoned0 + index. kWaitFailed for a null object or no objects.
int waitForSingle(WaitObject* object, int timeoutMs);
int waitForMultiple(int count, WaitObject* const* objects, bool waitAll, int timeoutMs);

}  // namespace platform

#endif
