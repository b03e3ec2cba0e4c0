#include "platform/fork.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

#include "platform/kernel_posix.h"

namespace platform {
namespace {

// The handlers, replaced as a whole.
std::mutex handlersLock;
ForkHandlers handlers;
std::atomic<bool> registered{false};
// Set while this thread forks a child that only execs or waits; the child
// keeps it.
thread_local bool ownFork = false;
// The handlers of the fork under way, taken by its prepare step, so that
// parent and child run the ones whose prepare ran.
thread_local ForkHandlers current;

void run(ForkHandler handler) {
    if (handler != nullptr) handler();
}

void forkPrepare() {
    if (ownFork) return;
    {
        std::lock_guard<std::mutex> held(handlersLock);
        current = handlers;
    }
    run(current.prepare);
}

void forkParent() {
    if (ownFork) return;
    run(current.parent);
    current = ForkHandlers();
}

void forkChild() {
    if (ownFork) return;
    ForkHandler child = current.child;
    current = ForkHandlers();
    renewThreadsAfterFork();
    renewTimersAfterFork();
    renewClockAfterFork();
    renewDdeAfterFork();
    renewFaultsAfterFork();
    run(child);
}

}  // namespace

OwnFork::OwnFork() { ownFork = true; }
OwnFork::~OwnFork() { ownFork = false; }

void onFork(const ForkHandlers& next) {
    {
        std::lock_guard<std::mutex> held(handlersLock);
        handlers = next;
    }
    if (!registered.exchange(true)) pthread_atfork(forkPrepare, forkParent, forkChild);
}

}  // namespace platform
