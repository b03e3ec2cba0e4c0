/*
 * Implements the waitable objects and the one wait loop that serves them. Their state is guarded
 * by the kernel lock: a wait asks signalledFor, and takes the object with acquireFor before
 * letting go of the lock, so no other thread can come between. Changes that may satisfy a wait
 * call notifyAll, and the woken waits test their objects again. A mutex is also listed with its
 * owner's record, through which it is abandoned when that thread ends.
 */
#include <algorithm>

#include "platform/kernel_posix.h"

namespace platform {

WaitObject::~WaitObject() = default;

Event::Event(bool manualReset, bool initiallySignalled) : manual_(manualReset), signalled_(initiallySignalled) {}

void Event::set() {
    KernelLock held(kernel().lock);
    signalled_ = true;
    notifyAll();
}

void Event::reset() {
    KernelLock held(kernel().lock);
    signalled_ = false;
}

bool Event::signalledFor(ThreadObject*) const { return signalled_; }

bool Event::acquireFor(ThreadObject*) {
    // An automatic event is used up by the wait that takes it; a manual one stays signalled for
    // the others.
    if (!manual_) signalled_ = false;
    return false;
}

Semaphore::Semaphore(int initialCount, int maximumCount) : count_(initialCount), max_(maximumCount) {}

bool Semaphore::release(int count) {
    KernelLock held(kernel().lock);
    // All or nothing: with a count of 3 and a maximum of 5, releasing 3 fails and leaves 3.
    if (count <= 0 || count_ + count > max_) return false;
    count_ += count;
    notifyAll();
    return true;
}

bool Semaphore::signalledFor(ThreadObject*) const { return count_ > 0; }

bool Semaphore::acquireFor(ThreadObject*) {
    --count_;
    return false;
}

Mutex::Mutex() = default;

Mutex::~Mutex() {
    KernelLock held(kernel().lock);
    if (owner_) {
        // Otherwise the owner's record would keep a pointer to a destroyed mutex and call abandon
        // on it when the thread ends.
        auto& list = owner_->owned;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

bool Mutex::release() {
    ThreadObject* self = currentThreadObject();
    KernelLock held(kernel().lock);
    if (owner_ != self) return false;
    // Two acquisitions need two releases; only the last one frees the mutex and wakes the waiters.
    if (--recursion_ == 0) {
        owner_ = nullptr;
        auto& list = self->owned;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        notifyAll();
    }
    return true;
}

bool Mutex::signalledFor(ThreadObject* waiter) const { return owner_ == nullptr || owner_ == waiter; }

bool Mutex::acquireFor(ThreadObject* waiter) {
    if (owner_ == waiter) {
        ++recursion_;
        return false;
    }
    owner_ = waiter;
    recursion_ = 1;
    waiter->owned.push_back(this);
    // The abandonment is reported once, to the next owner, and then forgotten.
    bool wasAbandoned = abandoned_;
    abandoned_ = false;
    return wasAbandoned;
}

// The caller holds the kernel lock and is walking the owner's list, so the mutex does not remove
// itself there; the caller clears the list afterwards.
void Mutex::abandon() {
    owner_ = nullptr;
    recursion_ = 0;
    abandoned_ = true;
}

WaitObject* waitableOf(ThreadHandle handle) { return handle; }

int waitForSingle(WaitObject* object, int timeoutMs) { return waitForMultiple(1, &object, false, timeoutMs); }

int waitForMultiple(int count, WaitObject* const* objects, bool waitAll, int timeoutMs) {
    if (count <= 0 || !objects) return kWaitFailed;
    for (int i = 0; i < count; ++i)
        if (!objects[i]) return kWaitFailed;
    ThreadObject* self = currentThreadObject();
    KernelLock held(kernel().lock);
    int64_t deadline = timeoutMs > 0 ? realMilliseconds() + timeoutMs : 0;
    for (;;) {
        // Comes before the test, so a cancelled thread unwinds without having taken an object.
        checkpointLocked(self, held);
        if (!waitAll) {
            for (int i = 0; i < count; ++i) {
                if (objects[i]->signalledFor(self))
                    return (objects[i]->acquireFor(self) ? kWaitAbandoned0 : kWaitObject0) + i;
            }
        } else {
            bool all = true;
            // All are tested before the first is taken, so a wait that must go on holds none of
            // them.
            for (int i = 0; i < count && all; ++i) all = objects[i]->signalledFor(self);
            if (all) {
                int result = kWaitObject0;
                for (int i = 0; i < count; ++i)
                    if (objects[i]->acquireFor(self) && result == kWaitObject0) result = kWaitAbandoned0 + i;
                return result;
            }
        }
        if (timeoutMs == 0) return kWaitTimeout;
        if (timeoutMs == kInfinite || timeoutMs < 0) {
            kernel().changed.wait(held);
        } else {
            // Checked after the objects, so one that is signalled by the time the limit passes is
            // still taken.
            if (realMilliseconds() >= deadline) return kWaitTimeout;
            kernel().changed.wait_until(held, realTimePoint(deadline));
        }
    }
}

}  // namespace platform
