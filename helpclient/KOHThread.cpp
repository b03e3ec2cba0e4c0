/*
 * Keeps a record for each thread it knows in one shared array and builds starting, stopping,
 * suspending and waiting on those records. A start puts the record in the array, passes the new
 * thread a counted reference and waits until that thread has entered its id and handle; the body
 * ends the record when its function returns or is cancelled. The calling thread finds its record
 * by system id, through a one-entry cache and then the array, and gets a record made if it has
 * none. One mutex guards the array and the library lock guards the cache; code here that holds
 * both took the mutex first, and new code must keep that order.
 */
#include "helpclient/KOHThread.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "helpclient/KOHGlobalLock.h"
#include "helpclient/KOHMutex.h"
#include "helpclient/NoThrow.h"
#include "platform/steadyclock.h"
#include "platform/sync.h"

namespace {

using Ref = KOHStartedThread::Ref;

// The one-entry lookup cache, guarded by the library lock.
struct LookupCache {
    // Means something only while record is set; an empty cache is recognised by its null record,
    // not by id 0.
    unsigned long id = 0;
    Ref record;
    unsigned long hits = 0;
    unsigned long misses = 0;
    unsigned long resets = 0;
};

RString number(unsigned long value) { return RString(std::to_string(value).c_str()); }
RString flag(bool value) { return value ? "1" : "0"; }
// Pointers appear in decimal in the texts, and a null pointer as 0.
RString address(const void* p) { return number(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p))); }

}  // namespace

// The array of records, guarded by its mutex (with the records' fields and
// variables, and the record numbers); the lookup cache; the start event and
// semaphore; the threads-changed event; the thread-local slot of each
// thread's real handle.
struct KOHThreadSupport::Tables {
    Tables();
    ~Tables();
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

    Ref lookup(unsigned long threadId);
    void add(const Ref& record);
    void remove(KOHStartedThread& record);
    Ref newRecord(unsigned long threadId);
    void resetCache();
    unsigned handleSlot() const;
    platform::ThreadHandle currentRealHandle();
    platform::Event& threadsChangedEvent();

    // Must allow the same thread to take it again: lookup holds it while calling newRecord and
    // add, and end while calling remove, and all of these lock it.
    KOHUnnamedMutex startedThreadsResource;
    // While a record is in the array, its slot field is its index here. Entries are reused and the
    // array does not shrink.
    std::vector<Ref> startedThreads;  // free entries null
    unsigned long nextRecordNumber = 1;
    LookupCache cache;
    // All starts share this event, so the semaphore below lets one starter through at a time. The
    // signal a starter waits for is then that of its own thread.
    platform::Event startEvent{false, false};
    platform::Semaphore startSemaphore{1, 1};
    // Made at its first use, under the library lock.
    std::unique_ptr<platform::Event> threadsChangedOwner;
    // A copy of the owner's pointer that add and body can read without the library lock. It stays
    // null until the first wait for any thread, and then there is nobody to wake.
    std::atomic<platform::Event*> threadsChanged{nullptr};
    // Set before the constructor's body runs, which needs it for the loading thread's handle. A
    // failed allocation is kept as it is and reported by handleSlot() at the first use.
    unsigned handleSlot_ = platform::tlsAlloc();
};

namespace {

// Usable only once KOHThreadSupport holds its finished Tables; the constructor of Tables therefore
// calls its own lookup directly.
KOHThreadSupport::Tables& tables() { return *libraryThreadSupport().tables; }

}  // namespace

KOHThreadSupport::Tables::Tables() {
    // The loading thread.
    lookup(platform::currentThreadId());
}

KOHThreadSupport::Tables::~Tables() {
    // The records go with the array and the cache.
    if (handleSlot_ != platform::kTlsOutOfIndexes) platform::tlsFree(handleSlot_);
}

Ref KOHThreadSupport::Tables::newRecord(unsigned long threadId) {
    // Covers the record counter. Callers may hold the mutex already, as lookup does.
    KOHMutexLock guard(startedThreadsResource);
    return std::make_shared<KOHStartedThread>(threadId, nextRecordNumber++);
}

platform::Event& KOHThreadSupport::Tables::threadsChangedEvent() {
    // Two threads that wait for the first time together must get the same event. Once made it is
    // not replaced, so the returned reference can be used after the lock is gone.
    KOHGlobalLock lock;
    if (!threadsChangedOwner) {
        try {
            threadsChangedOwner = std::make_unique<platform::Event>(true, false);
        } catch (const std::bad_alloc&) {
            throw KOHException(KOHError::kThreadsChangedEventMissing);
        }
        // Published after the event is complete, since other threads read this pointer without the
        // lock.
        threadsChanged.store(threadsChangedOwner.get());
    }
    return *threadsChangedOwner;
}

unsigned KOHThreadSupport::Tables::handleSlot() const {
    if (handleSlot_ == platform::kTlsOutOfIndexes) throw KOHException(KOHError::kHandleSlotNotAllocated);
    return handleSlot_;
}

// The calling thread's real handle, duplicated at its first use.
platform::ThreadHandle KOHThreadSupport::Tables::currentRealHandle() {
    // The slot remembers the handle but does not own it: the same value goes into the thread's
    // record, which closes it. Hence end() clears the slot before closing; otherwise the next call
    // here would return a closed handle.
    unsigned slot = handleSlot();
    void* value = platform::tlsGetValue(slot);
    if (value) return static_cast<platform::ThreadHandle>(value);
    platform::ThreadHandle handle = platform::duplicateCurrentThreadHandle();
    if (!platform::tlsSetValue(slot, handle)) {
        // Neither the slot nor a record has the handle yet, so nobody else would close it.
        platform::closeThreadHandle(handle);
        throw KOHException(KOHError::kHandleNotStored);
    }
    return handle;
}

// Needed whenever a record ends or leaves the array: the cached reference would keep it alive, and
// lookup would go on returning it, even to a later thread with the same id.
void KOHThreadSupport::Tables::resetCache() {
    Ref dropped;  // freed outside the lock
    KOHGlobalLock lock;
    cache.id = 0;
    dropped = std::move(cache.record);
    ++cache.resets;
}

// Tries the cache under the library lock alone, then searches the array under the mutex. If
// neither has the id, the calling thread gets a record of its own, while the id of another thread
// throws.
Ref KOHThreadSupport::Tables::lookup(unsigned long threadId) {
    {
        KOHGlobalLock lock;
        if (cache.record && cache.id == threadId) {
            ++cache.hits;
            return cache.record;
        }
        ++cache.misses;
    }
    // Taken after the library lock has been released above, because the other order could deadlock
    // with remove, which holds the mutex when it resets the cache.
    KOHMutexLock guard(startedThreadsResource);
    for (const Ref& r : startedThreads) {
        if (r && r->id == threadId) {
            KOHGlobalLock lock;
            // Filled while the mutex is still held, so the record cannot be removed between being
            // found and being cached.
            cache.id = threadId;
            cache.record = r;
            return r;
        }
    }
    // A real handle can be made here for the calling thread alone, so a record cannot be made up
    // for another one.
    if (threadId != platform::currentThreadId()) throw KOHException(KOHError::kNoThreadRecord);
    Ref r = newRecord(threadId);
    // Comes before add, so the record has its handle when others first see it, and a failure here
    // leaves the array as it was.
    r->handle.reset(currentRealHandle());
    add(r);
    KOHGlobalLock lock;
    cache.id = threadId;
    cache.record = r;
    return r;
}

void KOHThreadSupport::Tables::add(const Ref& record) {
    KOHMutexLock guard(startedThreadsResource);
    // Adding twice does nothing; start relies on this for a record that is already in the array.
    if (record->inArray) return;
    // Stands for "no free entry" unless the loop finds one.
    size_t at = startedThreads.size();
    for (size_t i = 0; i < startedThreads.size(); ++i) {
        if (!startedThreads[i]) {
            at = i;
            break;
        }
    }
    // Grows 0, 1, 3, 7 and so on. With three used entries, at is 3, the array becomes 7 long, the
    // record goes to entry 3 and entries 4 to 6 stay null.
    if (at == startedThreads.size()) startedThreads.resize(2 * startedThreads.size() + 1);
    startedThreads[at] = record;
    record->inArray = true;
    record->slot = at;
    record->started = true;
    // Makes a running waitForAnyThread collect its handles again, with this thread among them.
    if (platform::Event* changed = threadsChanged.load()) changed->set();
}

void KOHThreadSupport::Tables::remove(KOHStartedThread& record) {
    KOHMutexLock guard(startedThreadsResource);
    // A record may be removed twice, for instance by stop() and then by the thread's own body; the
    // second call ends here.
    if (!record.inArray) return;
    // Moving leaves the entry null and so free. The reference is held to the end of the function
    // because it may be the last one, and the record is still written to below.
    Ref dropped = std::move(startedThreads[record.slot]);
    record.inArray = false;
    record.slot = 0;
    resetCache();
}

KOHThreadFunction::~KOHThreadFunction() = default;

// The comma directly after the bracket is part of the format: the value 5 gives
// KOHHandle(,handle=5).
RString KOHHandle::text() const { return RString("KOHHandle(") + ",handle=" + number(value_) + ")"; }

// ---- records ----------------------------------------------------------------

KOHStartedThread::KOHStartedThread(unsigned long threadId, unsigned long number)
    : id(threadId), started(threadId != 0), recordNumber(number) {}

KOHStartedThread::~KOHStartedThread() = default;

Ref KOHStartedThread::lookup(unsigned long threadId) { return tables().lookup(threadId); }

void KOHStartedThread::add(const Ref& record) { tables().add(record); }

void KOHStartedThread::remove(KOHStartedThread& record) { tables().remove(record); }

// Returns the record to its unstarted state and takes it out of the array. It can run twice for
// one thread, from stop() and from the body: the second call finds no handle and no array entry.
// ownThread must be true only when the caller is the thread being ended.
void KOHStartedThread::end(bool ownThread) {
    Ref keep = shared_from_this();               // while it leaves the array
    // Declared before the mutex guard and so destroyed after it: the function object's destructor
    // runs with this call's lock released.
    std::unique_ptr<KOHThreadFunction> dropped;  // freed outside the lock
    KOHThreadSupport::Tables& t = tables();
    KOHMutexLock guard(t.startedThreadsResource);
    t.resetCache();
    started = false;
    startedHere = false;
    fnObj = nullptr;
    dropped = std::move(ownedFunction);
    // A thread can clear only its own slot. This happens before the handle is closed, so the slot
    // does not keep a closed one.
    if (ownThread && !platform::tlsSetValue(t.handleSlot(), nullptr))
        throw KOHException(KOHError::kHandleSlotNotCleared);
    // Released first, so that the record does not close the handle a second time.
    if (handle && !platform::closeThreadHandle(handle.release())) throw KOHException(KOHError::kHandleNotClosed);
    t.remove(*this);
}

void KOHStartedThread::body(void* handedRef) {
    // Takes over the reference made by startRecord and frees its heap cell at once. From here self
    // keeps the record alive, even if the KOHThread object is destroyed while the thread runs.
    Ref self = std::move(*std::unique_ptr<Ref>(static_cast<Ref*>(handedRef)));
    unsigned long me = platform::currentThreadId();
    KOHThreadSupport::Tables& t = tables();
    KOHThreadFunction* function = nullptr;
    std::unique_ptr<KOHThreadFunction> owned;  // the thread's from here on
    // The starter waits for the start event: it is set whatever happens
    // here, and a thread that could not record itself runs nothing.
    try {
        // The starter must not hold this mutex while it waits for the start event, or both threads
        // would hang.
        KOHMutexLock guard(t.startedThreadsResource);
        // A record left behind by an ended thread whose id the system reused.
        KOHStartedThread* stale = nullptr;
        for (const Ref& r : t.startedThreads)
            if (r && r != self && r->id == me) stale = r.get();
        // Done after the loop, since remove empties the very entry the loop would be looking at.
        // It also resets the cache, which may still map this id to the old record.
        if (stale) t.remove(*stale);
        self->id = me;
        self->handle.reset(t.currentRealHandle());
        self->gxStartedHere = self->autoInitGX;
        function = self->fnObj;
        // Moved out of the record so that stop(), which ends the record from another thread,
        // cannot destroy the function object while it is still running here.
        owned = std::move(self->ownedFunction);
    } catch (...) {
        function = nullptr;
    }
    // The record was added before it had a handle to wait for: a wait for
    // any thread that collected it then looks again now.
    if (platform::Event* changed = t.threadsChanged.load()) changed->set();
    // Set after the id and handle are in the record, so that start() returns with both filled in.
    t.startEvent.set();
    // Nothing but a cancellation leaves a thread's body; its record is
    // ended in every case.
    struct EndRecord {
        // Declared after self and owned, so its destructor runs first: the record is ended before
        // the function object and the reference go.
        KOHStartedThread& record;
        ~EndRecord() {
            // end() can throw, and an exception leaving a destructor, possibly during the
            // unwinding of a cancellation, would terminate the process.
            quietly([this] { record.end(true); });
        }
    } endRecord{*self};
    try {
        if (function) function->run();
    } catch (platform::ThreadCancelled&) {
        // Passed on so that the platform can finish the cancellation; the handler below would
        // otherwise swallow it along with the function's own exceptions.
        throw;
    } catch (...) {
    }
}

RString KOHStartedThread::detailText() const {
    return RString("KOHStartedThread(") + ",id=" + KOHHandle(id).text() + ",inArray=" + flag(inArray) +
           ",started=" + flag(started) + ",startedHere=" + flag(startedHere) +
           ",gxStartedHere=" + RString(gxStartedHere) + ",autoInitGX=" + RString(autoInitGX) + ",slot=" + number(slot) +
           ",queueSize=" + RString(queueSize) + ",stkSize=" + number(stkSize) + ",fCount=" + number(recordNumber) +
           ",priorityLevel=" + RString(priorityLevel) + ",fnObj=" + address(fnObj) + ")";
}

RString KOHStartedThread::arrayText() {
    KOHThreadSupport::Tables& t = tables();
    KOHMutexLock guard(t.startedThreadsResource);
    RString text;
    {
        // Taken inside the mutex, in the usual order, and just long enough to read the counters.
        KOHGlobalLock lock;
        text =
            RString("KOHStartedThread::(cacheHits=") + number(t.cache.hits) + ",cacheMisses=" + number(t.cache.misses);
    }
    text += RString(",arraySize=") + number(t.startedThreads.size()) + ",threads=" + address(t.startedThreads.data()) +
            "->[";
    // Free entries count in arraySize and are printed as 0: three entries with the first one used
    // give [KOHStartedThread(...),0,0].
    for (size_t i = 0; i < t.startedThreads.size(); ++i) {
        if (i) text += ",";
        text += t.startedThreads[i] ? t.startedThreads[i]->detailText() : RString("0");
    }
    return text + "])";
}

// ---- handle objects ---------------------------------------------------------

KOHThread::KOHThread() : record_(tables().newRecord(0)) {}

KOHThread::KOHThread(unsigned long threadId, platform::ThreadHandle handle) {
    if (!handle) {
        // Without a handle the thread must already be known or be the caller, since lookup throws
        // for other ids.
        record_ = KOHStartedThread::lookup(threadId);
        return;
    }
    record_ = tables().newRecord(threadId);
    // The record closes its handle when it ends, so it takes a duplicate and the caller keeps its
    // own.
    record_->handle.reset(platform::duplicateThreadHandle(handle));
    KOHStartedThread::add(record_);
}

KOHThread::~KOHThread() = default;

KOHStartedThread* KOHThread::threadRecord() { return record_.get(); }

void KOHThread::start(KOHThreadFunction* function, int data) { startRecord(function, nullptr, data); }

void KOHThread::start(std::unique_ptr<KOHThreadFunction> function, int data) {
    // Read before the move: the order in which arguments are evaluated is not fixed, and get()
    // after the move would give null.
    KOHThreadFunction* run = function.get();
    startRecord(run, std::move(function), data);
}

// Enters the record, lets the new thread fill it in, and returns once that thread has signalled.
// The function may still be running then, or may already have finished. A record whose thread has
// ended can be started again.
void KOHThread::startRecord(KOHThreadFunction* function, std::unique_ptr<KOHThreadFunction> owned, int data) {
    // A start once begun runs through: a starter cancelled while it waits
    // would leave the start semaphore taken and a thread running whose
    // record has no handle yet, which no wait for the started threads
    // could see. The cancellation comes at the starter's next point.
    platform::CancelDeferred whole;
    KOHStartedThread* r = threadRecord();
    if (isStarted()) throw KOHException(KOHError::kThreadRunning);
    KOHThreadSupport::Tables& t = tables();
    Ref record = r->shared_from_this();
    t.add(record);
    {
        // Held for this block only, because the new thread needs the mutex before it can set the
        // start event.
        KOHMutexLock guard(t.startedThreadsResource);
        // From now until end(), isStarted() answers true without asking the system, and
        // waitForStartedThreads counts this thread.
        r->startedHere = true;
        r->fnObj = function;
        r->ownedFunction = std::move(owned);
        r->autoInitGX = data;
    }
    if (platform::waitForSingle(&t.startSemaphore, platform::kInfinite) != platform::kWaitObject0)
        throw KOHException(KOHError::kStartSemaphoreWaitFailed);
    // The new thread's reference, which it takes over once it runs.
    auto handed = std::make_unique<Ref>(record);
    platform::OwnedThreadHandle started(
        platform::beginThread(KOHStartedThread::body, handed.get(), r->stkSize, nullptr));
    if (!started) {
        // Undoes the entries above, which also frees a function object the record owns. False,
        // because the caller is not the thread that was to run.
        r->end(false);
        t.startSemaphore.release();
        throw KOHException(KOHError::kThreadNotStarted);
    }
    (void)handed.release();  // the new thread's now
    // The starter's handle is not needed: the new thread puts its own duplicate into the record.
    started.reset();
    if (platform::waitForSingle(&t.startEvent, platform::kInfinite) != platform::kWaitObject0) {
        t.startSemaphore.release();
        throw KOHException(KOHError::kStartEventWaitFailed);
    }
    t.startSemaphore.release();
}

void KOHThread::stop() {
    KOHStartedThread* r = threadRecord();
    platform::OwnedThreadHandle h;
    {
        // The thread may be ending at the same time and close its handle.
        KOHMutexLock guard(tables().startedThreadsResource);
        // The duplicate stays valid after the mutex is released, even if the thread closes the
        // record's own handle meanwhile.
        h.reset(platform::duplicateThreadHandle(r->handle.get()));
    }
    bool cancelled = platform::cancelThread(h.get());
    h.reset();
    if (!cancelled) throw KOHException(KOHError::kThreadNotTerminated);
    // The cancelled thread's body ends the same record as it unwinds; whichever comes second finds
    // nothing left to do.
    r->end(false);
}

void KOHThread::suspend() {
    if (!platform::suspendThread(handle())) throw KOHException(KOHError::kSuspendFailed);
}

void KOHThread::resume() {
    if (!platform::resumeThread(handle())) throw KOHException(KOHError::kResumeFailed);
}

unsigned long KOHThread::id() {
    KOHStartedThread* r = threadRecord();
    KOHThreadSupport::Tables& t = tables();
    KOHMutexLock guard(t.startedThreadsResource);
    // A record without an id whose handle equals the one in the caller's slot belongs to the
    // caller, so the id can be filled in now.
    if (r->id == 0 && r->handle && r->handle.get() == platform::tlsGetValue(t.handleSlot()))
        r->id = platform::currentThreadId();
    return r->id;
}

platform::ThreadHandle KOHThread::handle() {
    KOHStartedThread* r = threadRecord();
    KOHThreadSupport::Tables& t = tables();
    KOHMutexLock guard(t.startedThreadsResource);
    if (!r->handle && r->id != 0 && r->id == platform::currentThreadId()) r->handle.reset(t.currentRealHandle());
    // Still owned by the record and closed when the record ends. Code that waits on a thread here
    // duplicates the handle under the mutex instead.
    return r->handle.get();
}

bool KOHThread::isStarted() {
    KOHStartedThread* r = threadRecord();
    KOHMutexLock guard(tables().startedThreadsResource);
    if (r->startedHere) return true;
    if (!r->started) return false;
    unsigned long me = platform::currentThreadId();
    // The main thread and the caller count as alive without a check. Another thread is asked
    // through its handle, and one without a handle counts as ended.
    bool alive = r->id == libraryThreadSupport().mainThreadId || r->id == me ||
                 (r->handle && !platform::threadEnded(r->handle.get()));
    // Remembers the answer: once a thread is found ended, the next call returns false at the test
    // of started above.
    r->started = alive;
    return alive;
}

RString KOHThread::shortText() { return RString("KOHThread(") + number(id()) + ")"; }

RString KOHThread::detailText() {
    KOHStartedThread* r = threadRecord();
    return RString("KOHThread(") + ",thread=" + address(r) + "->" + r->detailText() + ")";
}

int KOHThread::autoInitGX() { return threadRecord()->autoInitGX; }
// A later start() overwrites this with its data argument.
void KOHThread::setAutoInitGX(int value) { threadRecord()->autoInitGX = value; }
unsigned long KOHThread::stackSize() { return threadRecord()->stkSize; }
// Read when a start creates the thread, so it has no effect on one already running.
void KOHThread::setStackSize(unsigned long bytes) { threadRecord()->stkSize = bytes; }
int KOHThread::queueSize() { return threadRecord()->queueSize; }
void KOHThread::setQueueSize(int size) { threadRecord()->queueSize = size; }

// An unknown name gives an empty text, the same as a variable whose value is empty. A null name is
// looked up as the empty name.
RString KOHThread::threadVariable(const char* name) {
    KOHStartedThread* r = threadRecord();
    KOHMutexLock guard(tables().startedThreadsResource);
    for (int i = 0; i < r->variableCount; ++i)
        if (r->variables[i].name == (name ? name : "")) return r->variables[i].value;
    return RString();
}

void KOHThread::setThreadVariable(const char* name, const char* value) {
    KOHStartedThread* r = threadRecord();
    KOHMutexLock guard(tables().startedThreadsResource);
    for (int i = 0; i < r->variableCount; ++i) {
        if (r->variables[i].name == (name ? name : "")) {
            r->variables[i].value = value;
            return;
        }
    }
    // The limit applies to new names; a variable that exists can still be changed when the table
    // is full.
    if (r->variableCount >= KOHStartedThread::kMaxVariables) throw KOHException(KOHError::kTooManyThreadVariables);
    r->variables[r->variableCount].name = name;
    r->variables[r->variableCount].value = value;
    // Counted last, so an entry whose name or value could not be stored is not found by later
    // searches.
    ++r->variableCount;
}

// ---- the calling thread -----------------------------------------------------

namespace {

// The calling thread's record, kept by the array while the thread runs.
KOHStartedThread* callingRecord() { return KOHStartedThread::lookup(platform::currentThreadId()).get(); }

}  // namespace

// Called for its effect: a thread that the library did not start gets its record here.
KOHThisThread::KOHThisThread() : KOHThread(ThisThreadTag()) { callingRecord(); }
KOHThisThread::~KOHThisThread() = default;

// Looked up at each call, so the answer follows the thread that calls, not the one that made the
// object.
KOHStartedThread* KOHThisThread::threadRecord() { return callingRecord(); }
void KOHThisThread::stop() { exit(0); }

void KOHThisThread::suspend() {
    if (refusesSuspendOfCaller()) throw KOHException(KOHError::kSuspendOfCallerRefused);
    if (!platform::suspendThread(handle())) throw KOHException(KOHError::kSuspendFailed);
}

void KOHThisThread::resume() {
    if (!platform::resumeThread(handle())) throw KOHException(KOHError::kResumeFailed);
}

unsigned long KOHThisThread::id() { return platform::currentThreadId(); }
platform::ThreadHandle KOHThisThread::handle() { return tables().currentRealHandle(); }
bool KOHThisThread::isStarted() { return true; }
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
    // Id 0 means the thread has not been started, so there is nothing to wait for.
    if (other.id() == 0) return;
    platform::OwnedThreadHandle h;
    {
        KOHMutexLock guard(tables().startedThreadsResource);
        h.reset(platform::duplicateThreadHandle(other.threadRecord()->handle.get()));
    }
    // No handle means the thread has already ended its record.
    if (!h) return;
    int rc = platform::waitForSingle(platform::waitableOf(h.get()), platform::kInfinite);
    h.reset();
    if (rc == platform::kWaitFailed) throw KOHException(KOHError::kWaitForThreadFailed);
}

namespace {

// Handles (duplicated) and ids of the started threads other than the
// caller; with startedHereOnly, only those started through KOHThread::start.
void collectOthers(std::vector<platform::OwnedThreadHandle>& handles, std::vector<unsigned long>& ids,
                   bool startedHereOnly) {
    unsigned long me = platform::currentThreadId();
    KOHThreadSupport::Tables& t = tables();
    KOHMutexLock guard(t.startedThreadsResource);
    for (const Ref& r : t.startedThreads) {
        // A record just added by a start has no handle until its thread runs, and is passed over
        // until then.
        if (r && r->id != me && r->handle && (r->startedHere || !startedHereOnly)) {
            handles.emplace_back(platform::duplicateThreadHandle(r->handle.get()));
            // Both lists grow together: ids[i] belongs to handles[i], which waitForAnyThread
            // relies on.
            ids.push_back(r->id);
        }
    }
}

// Keeps the order of the handles. The objects belong to them, so the handles must stay open until
// the wait is over.
std::vector<platform::WaitObject*> waitablesOf(const std::vector<platform::OwnedThreadHandle>& handles) {
    std::vector<platform::WaitObject*> objects;
    for (const platform::OwnedThreadHandle& h : handles) objects.push_back(platform::waitableOf(h.get()));
    return objects;
}

}  // namespace

unsigned long KOHThisThread::waitForAnyThread() {
    platform::Event& changed = tables().threadsChangedEvent();
    for (;;) {
        // Reset before collecting: a thread added after the collection sets the event again and
        // ends the wait below. Resetting later could lose that signal.
        changed.reset();
        std::vector<platform::OwnedThreadHandle> handles;
        std::vector<unsigned long> ids;
        collectOthers(handles, ids, false);
        std::vector<platform::WaitObject*> objects = waitablesOf(handles);
        // Goes last, so its index is ids.size(). With two other threads, result 1 returns ids[1]
        // and result 2 is the event, which starts another round. With no other thread the event
        // alone is waited for.
        objects.push_back(&changed);
        int rc =
            platform::waitForMultiple(static_cast<int>(objects.size()), objects.data(), false, platform::kInfinite);
        handles.clear();
        if (rc == platform::kWaitFailed) throw KOHException(KOHError::kWaitForAnyThreadFailed);
        size_t index = static_cast<size_t>(rc - platform::kWaitObject0);
        if (index < ids.size()) return ids[index];
    }
}

void KOHThisThread::waitForThreads(KOHThread** threads, int count, Bool all) {
    // A thread that has ended has no handle left: waiting for all passes it
    // by, and waiting for one is over at once.
    // Each handle is taken under the array's mutex: a thread ending
    // meanwhile closes its record's.
    std::vector<platform::OwnedThreadHandle> handles;
    // Of three threads with the second already ended, waiting for all waits on the other two,
    // while waiting for one returns at i = 1 without waiting.
    for (int i = 0; i < count; ++i) {
        if (!threads[i]) continue;
        platform::OwnedThreadHandle h;
        {
            KOHMutexLock guard(tables().startedThreadsResource);
            h.reset(platform::duplicateThreadHandle(threads[i]->threadRecord()->handle.get()));
        }
        if (h) handles.push_back(std::move(h));
        else if (!all) return;
    }
    if (handles.empty()) return;
    std::vector<platform::WaitObject*> objects = waitablesOf(handles);
    int rc = platform::waitForMultiple(static_cast<int>(objects.size()), objects.data(), all != 0, platform::kInfinite);
    handles.clear();
    if (rc == platform::kWaitFailed) throw KOHException(KOHError::kWaitForThreadFailed);
}

void KOHThisThread::exit(int code) {
    Ref r = KOHStartedThread::lookup(platform::currentThreadId());
    // Comes before the exits below, while the thread can still clear its slot and take its record
    // out of the array; r keeps the record alive until then.
    r->end(true);
    // The main thread takes the whole process with it, and code is its exit code; for other
    // threads code is not used.
    if (platform::currentThreadId() == libraryThreadSupport().mainThreadId) platform::exitProcess(code);
    platform::exitCurrentThread();
}

// ---- the library's thread support -------------------------------------------

KOHThreadSupport::KOHThreadSupport() : tables(std::make_unique<Tables>()), mainThreadId(platform::currentThreadId()) {}

KOHThreadSupport::~KOHThreadSupport() = default;

// limitMs applies to each round, not to the whole wait. With cancel, threads still running at a
// round's start are cancelled before they are waited for. A timeout or a failed wait returns
// quietly, perhaps with threads still running.
void waitForStartedThreads(int limitMs, bool cancel) {
    // A thread may start another as it ends (a URL worker the worker of
    // the browser starts): each round waits for the threads that run at
    // its start. A thread leaves the table before its handle is signalled,
    // so one found ended may have started another after this round's
    // collection: only a round that finds nothing but threads already seen
    // ended (or nothing at all) ends the wait.
    std::vector<unsigned long> ended;
    for (;;) {
        std::vector<platform::OwnedThreadHandle> handles;
        std::vector<unsigned long> ids;
        collectOthers(handles, ids, true);
        // True for an empty list too. If thread 5 starts thread 8 and ends, round one waits for 5,
        // round two finds 8 and waits for it, and round three finds nothing and returns.
        bool onlyEnded = std::all_of(ids.begin(), ids.end(), [&](unsigned long id) {
            return std::find(ended.begin(), ended.end(), id) != ended.end();
        });
        if (onlyEnded) return;
        std::vector<platform::WaitObject*> objects = waitablesOf(handles);
        int count = static_cast<int>(objects.size());
        // A wait of zero length just asks whether all have ended already; if so, no cancellation
        // is sent.
        if (cancel && platform::waitForMultiple(count, objects.data(), true, 0) == platform::kWaitTimeout)
            for (const platform::OwnedThreadHandle& h : handles) platform::cancelThread(h.get());
        int waited = platform::waitForMultiple(count, objects.data(), true, limitMs);
        if (waited == platform::kWaitTimeout || waited == platform::kWaitFailed) return;
        // Replaces the earlier list: a round is compared with the threads of the round before it,
        // so an id reused much later is not mistaken for an ended thread.
        ended = std::move(ids);
    }
}
