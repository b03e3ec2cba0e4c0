#include "helpclient/KOHMutex.h"

#include <new>

#include "platform/sync.h"

KOHMutex::KOHMutex() = default;

KOHMutex::~KOHMutex() = default;

void KOHMutex::lock(long timeout) {
    if (!lockObject_) lockObject_ = std::make_unique<KOHMutexLock>(*this, timeout);
    else lockObject_->lock(timeout);
}

void KOHMutex::unlock() {
    if (lockObject_) lockObject_->unlock();
}

KOHUnnamedMutex::KOHUnnamedMutex() : handle_(new (std::nothrow) platform::Mutex) {
    if (!handle_) throw KOHException(KOHError::kMutexNotCreated);
}

KOHUnnamedMutex::~KOHUnnamedMutex() {
    // The lock object unlocks through handle(), so it goes first.
    lockObject_.reset();
}

KOHMutexLock::KOHMutexLock(KOHMutex& resource, long timeout) : resource_(resource) { lock(timeout); }

KOHMutexLock::~KOHMutexLock() {
    if (resource_.lockCount_ == 0) return;
    try {
        unlock();
    } catch (...) {
        // A destructor cannot report it; the mutex stays with its owner.
    }
}

void KOHMutexLock::lock(long timeout) {
    ++resource_.lockCount_;
    platform::Mutex* handle = resource_.handle();
    if (!handle) return;
    int rc = platform::waitForSingle(handle, timeout < 0 ? platform::kInfinite : static_cast<int>(timeout));
    if (rc == platform::kWaitObject0) return;
    // A lock that was not taken is not counted.
    --resource_.lockCount_;
    if (rc == platform::kWaitFailed) throw KOHException(KOHError::kLockWaitFailed);
    if (rc == platform::kWaitTimeout) throw KOHException(KOHError::kLockTimedOut);
    if (rc == platform::kWaitAbandoned0) {
        // Taken all the same: give it back before reporting.
        handle->release();
    }
    throw KOHException(KOHError::kLockAbandoned);
}

void KOHMutexLock::unlock() {
    --resource_.lockCount_;
    platform::Mutex* handle = resource_.handle();
    if (handle && !handle->release()) throw KOHException(KOHError::kUnlockFailed);
}
