// Mutex resources and their guard. Failures raise a KOHException: the mutex
// cannot be created, a wait failed, the time-out passed, the wait ended
// otherwise (an abandoned mutex), the mutex cannot be released.
#ifndef KOH_HELPCLIENT_KOHMUTEX_H
#define KOH_HELPCLIENT_KOHMUTEX_H

#include <atomic>
#include <memory>

#include "helpclient/KOHError.h"

namespace platform {
class Mutex;
}

constexpr long KOH_INFINITE = -1;

class KOHMutexLock;

// Abstract resource: lock and unlock go through its lock object, made at
// the first lock.
class KOHMutex {
public:
    KOHMutex();
    virtual ~KOHMutex();
    KOHMutex(const KOHMutex&) = delete;
    KOHMutex& operator=(const KOHMutex&) = delete;
    virtual void lock(long timeout = KOH_INFINITE);
    virtual void unlock();
    virtual platform::Mutex* handle() = 0;

    int lockCount() const { return lockCount_; }

protected:
    friend class KOHMutexLock;
    std::unique_ptr<KOHMutexLock> lockObject_;
    std::atomic<int> lockCount_{0};  // locks taken and not yet released
};

// An unnamed mutex, created not owned.
class KOHUnnamedMutex : public KOHMutex {
public:
    KOHUnnamedMutex();
    ~KOHUnnamedMutex() override;
    platform::Mutex* handle() override { return handle_.get(); }

private:
    std::unique_ptr<platform::Mutex> handle_;
};

// Locks the resource at construction; unlocks at destruction while the
// resource's lock count is not 0.
class KOHMutexLock {
public:
    explicit KOHMutexLock(KOHMutex& resource, long timeout = KOH_INFINITE);
    virtual ~KOHMutexLock();
    virtual void lock(long timeout);
    virtual void unlock();
    KOHMutexLock(const KOHMutexLock&) = delete;
    KOHMutexLock& operator=(const KOHMutexLock&) = delete;

private:
    KOHMutex& resource_;
};

#endif
