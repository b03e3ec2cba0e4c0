// Thread support: a bookkeeping record per known thread in a process-wide
// array, handle objects on such records, the calling thread, and the
// abstract body of a thread. Failures raise a KOHError (KOHError.h).
// Terminating a thread is cooperative (platform/thread.h): the thread
// unwinds at its next wait, sleep or conversation call.
#ifndef KOH_HELPCLIENT_KOHTHREAD_H
#define KOH_HELPCLIENT_KOHTHREAD_H

#include <atomic>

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

class KOHStartedThread {
public:
    explicit KOHStartedThread(unsigned long threadId = 0);

    // The record of a thread id, with a reference for the caller; made for
    // the calling thread when missing; error 1 for another unknown id.
    static KOHStartedThread* lookup(unsigned long threadId);
    // Adds the record to the array (a record already in it is left).
    static void add(KOHStartedThread* record);
    // Removes it from the array and resets the lookup cache.
    static void remove(KOHStartedThread* record);
    // The array as text.
    static RString arrayText();
    // Entry of a thread started through KOHThread::start.
    static void body(void* record);

    void addRef() { ++refs; }
    void release();
    // Ends the record (its thread has ended or is being terminated); on the
    // record's own thread also clears the thread-local slot.
    void end(bool ownThread);
    RString detailText() const;

    unsigned long id;
    int autoInitGX = 1;
    int started;
    int startedHere = 0;
    int gxStartedHere = 0;
    int inArray = 0;
    int queueSize;
    unsigned long stkSize;
    unsigned long fCount;
    int count = 0;
    int priorityLevel = -1;
    KOHThreadFunction* fnObj = nullptr;
    unsigned long slot = 0;
    platform::ThreadHandle handle = nullptr;
    int flag = 0;
    KOHThreadVariable variables[16];
    int variableCount = 0;
    // References: the array's and each KOHThread's; the record is freed at 0.
    std::atomic<int> refs{0};
};

class KOHThread {
public:
    KOHThread();                                              // a thread not yet started
    KOHThread(unsigned long threadId, platform::ThreadHandle handle);
    virtual ~KOHThread();
    virtual void stop();
    virtual void suspend();
    virtual void resume();
    virtual unsigned long id();
    virtual platform::ThreadHandle handle();
    virtual int isStarted();
    virtual RString shortText();
    virtual RString detailText();
    virtual int autoInitGX();
    virtual void setAutoInitGX(int value);
    virtual unsigned long stackSize();
    virtual void setStackSize(unsigned long bytes);
    virtual int queueSize();
    virtual void setQueueSize(int size);
    virtual KOHStartedThread* threadRecord();

    // Starts the thread running function->run(); returns once the new
    // thread has recorded itself.
    void start(KOHThreadFunction* function, int data = 1);
    RString threadVariable(const char* name);
    void setThreadVariable(const char* name, const char* value);

    KOHThread(const KOHThread&) = delete;
    KOHThread& operator=(const KOHThread&) = delete;

protected:
    struct ThisThreadTag {};
    explicit KOHThread(ThisThreadTag) : record_(nullptr) {}
    KOHStartedThread* record_;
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
    int isStarted() override;
    RString shortText() override;
    RString detailText() override;
    int autoInitGX() override;
    void setAutoInitGX(int value) override;
    unsigned long stackSize() override;
    void setStackSize(unsigned long bytes) override;
    int queueSize() override;
    void setQueueSize(int size) override;
    KOHStartedThread* threadRecord() override;
    virtual int slot16() { return 0; }
    virtual int slot17() { return 1000; }
    virtual void sleep(long milliseconds);
    virtual void waitForThread(KOHThread& other);
    // The id of the first started thread (not the caller) that ends.
    virtual unsigned long waitForAnyThread();
    // Waits until one (all false) or all of the threads have ended.
    virtual void waitForThreads(KOHThread** threads, int count, Bool all);
    [[noreturn]] virtual void exit(int code);
};

// Process-wide state that the library builds at load, in this order.
struct KOHThreadSupport {
    KOHThreadSupport();
    ~KOHThreadSupport();
    unsigned long mainThreadId;
    unsigned long loadingStackSize;
    KOHThisThread* thisThread;
};
extern KOHThreadSupport* threadSupport;

// Waits up to limitMs (platform::kInfinite: no limit) for every thread
// started through KOHThread::start that still runs to end; with cancel,
// asks them to end first (at unload).
void waitForStartedThreads(int limitMs, bool cancel);

#endif
