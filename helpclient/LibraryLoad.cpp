// The library's static objects, built when a process loads the library in
// this order and destroyed in the reverse order when it unloads it:
//   thread support (the loading thread becomes the main thread),
//   the timer table's mutex, the DDE client's per-thread list, the help
//   manager htmlHelpMgr (last). Unloading first ends the URL workers.
// The library lock needs nothing at load (it is made at its first use).
#include "helpclient/IHtmlHelpStatics.h"
#include "helpclient/KOHThread.h"
#include "helpclient/KOHTimer.h"

KOHUnnamedMutex* timerTableResource = nullptr;

namespace {

struct ThreadSupportEntry {
    KOHThreadSupport* support = new KOHThreadSupport;
} threadSupportEntry;

struct TimerTableEntry {
    TimerTableEntry() { timerTableResource = new KOHUnnamedMutex; }
    ~TimerTableEntry() {
        delete timerTableResource;
        timerTableResource = nullptr;
        delete[] timerTable.slots;
        timerTable.slots = nullptr;
        timerTable.length = 0;
    }
} timerTableEntry;

struct DdeClientEntry {
    DdeClientEntry() { initDdeClient(); }
} ddeClientEntry;

}  // namespace

IHtmlHelpStatics htmlHelpMgr;

namespace {

// Destroyed first at unload: URL workers still running are asked to end
// and waited for (a bounded time), so none uses the objects destroyed
// after it.
struct WorkerEnd {
    ~WorkerEnd() { waitForStartedThreads(5000, true); }
} workerEnd;

}  // namespace
