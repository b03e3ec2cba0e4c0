// Forks that the host of a library makes (fork, with threads of its own and
// of the library running): the child has only the thread that forked, so
// every other thread's records, waits and locks are stale there.
//
// onForkChild registers, once per load of the code, a handler run in the
// child of each such fork (pthread_atfork), after this layer has started
// afresh: thread records, waits, timers, the clock (KOH_CLOCK is read
// again), DDE instances and the fault seam are new, the old ones abandoned
// (never destroyed or waited for). The layer's own forks, of children that
// only exec (Process::start), run no handler.
#ifndef KOH_PLATFORM_FORK_H
#define KOH_PLATFORM_FORK_H

namespace platform {

using ForkHandler = void (*)();

// The handler of the children; a second call replaces it.
void onForkChild(ForkHandler handler);

}  // namespace platform

#endif
