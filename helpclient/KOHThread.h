// Thread support: a bookkeeping record per known thread in the array of the
// library's thread support, handle objects on such records, the calling
// thread, and the abstract body of a thread. Failures raise a KOHException (KOHError.h).
// Terminating a thread is cooperative (platform/thread.h): the thread
// unwinds at its next wait, sleep or conversation call.
#ifndef KOH_HELPCLIENT_KOHTHREAD_H
#define KOH_HELPCLIENT_KOHTHREAD_H

#include <atomic>
#include <memory>

#include "helpclient/KOHError.h"
#include "helpclient/KOHExport.h"
#include "platform/thread.h"
#include "string/RString.h"

class KOHThreadFunction {
public:
    virtual ~KOHThreadFunction();
    virtual void run() = 0;
};

// The text form of a thread id in detail texts.
class KOHHandle {
public:
    explicit KOHHandle(unsigned long value) : value_(value) {}
    RString text() const;

private:
    unsigned long value_;
};

struct KOHThreadVariable {
    RString name;
    RString value;
};

// The bookkeeping record of a known thread. It is shared by the array (while
// the record is in it), the lookup cache, the KOHThread objects on it and,
// while it runs, the thread started through it; the last of them frees it.
// The record owns its thread handle, and the function of a thread started
// with one to own until the thread takes it over.
class KOHStartedThread : public std::enable_shared_from_this<KOHStartedThread> {
public:
    using Ref = std::shared_ptr<KOHStartedThread>;

    static constexpr int kMaxVariables = 16;
    static constexpr int kDefaultQueueSize = 30;
    static constexpr unsigned long kDefaultStackSize = 0x8000;

    // A record for the thread id (0: not started yet) with its sequence number.
    KOHStartedThread(unsigned long threadId, unsigned long number);
    ~KOHStartedThread();
    KOHStartedThread(const KOHStartedThread&) = delete;
    KOHStartedThread& operator=(const KOHStartedThread&) = delete;

    // The record of a thread id; made for the calling thread when missing;
    // KOHError::kNoThreadRecord for another unknown id.
    static Ref lookup(unsigned long threadId);
    // Adds the record to the array (a record already in it is left).
    static void add(const Ref& record);
    // Removes it from the array and resets the lookup cache.
    static void remove(KOHStartedThread& record);
    // The array as text.
    static RString arrayText();
    // Entry of a thread started through KOHThread::start; takes over the
    // heap Ref it is given.
    static void body(void* handedRef);

    // Ends the record (its thread has ended or is being terminated); on the
    // record's own thread also clears the thread-local slot.
    void end(bool ownThread);
    RString detailText() const;

    unsigned long id;
    int autoInitGX = 1;
    bool started;
    bool startedHere = false;
    int gxStartedHere = 0;
    bool inArray = false;
    int queueSize = kDefaultQueueSize;
    unsigned long stkSize = kDefaultStackSize;
    unsigned long recordNumber;          // 1 for the process's first record; shown as "fCount"
    int priorityLevel = -1;              // not used; shown in the detail text
    KOHThreadFunction* fnObj = nullptr;  // borrowed, or ownedFunction's
    std::unique_ptr<KOHThreadFunction> ownedFunction;
    unsigned long slot = 0;
    platform::OwnedThreadHandle handle;
    KOHThreadVariable variables[kMaxVariables];
    int variableCount = 0;
};

class KOHThread {
public:
    KOHThread();  // a thread not yet started
    KOHThread(unsigned long threadId, platform::ThreadHandle handle);
    virtual ~KOHThread();
    virtual void stop();
    virtual void suspend();
    virtual void resume();
    virtual unsigned long id();
    virtual platform::ThreadHandle handle();
    virtual bool isStarted();
    virtual RString shortText();
    virtual RString detailText();
    virtual int autoInitGX();
    virtual void setAutoInitGX(int value);
    virtual unsigned long stackSize();
    virtual void setStackSize(unsigned long bytes);
    virtual int queueSize();
    virtual void setQueueSize(int size);
    // The record (not owned by the caller).
    virtual KOHStartedThread* threadRecord();

    // Starts the thread running function->run() (the function is not
    // owned); returns once the new thread has recorded itself.
    void start(KOHThreadFunction* function, int data = 1);
    // The same with a function that the thread owns: it is freed when the
    // thread ends (however it ends), or when no thread could take it.
    void start(std::unique_ptr<KOHThreadFunction> function, int data = 1);
    RString threadVariable(const char* name);
    void setThreadVariable(const char* name, const char* value);

    KOHThread(const KOHThread&) = delete;
    KOHThread& operator=(const KOHThread&) = delete;

private:
    void startRecord(KOHThreadFunction* function, std::unique_ptr<KOHThreadFunction> owned, int data);

protected:
    struct ThisThreadTag {};
    explicit KOHThread(ThisThreadTag) {}
    KOHStartedThread::Ref record_;
};

// The calling thread.
class KOHThisThread : public KOHThread {
public:
    KOHThisThread();
    ~KOHThisThread() override;
    void stop() override;
    void suspend() override;
    void resume() override;
    unsigned long id() override;
    platform::ThreadHandle handle() override;
    bool isStarted() override;
    RString shortText() override;
    RString detailText() override;
    int autoInitGX() override;
    void setAutoInitGX(int value) override;
    unsigned long stackSize() override;
    void setStackSize(unsigned long bytes) override;
    int queueSize() override;
    void setQueueSize(int size) override;
    KOHStartedThread* threadRecord() override;
    // Whether suspend refuses to suspend the calling thread (never here).
    virtual bool refusesSuspendOfCaller() { return false; }
    virtual void sleep(long milliseconds);
    virtual void waitForThread(KOHThread& other);
    // The id of the first started thread (not the caller) that ends.
    virtual unsigned long waitForAnyThread();
    // Waits until one (all false) or all of the threads have ended.
    virtual void waitForThreads(KOHThread** threads, int count, Bool all);
    [[noreturn]] virtual void exit(int code);

private:
    friend class KOHThreadSupport;
    // The thread support's, made once it has recorded the loading thread.
    explicit KOHThisThread(ThisThreadTag tag) : KOHThread(tag) {}
};

// The state of the thread support: the array of records with its mutex,
// the lookup cache, the start event and semaphore, the threads-changed
// event and the thread-local slot of the threads' real handles (Tables),
// the main thread and the KOHThisThread object. Built when the library
// loads, on the loading thread, which it records as the main thread; freed
// when it unloads, once the workers have ended, with the records still in
// the array.
class KOHThreadSupport {
public:
    KOHThreadSupport();
    ~KOHThreadSupport();
    KOHThreadSupport(const KOHThreadSupport&) = delete;
    KOHThreadSupport& operator=(const KOHThreadSupport&) = delete;

    struct Tables;
    std::unique_ptr<Tables> tables;  // records the loading thread
    unsigned long mainThreadId;
    unsigned long loadingStackSize = KOHStartedThread::kDefaultStackSize;
    KOHThisThread thisThread{KOHThisThread::ThisThreadTag()};
};

// The library's thread support (the help manager's).
KOHThreadSupport& libraryThreadSupport();

// Waits up to limitMs (platform::kInfinite: no limit) for every thread
// started through KOHThread::start that still runs to end, those that
// threads start while they end among them; with cancel, asks them to end
// first (at unload).
void waitForStartedThreads(int limitMs, bool cancel);

#endif
