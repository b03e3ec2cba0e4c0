// The library's static objects, built when a process loads the library in
// this order and destroyed in the reverse order when it unloads it:
//   thread support (the loading thread becomes the main thread),
//   the timer table's mutex, the DDE client's per-thread list, the help
//   manager htmlHelpMgr (last).
// The library lock needs nothing at load (it is made at its first use).
#include "helpclient/IHtmlHelpStatics.h"
#include "helpclient/KOHThread.h"
#include "helpclient/KOHTimer.h"

KOHUnnamedMutex* timerTableResource = nullptr;

namespace {

struct ThreadSupportEntry {
    KOHThreadSupport* support = new KOHThreadSupport;
    ~ThreadSupportEntry() {
        // Workers still running are asked to end, so none touches the
        // objects destroyed below.
        waitForStartedThreads(5000, true);
    }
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
