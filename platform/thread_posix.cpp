#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

#include "platform/immortal.h"
#include "platform/kernel_posix.h"

namespace platform {

namespace {

constexpr size_t kLeastStackSize = size_t{1} << 20;

// Never destroyed: threads may outlive static destruction.
Immortal<Kernel>& kernelHolder() {
    static Immortal<Kernel> k;
    return k;
}

}  // namespace

Kernel& kernel() { return kernelHolder().get(); }

int64_t realMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ThreadId currentThreadId() { return static_cast<ThreadId>(syscall(SYS_gettid)); }
unsigned long currentProcessId() { return static_cast<unsigned long>(getpid()); }

namespace {

// Marks a thread ended: its owned mutexes become abandoned and its waiters
// wake. Drops the reference the thread itself held.
void endThreadObjectLocked(ThreadObject* self) {
    self->ended = true;
    for (Mutex* m : self->owned) m->abandon();
    self->owned.clear();
    notifyAll();
    releaseThreadObjectLocked(self);
}

void remove(std::vector<ThreadObject*>& list, ThreadObject* object) {
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

// The calling thread's record sits in thread-specific data (not in a
// thread_local with a destructor, which would keep a shared library that
// holds this code from being unloaded). Its destructor ends the record of a
// thread that was not started here when that thread exits; the slot is
// deleted, and with it the destructor, by releaseThreadRecords.
void adoptedThreadEnded(void* p) {
    ThreadObject* self = static_cast<ThreadObject*>(p);
    KernelLock held(kernel().lock);
    remove(kernel().adopted, self);
    endThreadObjectLocked(self);
}

std::atomic<bool> currentKeyMade{false};
pthread_key_t currentKeyValue;

pthread_key_t currentKey() {
    if (!currentKeyMade.load(std::memory_order_acquire)) {
        KernelLock held(kernel().lock);
        if (!currentKeyMade.load(std::memory_order_relaxed)) {
            if (pthread_key_create(&currentKeyValue, adoptedThreadEnded) != 0) std::abort();
            currentKeyMade.store(true, std::memory_order_release);
        }
    }
    return currentKeyValue;
}

struct StartBlock {
    void (*entry)(void*);
    void* arg;
    ThreadObject* object;
};

void* trampoline(void* p) {
    std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(p));
    ThreadObject* self = start->object;
    {
        KernelLock held(kernel().lock);
        self->id = currentThreadId();
        notifyAll();
    }
    pthread_setspecific(currentKey(), self);
    void (*entry)(void*) = start->entry;
    void* arg = start->arg;
    start.reset();
    try {
        entry(arg);
    } catch (ThreadCancelled&) {
    }
    pthread_setspecific(currentKey(), nullptr);
    KernelLock held(kernel().lock);
    endThreadObjectLocked(self);
    return nullptr;
}

// Joins the started threads that have ended (all but the caller's), so
// their stacks go back to the system.
void joinStarted(bool onlyEnded) {
    ThreadId me = currentThreadId();
    std::vector<ThreadObject*> joining;
    {
        KernelLock held(kernel().lock);
        std::vector<ThreadObject*>& started = kernel().started;
        for (ThreadObject* t : started)
            if ((t->ended || !onlyEnded) && t->id != me) joining.push_back(t);
        for (ThreadObject* t : joining) remove(started, t);
    }
    for (ThreadObject* t : joining) pthread_join(t->native, nullptr);
    KernelLock held(kernel().lock);
    for (ThreadObject* t : joining) releaseThreadObjectLocked(t);
}

// At exit (and at a library's unload): the started threads that have ended
// are joined, so none is left behind unjoined.
struct EndedThreads {
    ~EndedThreads() { joinStarted(true); }
} endedThreads;

}  // namespace

ThreadObject* currentThreadObject() {
    pthread_key_t key = currentKey();
    if (void* value = pthread_getspecific(key)) return static_cast<ThreadObject*>(value);
    // Thread records are counted by hand (refs): a ThreadHandle is the record's
    // plain address, as the handle interface has it.
    ThreadObject* self = new ThreadObject(currentThreadId());  // NOLINT(cppcoreguidelines-owning-memory)
    {
        KernelLock held(kernel().lock);
        kernel().adopted.push_back(self);
    }
    pthread_setspecific(key, self);
    return self;
}

void releaseThreadObjectLocked(ThreadObject* object) {
    if (--object->refs == 0) delete object;  // NOLINT(cppcoreguidelines-owning-memory): the last count
}

void checkpointLocked(ThreadObject* self, KernelLock& held) {
    while (self->suspendCount > 0 && !self->cancelRequested) kernel().changed.wait(held);
    if (self->cancelRequested && self->cancelDeferred == 0) {
        // Thrown once: the unwinding code may wait again.
        self->cancelRequested = false;
        throw ThreadCancelled();
    }
}

ThreadHandle beginThread(void (*entry)(void*), void* arg, unsigned stackSize, ThreadId* id) {
    if (!entry) return nullptr;
    joinStarted(true);
    ThreadObject* object = new ThreadObject(0);  // NOLINT(cppcoreguidelines-owning-memory): counted record
    object->refs = 3;                            // the thread's, the returned handle's and the started list's
    auto start = std::make_unique<StartBlock>(StartBlock{entry, arg, object});
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    size_t size = std::max<size_t>(stackSize, kLeastStackSize);
    pthread_attr_setstacksize(&attr, size);
    KernelLock held(kernel().lock);
    int rc = pthread_create(&object->native, &attr, trampoline, start.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete object;  // NOLINT(cppcoreguidelines-owning-memory): counted record, see releaseThreadObjectLocked
        return nullptr;
    }
    static_cast<void>(start.release());  // the thread's now
    kernel().started.push_back(object);
    kernel().changed.wait(held, [object] { return object->id != 0; });
    if (id) *id = object->id;
    return object;
}

void joinStartedThreads() { joinStarted(false); }

void renewThreadsAfterFork() {
    // The parent's threads are not in the child: their records, the
    // lock and the condition they may have held or waited on are left.
    kernelHolder().renew();
    if (currentKeyMade.load()) pthread_setspecific(currentKeyValue, nullptr);
}

void releaseThreadRecords() {
    KernelLock held(kernel().lock);
    if (currentKeyMade.load()) {
        pthread_key_delete(currentKeyValue);
        currentKeyMade.store(false);
    }
    for (ThreadObject* t : kernel().adopted) delete t;  // NOLINT(cppcoreguidelines-owning-memory): adopted records
    std::vector<ThreadObject*>().swap(kernel().adopted);
    if (kernel().started.empty()) std::vector<ThreadObject*>().swap(kernel().started);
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

CancelDeferred::CancelDeferred() : self_(currentThreadObject()) {
    KernelLock held(kernel().lock);
    ++self_->cancelDeferred;
}

CancelDeferred::~CancelDeferred() {
    KernelLock held(kernel().lock);
    --self_->cancelDeferred;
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
