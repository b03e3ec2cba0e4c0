// Threads, as the client library expects them of Windows.
//
// A thread is known by its id (the system's thread id, unique among the
// running threads of the system, reused after a thread ends) and reached
// through a handle. A handle keeps the thread's record alive until it is
// closed, also after the thread has ended; a thread's handle is signalled
// (waitable, see sync.h) once the thread has ended.
//
// Termination is cooperative: cancelThread asks a thread to end, and the
// thread unwinds (its guards release what they hold) at its next
// cancellation point. Cancellation points are the waits of sync.h, the
// sleeps of steadyclock.h, message dispatch (message.h), process starts and
// the DDE calls (dde.h), and testCancel. suspendThread works the same way:
// a suspended thread stops at its next cancellation point until it is
// resumed. Nothing here stops a thread at an arbitrary instruction.
#ifndef KOH_PLATFORM_THREAD_H
#define KOH_PLATFORM_THREAD_H

#include <memory>

namespace platform {

using ThreadId = unsigned long;

// The calling thread's id; the process id.
ThreadId currentThreadId();
unsigned long currentProcessId();

// Thrown at a cancellation point of a thread that was cancelled, and by
// exitCurrentThread. Code may let it pass through catch (...) only to
// rethrow it; the layer catches it at the thread's start.
struct ThreadCancelled {};

class ThreadObject;
using ThreadHandle = ThreadObject*;

// Starts entry(arg) on a new thread. stackSize is a hint in bytes; the
// layer never makes a stack smaller than it needs (at least 1 MiB). Returns
// a handle that the caller closes and stores the new thread's id in *id
// (when id is not null); null when the thread cannot be created (nothing is
// started then). The layer joins such a thread once it has ended (at a
// later start, or in joinStartedThreads); nobody else does.
ThreadHandle beginThread(void (*entry)(void*), void* arg, unsigned stackSize, ThreadId* id);

// For code that is about to be unloaded (a shared library's unload):
// waits until every thread started through beginThread, but the caller's,
// has ended and is gone entirely, so that none still runs code of the
// layer. Ask them to end first (cancelThread); there is no time limit.
void joinStartedThreads();
// For code that is about to be unloaded, once no other thread uses the
// layer: frees the records of the threads that were not started through
// beginThread (the layer stops watching their end) and the layer's
// thread-specific data, so nothing of it is left behind. A later call of
// the layer starts afresh.
void releaseThreadRecords();

// A new handle on the calling thread (DuplicateHandle of the pseudo-handle).
ThreadHandle duplicateCurrentThreadHandle();
// Another handle on the same thread; null for a null handle.
ThreadHandle duplicateThreadHandle(ThreadHandle handle);
// Closes a handle; false for a null handle.
bool closeThreadHandle(ThreadHandle handle);
// A handle that its holder closes.
struct CloseThreadHandle {
    void operator()(ThreadHandle handle) const { closeThreadHandle(handle); }
};
using OwnedThreadHandle = std::unique_ptr<ThreadObject, CloseThreadHandle>;
// Id of the thread of a handle (0 for a null handle).
ThreadId threadIdOf(ThreadHandle handle);
// Whether the thread of the handle has ended (a zero-time wait succeeds).
bool threadEnded(ThreadHandle handle);

// Asks the thread to end (TerminateThread's stand-in): the thread unwinds at
// its next cancellation point. False when the handle is null or the thread
// has ended.
bool cancelThread(ThreadHandle handle);
// Suspends and resumes by a count, as SuspendThread and ResumeThread; false
// for a null handle or an ended thread (suspend), or a count of 0 (resume).
bool suspendThread(ThreadHandle handle);
bool resumeThread(ThreadHandle handle);
// A cancellation point: throws ThreadCancelled when the calling thread was
// cancelled, waits here while it is suspended.
void testCancel();
// While one lives, the calling thread's cancellation points do not throw
// (pthread_setcancelstate): code that must not be left half done, such as a
// destructor, runs through; a cancel asked for meanwhile is thrown at the
// first cancellation point after the last one ends. Nests.
class CancelDeferred {
public:
    CancelDeferred();
    ~CancelDeferred();
    CancelDeferred(const CancelDeferred&) = delete;
    CancelDeferred& operator=(const CancelDeferred&) = delete;

private:
    ThreadObject* self_;
};
// Ends the calling thread by unwinding it (ExitThread).
[[noreturn]] void exitCurrentThread();
// Ends the process with the code (ExitProcess).
[[noreturn]] void exitProcess(int code);

// Thread-local storage slots (TlsAlloc and its companions).
constexpr unsigned kTlsOutOfIndexes = 0xFFFFFFFFu;
unsigned tlsAlloc();                           // kTlsOutOfIndexes on failure
bool tlsSetValue(unsigned slot, void* value);  // false for a bad slot
void* tlsGetValue(unsigned slot);              // null for a bad or empty slot
bool tlsFree(unsigned slot);

}  // namespace platform

#endif
