#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/kernel_posix.h"

namespace platform {

Kernel& kernel() {
    static Kernel* k = new Kernel;  // never destroyed: threads may outlive static destruction
    return *k;
}

int64_t realMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ThreadId currentThreadId() { return static_cast<ThreadId>(syscall(SYS_gettid)); }
unsigned long currentProcessId() { return static_cast<unsigned long>(getpid()); }

namespace {

// Marks a thread ended: its owned mutexes become abandoned and its waiters
// wake. Drops the reference the thread itself held.
void endThreadObject(ThreadObject* self) {
    KernelLock held(kernel().lock);
    self->ended = true;
    for (Mutex* m : self->owned) m->abandon();
    self->owned.clear();
    notifyAll();
    releaseThreadObjectLocked(self);
}

// The calling thread's record; ended at thread exit for threads that were
// not started through beginThread.
struct CurrentThread {
    ThreadObject* object = nullptr;
    ~CurrentThread() {
        // The main thread's copy goes before the static objects, which may
        // still wait: a later use makes a fresh record.
        ThreadObject* ended = object;
        object = nullptr;
        if (ended) endThreadObject(ended);
    }
};
thread_local CurrentThread current;

struct StartBlock {
    void (*entry)(void*);
    void* arg;
    ThreadObject* object;
};

void* trampoline(void* p) {
    StartBlock* start = static_cast<StartBlock*>(p);
    ThreadObject* self = start->object;
    {
        KernelLock held(kernel().lock);
        self->id = currentThreadId();
        notifyAll();
    }
    current.object = self;
    void (*entry)(void*) = start->entry;
    void* arg = start->arg;
    delete start;
    try {
        entry(arg);
    } catch (ThreadCancelled&) {
    }
    current.object = nullptr;
    endThreadObject(self);
    return nullptr;
}

}  // namespace

ThreadObject* currentThreadObject() {
    if (!current.object) current.object = new ThreadObject(currentThreadId());
    return current.object;
}

void releaseThreadObjectLocked(ThreadObject* object) {
    if (--object->refs == 0) delete object;
}

void checkpointLocked(ThreadObject* self, KernelLock& held) {
    while (self->suspendCount > 0 && !self->cancelRequested) kernel().changed.wait(held);
    if (self->cancelRequested) {
        // Thrown once: the unwinding code may wait again.
        self->cancelRequested = false;
        throw ThreadCancelled();
    }
}

ThreadHandle beginThread(void (*entry)(void*), void* arg, unsigned stackSize, ThreadId* id) {
    if (!entry) return nullptr;
    ThreadObject* object = new ThreadObject(0);
    object->refs = 2;  // the thread's and the returned handle's
    StartBlock* start = new StartBlock{entry, arg, object};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    size_t size = std::max<size_t>(stackSize, 1u << 20);
    pthread_attr_setstacksize(&attr, size);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, trampoline, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        delete object;
        return nullptr;
    }
    KernelLock held(kernel().lock);
    kernel().changed.wait(held, [object] { return object->id != 0; });
    if (id) *id = object->id;
    return object;
}

ThreadHandle duplicateCurrentThreadHandle() {
    ThreadObject* self = currentThreadObject();
    KernelLock held(kernel().lock);
    ++self->refs;
    return self;
}

ThreadHandle duplicateThreadHandle(ThreadHandle handle) {
    if (!handle) return nullptr;
    KernelLock held(kernel().lock);
    ++handle->refs;
    return handle;
}

bool closeThreadHandle(ThreadHandle handle) {
    if (!handle) return false;
    KernelLock held(kernel().lock);
    releaseThreadObjectLocked(handle);
    return true;
}

ThreadId threadIdOf(ThreadHandle handle) {
    if (!handle) return 0;
    KernelLock held(kernel().lock);
    return handle->id;
}

bool threadEnded(ThreadHandle handle) {
    if (!handle) return true;
    KernelLock held(kernel().lock);
    return handle->ended;
}

bool cancelThread(ThreadHandle handle) {
    if (!handle) return false;
    KernelLock held(kernel().lock);
    if (handle->ended) return false;
    handle->cancelRequested = true;
    notifyAll();
    return true;
}

bool suspendThread(ThreadHandle handle) {
    if (!handle) return false;
    KernelLock held(kernel().lock);
    if (handle->ended) return false;
    ++handle->suspendCount;
    return true;
}

bool resumeThread(ThreadHandle handle) {
    if (!handle) return false;
    KernelLock held(kernel().lock);
    if (handle->suspendCount == 0) return false;
    --handle->suspendCount;
    notifyAll();
    return true;
}

void testCancel() {
    ThreadObject* self = currentThreadObject();
    KernelLock held(kernel().lock);
    checkpointLocked(self, held);
}

void exitCurrentThread() { throw ThreadCancelled(); }

void exitProcess(int code) { std::exit(code); }

unsigned tlsAlloc() {
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0) return kTlsOutOfIndexes;
    return static_cast<unsigned>(key);
}

bool tlsSetValue(unsigned slot, void* value) {
    if (slot == kTlsOutOfIndexes) return false;
    return pthread_setspecific(static_cast<pthread_key_t>(slot), value) == 0;
}

void* tlsGetValue(unsigned slot) {
    if (slot == kTlsOutOfIndexes) return nullptr;
    return pthread_getspecific(static_cast<pthread_key_t>(slot));
}

bool tlsFree(unsigned slot) {
    if (slot == kTlsOutOfIndexes) return false;
    return pthread_key_delete(static_cast<pthread_key_t>(slot)) == 0;
}

}  // namespace platform
