#include "helpclient/KOHThread.h"

#include <new>
#include <string>
#include <vector>

#include "helpclient/KOHGlobalLock.h"
#include "helpclient/KOHMutex.h"
#include "platform/steadyclock.h"
#include "platform/sync.h"

KOHThreadSupport* threadSupport = nullptr;

namespace {

// The one-entry lookup cache, guarded by the library lock.
struct LookupCache {
    unsigned long id = 0;
    KOHStartedThread* record = nullptr;
    unsigned long hits = 0;
    unsigned long misses = 0;
    unsigned long resets = 0;
};

// The process-wide state of the thread support: made when the library
// loads, freed when it unloads (KOHThreadSupport).
struct ThreadTables {
    // The array of records, guarded by its mutex (with the records' fields
    // and variables, and the record numbers).
    KOHUnnamedMutex startedThreadsResource;
    KOHStartedThread** startedThreads = nullptr;
    unsigned long startedThreadsSize = 0;
    unsigned long nextRecordNumber = 1;
    LookupCache cache;
    platform::Event startEvent{false, false};
    platform::Semaphore startSemaphore{1, 1};
    std::atomic<platform::Event*> threadsChanged{nullptr};  // made at its first use
    // The thread-local slot of each thread's real handle.
    unsigned handleSlot = platform::tlsAlloc();
};
ThreadTables* tables = nullptr;

ThreadTables& threadTables() {
    if (!tables) tables = new ThreadTables;  // first at load, on the loading thread
    return *tables;
}

KOHUnnamedMutex& startedThreadsResource() { return threadTables().startedThreadsResource; }
LookupCache& lookupCache() { return threadTables().cache; }
platform::Event& startEvent() { return threadTables().startEvent; }
platform::Semaphore& startSemaphore() { return threadTables().startSemaphore; }

platform::Event& threadsChangedEvent() {
    std::atomic<platform::Event*>& changed = threadTables().threadsChanged;
    KOHGlobalLock lock;
    if (!changed.load()) changed.store(new (std::nothrow) platform::Event(true, false));
    if (!changed.load()) throw KOHError::kThreadsChangedEventMissing;
    return *changed.load();
}

unsigned handleSlot() {
    unsigned slot = threadTables().handleSlot;
    if (slot == platform::kTlsOutOfIndexes) throw KOHError::kHandleSlotNotAllocated;
    return slot;
}

// The calling thread's real handle, duplicated at its first use.
platform::ThreadHandle currentRealHandle() {
    unsigned slot = handleSlot();
    void* value = platform::tlsGetValue(slot);
    if (value) return static_cast<platform::ThreadHandle>(value);
    platform::ThreadHandle handle = platform::duplicateCurrentThreadHandle();
    if (!platform::tlsSetValue(slot, handle)) {
        platform::closeThreadHandle(handle);
        throw KOHError::kHandleNotStored;
    }
    return handle;
}

void resetCache() {
    KOHGlobalLock lock;
    LookupCache& cache = lookupCache();
    cache.id = 0;
    cache.record = nullptr;
    ++cache.resets;
}

RString number(unsigned long value) { return RString(std::to_string(value).c_str()); }
RString address(const void* p) { return number(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p))); }

}  // namespace

KOHThreadFunction::~KOHThreadFunction() = default;

RString KOHHandle::text() const { return RString("KOHHandle(") + ",handle=" + number(value_) + ")"; }

// ---- records ----------------------------------------------------------------

KOHStartedThread::KOHStartedThread(unsigned long threadId)
    : id(threadId), started(threadId != 0), queueSize(30), stkSize(0x8000) {
    KOHMutexLock guard(startedThreadsResource());
    fCount = threadTables().nextRecordNumber++;
}

void KOHStartedThread::release() {
    if (--refs == 0) delete this;
}

KOHStartedThread* KOHStartedThread::lookup(unsigned long threadId) {
    ThreadTables& t = threadTables();
    LookupCache& cache = t.cache;
    {
        KOHGlobalLock lock;
        if (cache.record && cache.id == threadId) {
            ++cache.hits;
            cache.record->addRef();
            return cache.record;
        }
        ++cache.misses;
    }
    KOHMutexLock guard(startedThreadsResource());
    for (unsigned long i = 0; i < t.startedThreadsSize; ++i) {
        KOHStartedThread* r = t.startedThreads[i];
        if (r && r->id == threadId) {
            KOHGlobalLock lock;
            cache.id = threadId;
            cache.record = r;
            r->addRef();
            return r;
        }
    }
    if (threadId != platform::currentThreadId()) throw KOHError::kNoThreadRecord;
    KOHStartedThread* r = new KOHStartedThread(threadId);
    r->handle = currentRealHandle();
    add(r);
    KOHGlobalLock lock;
    cache.id = threadId;
    cache.record = r;
    r->addRef();
    return r;
}

void KOHStartedThread::add(KOHStartedThread* record) {
    ThreadTables& t = threadTables();
    KOHMutexLock guard(t.startedThreadsResource);
    if (record->inArray) return;
    unsigned long at = t.startedThreadsSize;
    for (unsigned long i = 0; i < t.startedThreadsSize; ++i) {
        if (!t.startedThreads[i]) {
            at = i;
            break;
        }
    }
    if (at == t.startedThreadsSize) {
        unsigned long size = 2 * t.startedThreadsSize + 1;
        KOHStartedThread** grown = new KOHStartedThread*[size]();
        for (unsigned long i = 0; i < t.startedThreadsSize; ++i) grown[i] = t.startedThreads[i];
        delete[] t.startedThreads;
        t.startedThreads = grown;
        t.startedThreadsSize = size;
    }
    t.startedThreads[at] = record;
    record->inArray = 1;
    record->slot = at;
    record->started = 1;
    record->addRef();
    if (platform::Event* changed = t.threadsChanged.load()) changed->set();
}

void KOHStartedThread::remove(KOHStartedThread* record) {
    ThreadTables& t = threadTables();
    KOHMutexLock guard(t.startedThreadsResource);
    if (!record->inArray) return;
    t.startedThreads[record->slot] = nullptr;
    record->inArray = 0;
    record->slot = 0;
    resetCache();
    record->release();
}

void KOHStartedThread::end(bool ownThread) {
    addRef();  // kept while it leaves the array
    {
        KOHMutexLock guard(startedThreadsResource());
        resetCache();
        started = 0;
        startedHere = 0;
        fnObj = nullptr;
        if (ownThread && !platform::tlsSetValue(handleSlot(), nullptr)) throw KOHError::kHandleSlotNotCleared;
        if (handle) {
            if (!platform::closeThreadHandle(handle)) throw KOHError::kHandleNotClosed;
            handle = nullptr;
        }
        remove(this);
    }
    release();
}

void KOHStartedThread::body(void* p) {
    KOHStartedThread* self = static_cast<KOHStartedThread*>(p);
    unsigned long me = platform::currentThreadId();
    // A record left behind by an ended thread whose id the system reused.
    KOHStartedThread* stale = nullptr;
    {
        ThreadTables& t = threadTables();
        KOHMutexLock guard(t.startedThreadsResource);
        for (unsigned long i = 0; i < t.startedThreadsSize; ++i) {
            KOHStartedThread* r = t.startedThreads[i];
            if (r && r != self && r->id == me) stale = r;
        }
        if (stale) remove(stale);
        self->id = me;
        self->handle = currentRealHandle();
    }
    self->gxStartedHere = self->autoInitGX;
    KOHThreadFunction* function = self->fnObj;
    startEvent().set();
    try {
        if (function) function->run();
    } catch (platform::ThreadCancelled&) {
        self->end(true);
        self->release();
        throw;
    }
    self->end(true);
    self->release();
}

RString KOHStartedThread::detailText() const {
    return RString("KOHStartedThread(") + ",id=" + KOHHandle(id).text() + ",inArray=" + RString(inArray) +
           ",started=" + RString(started) + ",startedHere=" + RString(startedHere) + ",gxStartedHere=" +
           RString(gxStartedHere) + ",autoInitGX=" + RString(autoInitGX) + ",slot=" + number(slot) +
           ",queueSize=" + RString(queueSize) + ",stkSize=" + number(stkSize) + ",fCount=" + number(fCount) +
           ",priorityLevel=" + RString(priorityLevel) + ",fnObj=" + address(fnObj) + ")";
}

RString KOHStartedThread::arrayText() {
    ThreadTables& t = threadTables();
    KOHMutexLock guard(t.startedThreadsResource);
    RString text;
    {
        KOHGlobalLock lock;
        text = RString("KOHStartedThread::(cacheHits=") + number(t.cache.hits) + ",cacheMisses=" + number(t.cache.misses);
    }
    text += RString(",arraySize=") + number(t.startedThreadsSize) + ",threads=" + address(t.startedThreads) + "->[";
    for (unsigned long i = 0; i < t.startedThreadsSize; ++i) {
        if (i) text += ",";
        text += t.startedThreads[i] ? t.startedThreads[i]->detailText() : RString("0");
    }
    return text + "])";
}

// ---- handle objects ---------------------------------------------------------

KOHThread::KOHThread() : record_(new KOHStartedThread(0)) { record_->addRef(); }

KOHThread::KOHThread(unsigned long threadId, platform::ThreadHandle handle) {
    if (!handle) {
        record_ = KOHStartedThread::lookup(threadId);
        return;
    }
    record_ = new KOHStartedThread(threadId);
    record_->addRef();
    record_->handle = platform::duplicateThreadHandle(handle);
    KOHStartedThread::add(record_);
}

KOHThread::~KOHThread() {
    if (record_) record_->release();
}

KOHStartedThread* KOHThread::threadRecord() { return record_; }

void KOHThread::start(KOHThreadFunction* function, int data) {
    KOHStartedThread* r = threadRecord();
    if (isStarted()) throw KOHError::kThreadRunning;
    KOHStartedThread::add(r);
    {
        KOHMutexLock guard(startedThreadsResource());
        r->startedHere = 1;
        r->fnObj = function;
        r->autoInitGX = data;
    }
    if (platform::waitForSingle(&startSemaphore(), platform::kInfinite) != platform::kWaitObject0)
        throw KOHError::kStartSemaphoreWaitFailed;
    r->addRef();  // the new thread's
    platform::ThreadHandle started = platform::beginThread(KOHStartedThread::body, r, r->stkSize, nullptr);
    if (!started) {
        r->end(false);
        r->release();
        startSemaphore().release();
        throw KOHError::kThreadNotStarted;
    }
    platform::closeThreadHandle(started);
    if (platform::waitForSingle(&startEvent(), platform::kInfinite) != platform::kWaitObject0) {
        startSemaphore().release();
        throw KOHError::kStartEventWaitFailed;
    }
    startSemaphore().release();
}

void KOHThread::stop() {
    KOHStartedThread* r = threadRecord();
    platform::ThreadHandle h;
    {
        // The thread may be ending at the same time and close its handle.
        KOHMutexLock guard(startedThreadsResource());
        h = platform::duplicateThreadHandle(r->handle);
    }
    bool cancelled = platform::cancelThread(h);
    platform::closeThreadHandle(h);
    if (!cancelled) throw KOHError::kThreadNotTerminated;
    r->end(false);
}

void KOHThread::suspend() {
    if (!platform::suspendThread(handle())) throw KOHError::kSuspendFailed;
}

void KOHThread::resume() {
    if (!platform::resumeThread(handle())) throw KOHError::kResumeFailed;
}

unsigned long KOHThread::id() {
    KOHStartedThread* r = threadRecord();
    KOHMutexLock guard(startedThreadsResource());
    if (r->id == 0 && r->handle && r->handle == platform::tlsGetValue(handleSlot())) r->id = platform::currentThreadId();
    return r->id;
}

platform::ThreadHandle KOHThread::handle() {
    KOHStartedThread* r = threadRecord();
    KOHMutexLock guard(startedThreadsResource());
    if (!r->handle && r->id != 0 && r->id == platform::currentThreadId()) r->handle = currentRealHandle();
    return r->handle;
}

int KOHThread::isStarted() {
    KOHStartedThread* r = threadRecord();
    KOHMutexLock guard(startedThreadsResource());
    if (r->startedHere) return 1;
    if (!r->started) return 0;
    unsigned long me = platform::currentThreadId();
    bool alive = (threadSupport && r->id == threadSupport->mainThreadId) || r->id == me ||
                 (r->handle && !platform::threadEnded(r->handle));
    r->started = alive;
    return alive;
}

RString KOHThread::shortText() { return RString("KOHThread(") + number(id()) + ")"; }

RString KOHThread::detailText() {
    KOHStartedThread* r = threadRecord();
    return RString("KOHThread(") + ",thread=" + address(r) + "->" + r->detailText() + ")";
}

int KOHThread::autoInitGX() { return threadRecord()->autoInitGX; }
void KOHThread::setAutoInitGX(int value) { threadRecord()->autoInitGX = value; }
unsigned long KOHThread::stackSize() { return threadRecord()->stkSize; }
void KOHThread::setStackSize(unsigned long bytes) { threadRecord()->stkSize = bytes; }
int KOHThread::queueSize() { return threadRecord()->queueSize; }
void KOHThread::setQueueSize(int size) { threadRecord()->queueSize = size; }

RString KOHThread::threadVariable(const char* name) {
    KOHStartedThread* r = threadRecord();
    KOHMutexLock guard(startedThreadsResource());
    for (int i = 0; i < r->variableCount; ++i)
        if (r->variables[i].name == (name ? name : "")) return r->variables[i].value;
    return RString();
}

void KOHThread::setThreadVariable(const char* name, const char* value) {
    KOHStartedThread* r = threadRecord();
    KOHMutexLock guard(startedThreadsResource());
    for (int i = 0; i < r->variableCount; ++i) {
        if (r->variables[i].name == (name ? name : "")) {
            r->variables[i].value = value;
            return;
        }
    }
    if (r->variableCount >= 16) throw KOHError::kTooManyThreadVariables;
    r->variables[r->variableCount].name = name;
    r->variables[r->variableCount].value = value;
    ++r->variableCount;
}

// ---- the calling thread -----------------------------------------------------

namespace {

// The calling thread's record, kept by the array while the thread runs.
KOHStartedThread* callingRecord() {
    KOHStartedThread* r = KOHStartedThread::lookup(platform::currentThreadId());
    r->release();
    return r;
}

}  // namespace

KOHThisThread::KOHThisThread() : KOHThread(ThisThreadTag()) { callingRecord(); }
KOHThisThread::~KOHThisThread() = default;

KOHStartedThread* KOHThisThread::threadRecord() { return callingRecord(); }
void KOHThisThread::stop() { exit(0); }

void KOHThisThread::suspend() {
    if (slot16()) throw KOHError::kSuspendOfCallerRefused;
    if (!platform::suspendThread(handle())) throw KOHError::kSuspendFailed;
}

void KOHThisThread::resume() {
    if (!platform::resumeThread(handle())) throw KOHError::kResumeFailed;
}

unsigned long KOHThisThread::id() { return platform::currentThreadId(); }
platform::ThreadHandle KOHThisThread::handle() { return currentRealHandle(); }
int KOHThisThread::isStarted() { return 1; }
RString KOHThisThread::shortText() { return KOHThread::shortText(); }
RString KOHThisThread::detailText() { return KOHThread::detailText(); }
int KOHThisThread::autoInitGX() { return KOHThread::autoInitGX(); }
void KOHThisThread::setAutoInitGX(int value) { KOHThread::setAutoInitGX(value); }
unsigned long KOHThisThread::stackSize() { return KOHThread::stackSize(); }
void KOHThisThread::setStackSize(unsigned long bytes) { KOHThread::setStackSize(bytes); }
int KOHThisThread::queueSize() { return KOHThread::queueSize(); }
void KOHThisThread::setQueueSize(int size) { KOHThread::setQueueSize(size); }

void KOHThisThread::sleep(long milliseconds) { platform::steadyclock::sleepFor(milliseconds); }

void KOHThisThread::waitForThread(KOHThread& other) {
    if (other.id() == 0) return;
    platform::ThreadHandle h;
    {
        KOHMutexLock guard(startedThreadsResource());
        h = platform::duplicateThreadHandle(other.threadRecord()->handle);
    }
    if (!h) return;
    int rc = platform::waitForSingle(platform::waitableOf(h), platform::kInfinite);
    platform::closeThreadHandle(h);
    if (rc == platform::kWaitFailed) throw KOHError::kWaitForThreadFailed;
}

namespace {

// Handles (duplicated; the caller closes them) and ids of the started
// threads other than the caller.
void collectOthers(std::vector<platform::ThreadHandle>& handles, std::vector<unsigned long>& ids) {
    unsigned long me = platform::currentThreadId();
    ThreadTables& t = threadTables();
    KOHMutexLock guard(t.startedThreadsResource);
    for (unsigned long i = 0; i < t.startedThreadsSize; ++i) {
        KOHStartedThread* r = t.startedThreads[i];
        if (r && r->id != me && r->handle) {
            handles.push_back(platform::duplicateThreadHandle(r->handle));
            ids.push_back(r->id);
        }
    }
}

void closeAll(std::vector<platform::ThreadHandle>& handles) {
    for (platform::ThreadHandle h : handles) platform::closeThreadHandle(h);
}

}  // namespace

unsigned long KOHThisThread::waitForAnyThread() {
    platform::Event& changed = threadsChangedEvent();
    for (;;) {
        changed.reset();
        std::vector<platform::ThreadHandle> handles;
        std::vector<unsigned long> ids;
        collectOthers(handles, ids);
        std::vector<platform::WaitObject*> objects;
        for (platform::ThreadHandle h : handles) objects.push_back(platform::waitableOf(h));
        objects.push_back(&changed);
        int rc = platform::waitForMultiple(static_cast<int>(objects.size()), objects.data(), false, platform::kInfinite);
        closeAll(handles);
        if (rc == platform::kWaitFailed) throw KOHError::kWaitForAnyThreadFailed;
        size_t index = static_cast<size_t>(rc - platform::kWaitObject0);
        if (index < ids.size()) return ids[index];
    }
}

void KOHThisThread::waitForThreads(KOHThread** threads, int count, Bool all) {
    std::vector<platform::ThreadHandle> handles;
    for (int i = 0; i < count; ++i) {
        platform::ThreadHandle h = threads[i] ? threads[i]->handle() : nullptr;
        if (h) handles.push_back(platform::duplicateThreadHandle(h));
    }
    if (handles.empty()) return;
    std::vector<platform::WaitObject*> objects;
    for (platform::ThreadHandle h : handles) objects.push_back(platform::waitableOf(h));
    int rc = platform::waitForMultiple(static_cast<int>(objects.size()), objects.data(), all != 0, platform::kInfinite);
    closeAll(handles);
    if (rc == platform::kWaitFailed) throw KOHError::kWaitForThreadFailed;
}

void KOHThisThread::exit(int code) {
    KOHStartedThread* r = KOHStartedThread::lookup(platform::currentThreadId());
    r->end(true);
    r->release();
    if (threadSupport && platform::currentThreadId() == threadSupport->mainThreadId) platform::exitProcess(code);
    platform::exitCurrentThread();
}

// ---- process-wide state -----------------------------------------------------

KOHThreadSupport::KOHThreadSupport()
    : mainThreadId(platform::currentThreadId()), loadingStackSize(0x8000), thisThread(nullptr) {
    threadSupport = this;
    threadTables();
    thisThread = new KOHThisThread;
}

KOHThreadSupport::~KOHThreadSupport() {
    // At unload, once the workers have ended: the records still in the
    // array (the threads that looked themselves up) and the tables go, so a
    // later load starts afresh.
    delete thisThread;
    thisThread = nullptr;
    threadSupport = nullptr;
    if (!tables) return;
    for (unsigned long i = 0; i < tables->startedThreadsSize; ++i) {
        KOHStartedThread* r = tables->startedThreads[i];
        if (!r) continue;
        platform::closeThreadHandle(r->handle);
        delete r;
    }
    delete[] tables->startedThreads;
    delete tables->threadsChanged.load();
    if (tables->handleSlot != platform::kTlsOutOfIndexes) platform::tlsFree(tables->handleSlot);
    delete tables;
    tables = nullptr;
}

void waitForStartedThreads(int limitMs, bool cancel) {
    std::vector<platform::ThreadHandle> handles;
    {
        unsigned long me = platform::currentThreadId();
        ThreadTables& t = threadTables();
        KOHMutexLock guard(t.startedThreadsResource);
        for (unsigned long i = 0; i < t.startedThreadsSize; ++i) {
            KOHStartedThread* r = t.startedThreads[i];
            if (r && r->startedHere && r->id != me && r->handle)
                handles.push_back(platform::duplicateThreadHandle(r->handle));
        }
    }
    if (cancel)
        for (platform::ThreadHandle h : handles) platform::cancelThread(h);
    if (!handles.empty()) {
        std::vector<platform::WaitObject*> objects;
        for (platform::ThreadHandle h : handles) objects.push_back(platform::waitableOf(h));
        platform::waitForMultiple(static_cast<int>(objects.size()), objects.data(), true, limitMs);
    }
    closeAll(handles);
}
