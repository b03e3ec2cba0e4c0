// The library's static objects, built when a process loads the library in
// this order and destroyed in the reverse order when it unloads it:
//   the platform's thread records (freed last),
//   the help manager htmlHelpMgr, which holds the thread support (the
//   loading thread becomes the main thread), the timer table and the DDE
//   client (IHtmlHelpStatics.h). Unloading first ends the URL workers.
// The library lock needs nothing at load (it is made at its first use).
// Nothing the library keeps pins it in memory: it unloads at the last
// dlclose, from any thread, and a later load starts afresh. The child of a
// host's fork starts afresh too (forkedChild).
#include <new>

#include "helpclient/IHtmlHelpStatics.h"
#include "helpclient/KOHGlobalLock.h"
#include "helpclient/KOHThread.h"
#include "helpclient/KOHTimer.h"
#include "helpclient/NoThrow.h"
#include "platform/fork.h"
#include "platform/sync.h"

namespace {

// Destroyed last: the platform's records of the threads that called into
// the library and its thread-specific data go with the library.
struct PlatformEntry {
    ~PlatformEntry() { platform::releaseThreadRecords(); }
} platformEntry;

}  // namespace

IHtmlHelpStatics htmlHelpMgr;

namespace {

// While the host forks, no thread of the library is inside a call of the
// C or C++ library that takes a lock of theirs: a child whose fork came
// then would wait for ever on that lock at its first call. The log's lock
// is held around the time and stream functions of each line, the settings'
// and the configuration's around their replacement.
void forkPrepare() {
    htmlHelpMgr.log.holdForFork();
    htmlHelpMgr.settings.holdForFork();
    htmlHelpMgr.instanceConfig.holdForFork();
}
void forkParent() {
    htmlHelpMgr.instanceConfig.releaseAfterFork();
    htmlHelpMgr.settings.releaseAfterFork();
    htmlHelpMgr.log.releaseAfterFork();
}

// A child of a forking host starts with the library as if it had just
// loaded it: a new library lock and a new manager in place of the old
// ones, which the parent's threads (absent here) may have held, waited on
// or been changing (the log's lock, held for the fork, among them); they
// are abandoned, never destroyed or waited for. The forking thread becomes
// the main thread.
void forkedChild() {
    quietly([] {
        renewLibraryLockAfterFork();
        new (&htmlHelpMgr) IHtmlHelpStatics;
    });
}

struct ForkEntry {
    ForkEntry() { platform::onFork(platform::ForkHandlers{forkPrepare, forkParent, forkedChild}); }
    // Before the manager goes at unload.
    ~ForkEntry() { platform::onFork(platform::ForkHandlers()); }
} forkEntry;

}  // namespace

KOHThreadSupport& libraryThreadSupport() { return htmlHelpMgr.threadSupport; }
TimerTable& libraryTimerTable() { return htmlHelpMgr.timerTable; }
KOHDDEClient& libraryDdeClient() { return htmlHelpMgr.ddeClient; }

namespace {

// Destroyed first at unload: URL workers still running are asked to end
// and waited for until they are gone, so none runs code or uses objects
// destroyed after it. The browser starts they queued are then made or
// logged as dropped (BrowserStarts::finish).
struct WorkerEnd {
    ~WorkerEnd() {
        quietly([] {
            waitForStartedThreads(platform::kInfinite, true);
            htmlHelpMgr.browserStarts.finish();
            platform::joinStartedThreads();
        });
    }
} workerEnd;

}  // namespace
