/*
 * Tests the library's timers, mutexes and threads: the error numbers they raise, the slots and
 * records they keep, and how waits, suspension and cancellation behave. The timer tests run on a
 * manual clock, so a timer comes due only when the test advances it and fires only when the test
 * dispatches messages. The thread tests use real threads and steer many of them with events that
 * hold a body in its run until the test lets it go. Where a test waits on a thread handle, it
 * duplicates the handle while the thread still runs; a lookup by the old id then shows that the
 * record is gone (error 1).
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "helpclient/IHtmlHelpStatics.h"
#include "helpclient/KOHMutex.h"
#include "helpclient/KOHThread.h"
#include "helpclient/KOHTimer.h"
#include "helpclient/NoThrow.h"
#include "platform/failure.h"
#include "platform/message.h"
#include "platform/steadyclock.h"
#include "platform/sync.h"

namespace {

// The number of the KOHError that f raises, 0 for none.
int errorOf(void (*f)(void*), void* arg) {
    // Only a KOHException becomes a number. Anything else passes through to the test framework and
    // fails the test.
    try {
        f(arg);
    } catch (const KOHException& e) {
        return codeOf(e.error());
    }
    return 0;
}
// Carries a lambda through the plain function pointer above by passing its address as the
// argument. It takes temporaries only: for a named lambda F would be a reference type, and F*
// would not compile.
template <typename F>
int errorOf(F&& f) {
    return errorOf([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

// fire runs inside dispatchMessages on the test's own thread, so the vector needs no lock.
struct CountingFunction : KOHTimerFunction {
    std::vector<unsigned long> ids;
    void fire(unsigned long id) override { ids.push_back(id); }
};

class KOHTimerTest : public ::testing::Test {
protected:
    // The clock starts at 0 and stands still until advance. TearDown has to bring the real one
    // back, because thread tests in the same process sleep through this clock.
    void SetUp() override { platform::steadyclock::setManual(0); }
    void TearDown() override { platform::steadyclock::setReal(); }
};

TEST_F(KOHTimerTest, SlotsAreTakenLowestFirstAndTheTableGrowsByTen) {
    std::vector<std::unique_ptr<KOHTimer>> timers;
    const TimerTable& table = htmlHelpMgr.timerTable;
    // The table belongs to the global manager and may have grown in earlier tests, so the
    // expectations are relative to its length now.
    unsigned long before = table.length();
    // Fill every free slot, then one more.
    while (table.length() == before) timers.push_back(std::make_unique<KOHTimer>());
    EXPECT_EQ(table.length(), before == 0 ? 10u : before + 10);
    // The expected id is 1001 when the table was empty, else 1000 plus the old length: a table
    // growing from 10 to 20 gives 1010.
    EXPECT_EQ(timers.back()->id(), (before == 0 ? 1 : before) + 1000);
    // The first timer made here has the lowest slot of them all. The growth has left higher slots
    // free, so getting this id back shows that the lowest is chosen.
    unsigned long freed = timers.front()->id();
    timers.erase(timers.begin());
    KOHTimer reused;
    EXPECT_EQ(reused.id(), freed);
}

TEST_F(KOHTimerTest, TextsStartStopAndErrors) {
    KOHTimer t;
    RString id(t.id());
    EXPECT_EQ(t.shortText(), RString("KOHTimer(") + id + ")");
    EXPECT_EQ(t.detailText(), RString("KOHTimer: id = ") + id + ", interval = 1000");
    CountingFunction f;
    t.stop();  // not started: nothing
    // No interval is given, so the timer keeps the 1000 shown in the text above.
    t.start(&f);
    EXPECT_TRUE(t.isStarted());
    EXPECT_EQ(t.detailText(), RString("KOHTimer: id = ") + id + ", interval = 1000, timer started");
    // 4 is kTimerStarted: a running timer has to be stopped before it can be started again.
    EXPECT_EQ(errorOf([&] { t.start(&f); }), 4);
    t.stop();
    EXPECT_FALSE(t.isStarted());
}

TEST_F(KOHTimerTest, ErrorsAreStandardExceptionsCarryingTheirNumber) {
    KOHTimer t;
    CountingFunction f;
    t.start(&f);
    try {
        t.start(&f);
        ADD_FAILURE() << "a second start threw nothing";
    } catch (const std::exception& e) {
        // The exception was caught as a plain std::exception; the two casts show that the same
        // object also serves handlers that know platform::Failure or KOHException.
        const auto* failure = dynamic_cast<const platform::Failure*>(&e);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->code(), 4);
        EXPECT_STREQ(e.what(), "Error 4");
        const auto* error = dynamic_cast<const KOHException*>(&e);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->error(), KOHError::kTimerStarted);
    }
    t.stop();
}

TEST_F(KOHTimerTest, FiresOnlyWhenDueInsideTheStartingThreadsDispatch) {
    KOHTimer t;
    CountingFunction f;
    t.setInterval(13000);
    t.start(&f);
    // One short of the interval of 13000, so nothing is due yet; the single step that follows
    // makes it exactly 13000.
    platform::steadyclock::advance(12999);
    platform::dispatchMessages(0);
    EXPECT_TRUE(f.ids.empty());
    platform::steadyclock::advance(1);
    platform::dispatchMessages(0);
    ASSERT_EQ(f.ids.size(), 1u);
    EXPECT_EQ(f.ids[0], t.id());
    // A new interval restarts the timer with it.
    t.setInterval(500);
    EXPECT_EQ(t.interval(), 500u);
    // The 500 count from the change of interval at 13000, which puts the second firing at 13500.
    platform::steadyclock::advance(500);
    platform::dispatchMessages(0);
    EXPECT_EQ(f.ids.size(), 2u);
    t.stop();
}

TEST_F(KOHTimerTest, DestroyingAStartedTimerStopsIt) {
    CountingFunction f;
    {
        KOHTimer t;
        t.start(&f, 100);
    }
    // The timer would have been due at 100. f lives outside the block, so a stray firing would be
    // recorded and not hit a dead object.
    platform::steadyclock::advance(1000);
    EXPECT_EQ(platform::dispatchMessages(0), 0);
    EXPECT_TRUE(f.ids.empty());
}

// Takes the mutex, reports it through taken and holds it until finish is set. With unlockAtEnd
// false the thread ends as the owner, which is how a mutex becomes abandoned.
struct Holder : KOHThreadFunction {
    KOHMutex* mutex;
    platform::Event taken{true, false}, finish{true, false};
    bool unlockAtEnd = true;
    void run() override {
        mutex->lock(KOH_INFINITE);
        taken.set();
        platform::waitForSingle(&finish, platform::kInfinite);
        if (unlockAtEnd) mutex->unlock();
    }
};

TEST(KOHMutexTest, TimeOutAndAbandonmentRaiseTheirCodes) {
    KOHUnnamedMutex m;
    Holder h;
    h.mutex = &m;
    h.unlockAtEnd = false;
    KOHThread worker;
    worker.start(&h);
    platform::waitForSingle(&h.taken, platform::kInfinite);
    // A time-out of 0 does not wait. The worker owns the mutex, so the result is 6, kLockTimedOut.
    EXPECT_EQ(errorOf([&] { KOHMutexLock lock(m, 0); }), 6);
    // The one lock counted is the worker's; the attempt that timed out has taken its own count
    // back.
    EXPECT_EQ(m.lockCount(), 1);
    platform::ThreadHandle wh = platform::duplicateThreadHandle(worker.handle());
    h.finish.set();
    // The mutex counts as abandoned only once its owner has ended, so the next attempt must not
    // come earlier.
    platform::waitForSingle(platform::waitableOf(wh), platform::kInfinite);
    platform::closeThreadHandle(wh);
    EXPECT_EQ(errorOf([&] { KOHMutexLock lock(m, 0); }), 7);
    // Given back after the report: usable again.
    EXPECT_EQ(errorOf([&] { KOHMutexLock lock(m, 0); }), 0);
}

struct Waiter : KOHThreadFunction {
    platform::Event go{true, false};
    RString seen;
    void run() override {
        // A null handle asks for the existing record of that id, which raises error 1 if there is
        // none. The variable the starter set on its own object is therefore visible here.
        KOHThread self(platform::currentThreadId(), nullptr);
        seen = self.threadVariable("IHTMLHelpWindow");
        platform::waitForSingle(&go, platform::kInfinite);
    }
};

TEST(KOHThreadTest, StartedThreadIsRecordedWithItsVariablesAndForgottenAtItsEnd) {
    Waiter w;
    KOHThread t;
    t.setThreadVariable("IHTMLHelpWindow", "true");
    t.start(&w);
    unsigned long id = t.id();
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, platform::currentThreadId());
    EXPECT_TRUE(t.isStarted());
    EXPECT_EQ(errorOf([&] { t.start(&w); }), 12);
    {
        KOHThread found(id, nullptr);
        EXPECT_EQ(found.threadVariable("IHTMLHelpWindow"), "true");
        // A name that was not set reads as empty text and raises nothing.
        EXPECT_EQ(found.threadVariable("other"), "");
    }
    platform::ThreadHandle h = platform::duplicateThreadHandle(t.handle());
    w.go.set();
    platform::waitForSingle(platform::waitableOf(h), platform::kInfinite);
    platform::closeThreadHandle(h);
    // seen is a plain string written by the worker; reading it is in order because the worker has
    // ended.
    EXPECT_EQ(w.seen, "true");
    EXPECT_FALSE(t.isStarted());
    // By the time the handle reports the end, the record must be gone too: 1 is kNoThreadRecord.
    EXPECT_EQ(errorOf([&] { KOHThread gone(id, nullptr); }), 1);
}

TEST(KOHThreadTest, SeventeenthVariableIsRefusedAndAnExistingOneReplaced) {
    KOHThread t;
    // The names "0" to "15" take all 16 places. Setting "3" again has to reuse its place, and "16"
    // would be the seventeenth name.
    for (int i = 0; i < 16; ++i) t.setThreadVariable(RString(i).text(), "x");
    t.setThreadVariable("3", "y");
    EXPECT_EQ(t.threadVariable("3"), "y");
    EXPECT_EQ(errorOf([&] { t.setThreadVariable("16", "x"); }), 11);
}

TEST(KOHThreadTest, StopEndsAWaitingWorkerAndItsRecord) {
    Waiter w;
    KOHThread t;
    t.start(&w);
    unsigned long id = t.id();
    platform::ThreadHandle h = platform::duplicateThreadHandle(t.handle());
    // go is not set in this test, so the worker can leave its wait only by being stopped.
    t.stop();
    EXPECT_EQ(platform::waitForSingle(platform::waitableOf(h), platform::kInfinite), platform::kWaitObject0);
    platform::closeThreadHandle(h);
    EXPECT_EQ(errorOf([&] { KOHThread gone(id, nullptr); }), 1);
    // The thread has already ended, so a second stop has nothing to end and raises 14,
    // kThreadNotTerminated.
    EXPECT_EQ(errorOf([&] { t.stop(); }), 14);
}

// A body handed over with its ownership is freed by its thread, whether it
// returns, is stopped while it waits, or never runs because the thread is
// running already.
struct OwnedWaiter : KOHThreadFunction {
    // Both members refer to objects of the test, because the body is gone before the test looks at
    // the count.
    std::atomic<int>& freed;
    platform::Event& go;
    OwnedWaiter(std::atomic<int>& f, platform::Event& g) : freed(f), go(g) {}
    ~OwnedWaiter() override { ++freed; }
    void run() override { platform::waitForSingle(&go, platform::kInfinite); }
};

TEST(KOHThreadTest, AnOwnedBodyIsFreedWhenItsThreadEndsHoweverItEnds) {
    std::atomic<int> freed{0};
    platform::Event go(true, false);
    {
        KOHThread t;
        t.start(std::make_unique<OwnedWaiter>(freed, go));
        EXPECT_EQ(errorOf([&] { t.start(std::make_unique<OwnedWaiter>(freed, go)); }), 12);
        EXPECT_EQ(freed.load(), 1);  // the refused one
        go.set();
        waitForStartedThreads(platform::kInfinite, false);
        // One refused body and one that returned.
        EXPECT_EQ(freed.load(), 2);
    }
    // go is still set from the first half; without the reset the next body would return by itself
    // and not be stopped in its wait.
    go.reset();
    KOHThread stopped;
    stopped.start(std::make_unique<OwnedWaiter>(freed, go));
    platform::ThreadHandle h = platform::duplicateThreadHandle(stopped.handle());
    stopped.stop();
    platform::waitForSingle(platform::waitableOf(h), platform::kInfinite);
    platform::closeThreadHandle(h);
    waitForStartedThreads(platform::kInfinite, false);
    // The third is the stopped body: its destructor has to run although its wait did not finish.
    EXPECT_EQ(freed.load(), 3);
}

// Nothing but a cancellation leaves a thread's body: a body that throws
// (an allocation failure, a library error, anything) ends its thread and
// record like one that returns, and the process goes on.
struct Thrower : KOHThreadFunction {
    int kind;
    explicit Thrower(int k) : kind(k) {}
    void run() override {
        if (kind == 0) throw std::bad_alloc();
        if (kind == 1) throw KOHException(KOHError::kLockTimedOut);
        // An int is no std::exception, so only a catch-all handler in the thread support can take
        // it.
        throw 42;
    }
};

TEST(KOHThreadTest, ABodyThatThrowsEndsOnlyItsThread) {
    for (int kind : {0, 1, 2}) {
        Thrower body(kind);
        KOHThread t;
        t.start(&body);
        unsigned long id = t.id();
        waitForStartedThreads(platform::kInfinite, false);
        EXPECT_FALSE(t.isStarted()) << kind;
        EXPECT_EQ(errorOf([&] { KOHThread gone(id, nullptr); }), 1) << kind;
    }
}

// A thread may start another just before it ends (a URL worker starts the
// worker of the browser starts so): the wait for the started threads
// covers the one it started, however closely its start and its starter's
// end fall on the wait's own steps.
struct Successor : KOHThreadFunction {
    std::atomic<bool> done{false};
    void run() override {
        // The short sleep gives the starter time to end first, so a wait that overlooked this
        // thread would find done still false.
        platform::steadyclock::sleepFor(1);
        done = true;
    }
};
struct Starter : KOHThreadFunction {
    Successor& next;
    explicit Starter(Successor& n) : next(n) {}
    void run() override {
        // This object goes away as run returns, while the thread it started carries on without it.
        KOHThread thread;
        thread.start(&next);
    }
};

TEST(KOHThreadTest, AThreadStartedByOneAsItEndsIsWaitedFor) {
    // Whether the start and the end collide with the wait is a matter of timing, hence the many
    // rounds. next and first belong to one round, so both threads have to be over before it
    // closes.
    for (int i = 0; i < 2000; ++i) {
        Successor next;
        Starter first(next);
        KOHThread t;
        t.start(&first);
        waitForStartedThreads(platform::kInfinite, false);
        ASSERT_TRUE(next.done) << "round " << i;
    }
}

// A start, once begun, runs through when its starter is cancelled: the
// cancellation comes at the starter's next point after it, and the thread
// it started runs with a record that the wait for the started threads
// sees.
struct HeldSuccessor : KOHThreadFunction {
    platform::Event release{true, false};
    std::atomic<bool> done{false};
    // Stays alive until the test sets release, so the final wait has a running thread to find.
    void run() override {
        platform::waitForSingle(&release, platform::kInfinite);
        done = true;
    }
};
struct CancelledStarter : KOHThreadFunction {
    HeldSuccessor& next;
    platform::Event ready{true, false};
    platform::Event go{true, false};
    std::atomic<bool> started{false};
    std::atomic<bool> cancelledAfter{false};
    explicit CancelledStarter(HeldSuccessor& n) : next(n) {}
    void run() override {
        std::unique_ptr<KOHThread> thread;
        {
            // Holds the cancellation back through the wait for go, which could otherwise be the
            // point where it strikes. It is then still pending when start is called.
            platform::CancelDeferred held;
            thread = std::make_unique<KOHThread>();
            ready.set();
            platform::waitForSingle(&go, platform::kInfinite);
        }
        thread->start(&next);
        started = true;
        try {
            platform::testCancel();
        } catch (platform::ThreadCancelled&) {
            cancelledAfter = true;
            // The handler only takes note. The cancellation has to travel on out of run for the
            // thread to end as a cancelled one.
            throw;
        }
    }
};

TEST(KOHThreadTest, AStarterCancelledWhileItStartsAThreadFinishesTheStartFirst) {
    HeldSuccessor next;
    CancelledStarter first(next);
    KOHThread t;
    t.start(&first);
    // The owning handle closes itself, also when one of the ASSERT lines leaves the test early.
    platform::OwnedThreadHandle h(platform::duplicateThreadHandle(t.handle()));
    platform::waitForSingle(&first.ready, platform::kInfinite);
    // Cancelling before go is set makes certain that the cancellation is pending when the worker
    // reaches start.
    ASSERT_TRUE(platform::cancelThread(h.get()));
    first.go.set();
    ASSERT_EQ(platform::waitForSingle(platform::waitableOf(h.get()), platform::kInfinite), platform::kWaitObject0);
    EXPECT_TRUE(first.started);
    EXPECT_TRUE(first.cancelledAfter);
    // The starter has ended by now and the thread it started is still held; its release lets the
    // last wait show that it had a record.
    next.release.set();
    waitForStartedThreads(platform::kInfinite, false);
    EXPECT_TRUE(next.done);
}

// A destructor's work is not cut short by a cancellation: it runs through,
// and the cancellation comes at the next point after it.
struct CancelledInADestructor : KOHThreadFunction {
    platform::Event cancelled{true, false};
    std::atomic<bool> finished{false};
    std::atomic<bool> unwound{false};
    void run() override {
        struct Guard {
            CancelledInADestructor& body;
            ~Guard() {
                quietly([this] {
                    // Waits until the test has cancelled the thread, so the sleep that follows
                    // meets a pending cancellation.
                    platform::waitForSingle(&body.cancelled, platform::kInfinite);
                    platform::steadyclock::sleepFor(1);  // a cancellation point
                    body.finished = true;
                });
            }
        };
        try {
            // guard is destroyed at the end of this block, so a cancellation that got out of its
            // destructor would be seen by the handler below and set unwound.
            Guard guard{*this};
        } catch (platform::ThreadCancelled&) {
            unwound = true;
            throw;
        }
        // The first point after the guard where the pending cancellation may be thrown. It lies
        // outside the try block, so unwound stays false.
        platform::testCancel();
    }
};

TEST(KOHThreadTest, ACancellationWaitsUntilADestructorsWorkIsDone) {
    CancelledInADestructor body;
    KOHThread t;
    t.start(&body);
    platform::ThreadHandle h = platform::duplicateThreadHandle(t.handle());
    ASSERT_TRUE(platform::cancelThread(h));
    body.cancelled.set();
    platform::waitForSingle(platform::waitableOf(h), platform::kInfinite);
    platform::closeThreadHandle(h);
    EXPECT_TRUE(body.finished);
    EXPECT_FALSE(body.unwound);  // thrown after the guard, at testCancel
}

TEST(KOHThreadTest, ArrayGrowsToTwiceItsSizePlusOne) {
    auto sizeOf = [] {
        RString text = KOHStartedThread::arrayText();
        // indexOf counts from 1 and ",arraySize=" has 11 characters, so at is the position of the
        // first digit.
        unsigned at = text.indexOf(",arraySize=") + 11;
        return text.substring(at).toInt();
    };
    int before = sizeOf();
    std::vector<std::unique_ptr<KOHThread>> records;
    std::vector<std::unique_ptr<Waiter>> bodies;
    // The bodies keep waiting, so their records stay and fill the array until one more start makes
    // it grow.
    while (sizeOf() == before) {
        bodies.push_back(std::make_unique<Waiter>());
        records.push_back(std::make_unique<KOHThread>());
        records.back()->start(bodies.back().get());
    }
    // A size of 10, for example, would become 21.
    EXPECT_EQ(sizeOf(), 2 * before + 1);
    // The threads use the bodies through plain pointers, so all of them are released and waited
    // for before the vectors go.
    for (auto& b : bodies) b->go.set();
    for (auto& r : records) KOHThisThread().waitForThread(*r);
}

TEST(KOHThreadTest, DetailTextsShowTheRecord) {
    KOHThread t;
    RString text = t.detailText();
    // Position 1 means that the text begins with this; 0 would mean not found.
    EXPECT_EQ(text.indexOf("KOHThread(,thread="), 1u);
    EXPECT_NE(text.indexOf("->KOHStartedThread(,id=KOHHandle(,handle=0),inArray=0,started=0,startedHere=0,"
                           "gxStartedHere=0,autoInitGX=1,slot=0,queueSize=30,stkSize=32768,fCount="),
              0u);
    EXPECT_NE(text.indexOf(",priorityLevel=-1,fnObj=0))"), 0u);
    EXPECT_EQ(KOHHandle(7).text(), "KOHHandle(,handle=7)");
}

// ---- waiting, suspending and ending threads ---------------------------------

// A body that runs what it is given.
struct Body : KOHThreadFunction {
    // The tests' lambdas capture their locals by reference, so a test has to wait for the thread
    // before it returns.
    std::function<void()> work;
    explicit Body(std::function<void()> w) : work(std::move(w)) {}
    void run() override { work(); }
};

// Polls up to 5 s for done; whether it came.
bool within5s(const std::function<bool()>& done) {
    // 500 sleeps of 10000 microseconds make the 5 s; the time that done itself takes comes on top.
    for (int i = 0; i < 500 && !done(); ++i) usleep(10000);
    return done();
}

TEST(KOHThreadWaits, WaitingForOneOfThreadsIsOverOnceOneHasEnded) {
    Waiter a, b;
    KOHThread ta, tb;
    ta.start(&a);
    tb.start(&b);
    a.go.set();
    KOHThisThread().waitForThread(ta);
    // a has ended before the wait: b still waits, and the wait is over.
    std::atomic<bool> back{false};
    Body any([&] {
        KOHThread* both[] = {&ta, &tb};
        // The wait runs on a thread of its own, so that one that does not end shows up as a failed
        // check and does not block the test here.
        KOHThisThread().waitForThreads(both, 2, FALSE);
        back = true;
    });
    KOHThread waiter;
    waiter.start(&any);
    EXPECT_TRUE(within5s([&] { return back.load(); })) << "the wait for one of two went on after one had ended";
    // b is let go only after the check, so nothing but the end of a can have ended the wait.
    b.go.set();
    KOHThisThread().waitForThread(waiter);
    KOHThisThread().waitForThread(tb);
}

TEST(KOHThreadWaits, WaitingForAllThreadsEndsOnlyWithTheLast) {
    Waiter a, b;
    KOHThread ta, tb;
    ta.start(&a);
    tb.start(&b);
    std::atomic<bool> back{false};
    Body every([&] {
        KOHThread* both[] = {&ta, &tb};
        KOHThisThread().waitForThreads(both, 2, TRUE);
        back = true;
    });
    KOHThread waiter;
    waiter.start(&every);
    a.go.set();
    KOHThisThread().waitForThread(ta);
    // No event tells that a wait is still going on, so a wrong early return gets 200 ms to show
    // itself.
    usleep(200000);
    EXPECT_FALSE(back.load());
    b.go.set();
    KOHThisThread().waitForThread(waiter);
    EXPECT_TRUE(back.load());
}

TEST(KOHThreadWaits, WaitingForAnyThreadAnswersTheOneThatEnded) {
    Waiter a, b;
    KOHThread ta, tb;
    ta.start(&a);
    tb.start(&b);
    unsigned long bId = tb.id();
    // b ends once the caller waits (a, should the wait miss b, after 20 s).
    std::thread ender([&] {
        // Gives the main thread half a second to enter its wait before b ends.
        usleep(500000);
        b.go.set();
        platform::waitForSingle(&a.go, 20000);
        a.go.set();
    });
    EXPECT_EQ(KOHThisThread().waitForAnyThread(), bId);
    // This also wakes ender from its wait of up to 20 s on the same event, so the join does not
    // take that long.
    a.go.set();
    ender.join();
    KOHThisThread().waitForThread(ta);
}

TEST(KOHThreadWaits, WaitingForAnyThreadTakesInAThreadStartedMeanwhile) {
    // The waiter's wait is on the main thread and the threads-changed event
    // at first; it goes on with the thread that starts meanwhile.
    std::atomic<unsigned long> ended{0};
    Body waiting([&] { ended = KOHThisThread().waitForAnyThread(); });
    KOHThread waiter;
    waiter.start(&waiting);
    // Lets the waiter settle into its wait before the new thread exists; the pause after the start
    // lets it take that thread in before it ends.
    usleep(300000);
    Waiter c;
    KOHThread tc;
    tc.start(&c);
    unsigned long cId = tc.id();
    usleep(500000);
    c.go.set();
    KOHThisThread().waitForThread(tc);
    if (!within5s([&] { return ended.load() != 0; })) {
        ADD_FAILURE() << "the wait for any thread missed the thread started meanwhile";
        // The waiter would otherwise go on waiting while it holds a reference to ended, a local of
        // this test.
        waiter.stop();
        return;
    }
    EXPECT_EQ(ended.load(), cId);
    KOHThisThread().waitForThread(waiter);
}

// Counts its rounds, each through a sleep (a cancellation point).
struct Ticker : KOHThreadFunction {
    std::atomic<int> ticks{0};
    std::atomic<bool> stop{false};
    void run() override {
        while (!stop) {
            // A suspension takes hold at a sleep, so this call is what makes the loop suspendable.
            KOHThisThread().sleep(1);
            ++ticks;
        }
    }
};

TEST(KOHThreadWaits, ASuspendedThreadStopsAtItsNextSleepUntilResumed) {
    Ticker k;
    KOHThread t;
    t.start(&k);
    // More than five rounds show that the thread is really running, so that standing still later
    // means something.
    ASSERT_TRUE(within5s([&] { return k.ticks > 5; }));
    t.suspend();
    // At most one more round once the suspension is asked for.
    int seen = -1;
    // The thread counts as halted once its count stays the same for 100 ms; running, it would have
    // gone through many rounds in that time.
    ASSERT_TRUE(within5s([&] {
        int now = k.ticks;
        usleep(100000);
        bool still = k.ticks == now;
        seen = now;
        return still;
    }));
    usleep(300000);
    EXPECT_EQ(k.ticks.load(), seen);
    t.resume();
    EXPECT_TRUE(within5s([&] { return k.ticks > seen; }));
    EXPECT_EQ(errorOf([&] { t.resume(); }), 17);  // not suspended
    // Set only after the resume, because a suspended thread would not come round to read it.
    k.stop = true;
    KOHThisThread().waitForThread(t);
}

TEST(KOHThreadWaits, AThreadThatSuspendsItselfGoesOnWhenResumed) {
    std::atomic<bool> reached{false};
    Body self([&] {
        KOHThisThread().suspend();
        // Asking for the suspension does not halt the thread at once; even a sleep of 0 is a point
        // where it takes hold, before reached is set.
        KOHThisThread().sleep(0);
        reached = true;
    });
    KOHThread t;
    t.start(&self);
    usleep(200000);
    EXPECT_FALSE(reached.load());
    t.resume();
    EXPECT_TRUE(within5s([&] { return reached.load(); }));
    KOHThisThread().waitForThread(t);
}

TEST(KOHThreadWaits, ExitOnAWorkerEndsOnlyThatThreadAndItsRecord) {
    std::atomic<bool> after{false};
    Body leaving([&] {
        // exit does not return. On a worker it ends the thread alone; on the main thread it ends
        // the process, as the last test shows.
        KOHThisThread().exit(3);
        after = true;  // never reached
    });
    KOHThread t;
    t.start(&leaving);
    unsigned long id = t.id();
    KOHThisThread().waitForThread(t);
    EXPECT_FALSE(after.load());
    EXPECT_FALSE(t.isStarted());
    EXPECT_EQ(errorOf([&] { KOHThread gone(id, nullptr); }), 1);
}

TEST(KOHThreadWaits, AThreadStartedElsewhereIsRecordedByItsHandleAndSeenToEnd) {
    platform::Event go{true, false}, ready{true, false};
    std::atomic<unsigned long> id{0};
    std::atomic<platform::ThreadHandle> handle{nullptr};
    std::thread other([&] {
        handle = platform::duplicateCurrentThreadHandle();
        id = platform::currentThreadId();
        // Set last, so that the id and the handle are both in place when the test goes on.
        ready.set();
        platform::waitForSingle(&go, platform::kInfinite);
    });
    platform::waitForSingle(&ready, platform::kInfinite);
    // With a handle the constructor makes a record for a thread the library did not start; with
    // null, as two lines below, it only looks one up.
    KOHThread recorded(id, handle);
    // The record still notices the end of the thread after this, so it does not depend on the
    // caller's handle.
    platform::closeThreadHandle(handle);
    EXPECT_EQ(errorOf([&] { KOHThread found(id, nullptr); }), 0);
    EXPECT_EQ(recorded.id(), id.load());
    EXPECT_TRUE(recorded.isStarted());
    go.set();
    other.join();
    // The thread ends outside the library's own start and end, so the test polls and does not
    // expect the change right at the join.
    EXPECT_TRUE(within5s([&] { return !recorded.isStarted(); }));
}

TEST(KOHThreadDeathTest, ExitOnTheMainThreadEndsTheProcess) {
    // This style runs the test binary anew for the death test and does not continue in a plain
    // fork, which matters in a process that has had several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(htmlHelpMgr.threadSupport.thisThread.exit(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace
