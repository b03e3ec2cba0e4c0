// The error codes that the library's support classes raise (throw, as a
// KOHException) when a system call fails or a call comes out of order. The
// values are fixed: the log shows them ("Error N caught", NoThrow.h). The locks and timers
// and the thread support number their codes each from 1, so one value may
// have two names.
#ifndef KOH_HELPCLIENT_KOHERROR_H
#define KOH_HELPCLIENT_KOHERROR_H

#include <string>

#include "platform/failure.h"

enum class KOHError : int {
    // Mutexes and timers (KOHMutex.h, KOHTimer.h).
    kTimerTableFull = 1,  // a further slot would give an id of 32767 or more
    kMutexNotCreated = 1,
    kMutexNotClosed = 2,
    kTimerStarted = 4,  // start of a started timer
    kLockWaitFailed = 5,
    kLockTimedOut = 6,
    kLockAbandoned = 7,  // the wait ended otherwise than by acquiring
    kUnlockFailed = 9,

    // Thread support (KOHThread.h).
    kNoThreadRecord = 1,  // no record for another thread's id
    kThreadsChangedEventMissing = 2,
    kWaitForAnyThreadFailed = 3,
    kHandleSlotNotAllocated = 4,
    kHandleNotStored = 5,
    kHandleNotClosed = 6,
    kThreadNotStarted = 7,
    kStartEventWaitFailed = 8,
    kHandleSlotNotCleared = 10,
    kTooManyThreadVariables = 11,  // a seventeenth name
    kThreadRunning = 12,           // start of a thread that runs
    kStartSemaphoreWaitFailed = 13,
    kThreadNotTerminated = 14,
    kSuspendOfCallerRefused = 15,
    kSuspendFailed = 16,
    kResumeFailed = 17,
    kWaitForThreadFailed = 19,
};

// The number the log shows.
constexpr int codeOf(KOHError error) { return static_cast<int>(error); }

// What the support classes throw: the error, with its number as the code.
class KOHException : public platform::Failure {
public:
    explicit KOHException(KOHError error)
        : Failure(codeOf(error), "Error " + std::to_string(codeOf(error))), error_(error) {}
    KOHError error() const noexcept { return error_; }

private:
    KOHError error_;
};

#endif
