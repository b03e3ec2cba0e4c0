// Forks that the host of a library makes (fork, with threads of its own and
// of the library running): the child has only the thread that forked, so
// every other thread's records, waits and locks are stale there.
//
// onFork registers, once per load of the code, handlers run around each
// such fork (pthread_atfork): prepare in the forking thread just before the
// fork, parent in the parent after it, child in the child after this layer
// has started afresh: thread records, waits, timers, the clock (KOH_CLOCK is
// read again), DDE instances and the fault seam are new, the old ones
// abandoned (never destroyed or waited for). A prepare handler takes what a
// child must find free (a lock held around calls into the C library, whose
// own locks a child cannot take back); parent and child let it go. The
// layer's own forks, of children that exec or only wait (Process::start),
// run no handler.
#ifndef KOH_PLATFORM_FORK_H
#define KOH_PLATFORM_FORK_H

namespace platform {

using ForkHandler = void (*)();

struct ForkHandlers {
    ForkHandler prepare = nullptr;
    ForkHandler parent = nullptr;
    ForkHandler child = nullptr;
};

// The handlers of the host's forks; a second call replaces them.
void onFork(const ForkHandlers& handlers);

}  // namespace platform

#endif
