#include "platform/fork.h"

#include <pthread.h>

#include <atomic>

#include "platform/kernel_posix.h"

namespace platform {
namespace {

std::atomic<ForkHandler> childHandler{nullptr};
std::atomic<bool> registered{false};
// Set while this thread forks a child that only execs; the child keeps it.
thread_local bool ownFork = false;

void forkChild() {
    if (ownFork) return;
    renewThreadsAfterFork();
    renewTimersAfterFork();
    renewClockAfterFork();
    renewDdeAfterFork();
    renewFaultsAfterFork();
    if (ForkHandler handler = childHandler.load()) handler();
}

}  // namespace

OwnFork::OwnFork() { ownFork = true; }
OwnFork::~OwnFork() { ownFork = false; }

void onForkChild(ForkHandler handler) {
    childHandler.store(handler);
    if (!registered.exchange(true)) pthread_atfork(nullptr, nullptr, forkChild);
}

}  // namespace platform
