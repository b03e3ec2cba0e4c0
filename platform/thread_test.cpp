/*
 * These tests pin down the behaviour of the platform layer's threads, waitable objects,
 * cancellation, thread-local slots, clock and timers. Most start a lambda through run and steer it
 * with events, so that each check happens at a known point of the other thread's progress. Results
 * a thread writes into the test's locals are read after its handle is signalled or it has been
 * joined. The lambdas and the objects they capture live on the test's stack, so a test has to see
 * its thread end before it returns. The ManualClock tests replace real time with a clock they move
 * themselves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/message.h"
#include "platform/steadyclock.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {

using namespace platform;

// Runs a lambda on a platform thread and returns its handle.
template <typename F>
ThreadHandle run(F* body, ThreadId* id = nullptr) {
    // The captureless lambda converts to a plain function pointer and gets the body back from the
    // void pointer. Only the address of the body is passed, so the caller must keep it alive until
    // the thread has ended.
    return beginThread([](void* p) { (*static_cast<F*>(p))(); }, body, 0, id);
}

TEST(PlatformThread, StartedThreadHasItsOwnIdAndSignalsItsEnd) {
    std::atomic<ThreadId> seen{0};
    Event go(true, false);
    auto body = [&] {
        seen = currentThreadId();
        // Holding the thread here keeps it running while the test compares ids and expects the
        // zero wait on its handle to time out.
        waitForSingle(&go, kInfinite);
    };
    ThreadId id = 0;
    ThreadHandle h = run(&body, &id);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(id, currentThreadId());
    EXPECT_EQ(threadIdOf(h), id);
    EXPECT_EQ(waitForSingle(waitableOf(h), 0), kWaitTimeout);
    go.set();
    EXPECT_EQ(waitForSingle(waitableOf(h), kInfinite), kWaitObject0);
    EXPECT_EQ(seen.load(), id);
    EXPECT_TRUE(threadEnded(h));
    EXPECT_TRUE(closeThreadHandle(h));
}

TEST(PlatformThread, MutexHeldElsewhereTimesOutAndIsAbandonedWhenItsOwnerEnds) {
    Mutex m;
    Event taken(true, false), finish(true, false);
    auto body = [&] {
        waitForSingle(&m, kInfinite);
        taken.set();
        // The manual-reset event taken has told the test that the mutex is owned, so the timeout
        // and the refused release below cannot happen too early.
        waitForSingle(&finish, kInfinite);  // ends without releasing
    };
    ThreadHandle h = run(&body);
    waitForSingle(&taken, kInfinite);
    EXPECT_EQ(waitForSingle(&m, 0), kWaitTimeout);
    EXPECT_FALSE(m.release());  // not ours
    finish.set();
    waitForSingle(waitableOf(h), kInfinite);
    // The abandoned result still hands over ownership. The next wait is therefore a recursive one,
    // and two releases are needed before the third is refused.
    EXPECT_EQ(waitForSingle(&m, 0), kWaitAbandoned0);
    EXPECT_EQ(waitForSingle(&m, 0), kWaitObject0);  // recursive
    EXPECT_TRUE(m.release());
    EXPECT_TRUE(m.release());
    EXPECT_FALSE(m.release());
    closeThreadHandle(h);
}

TEST(PlatformThread, EventsSemaphoresAndWaitsOnSeveralObjects) {
    // The first argument selects manual reset, the second the initial state. The auto-reset event
    // starts set and is consumed by the first wait, so the second one times out.
    Event autoReset(false, true), manual(true, false);
    EXPECT_EQ(waitForSingle(&autoReset, 0), kWaitObject0);
    EXPECT_EQ(waitForSingle(&autoReset, 0), kWaitTimeout);
    Semaphore s(1, 1);
    // The count already stands at its maximum of 1, so a release is refused.
    EXPECT_FALSE(s.release());
    WaitObject* both[] = {&manual, &s};
    // The manual event at index 0 is not set, so the semaphore at index 1 satisfies the wait. That
    // takes its only unit, which is why the same call then times out.
    EXPECT_EQ(waitForMultiple(2, both, false, 0), kWaitObject0 + 1);
    EXPECT_EQ(waitForMultiple(2, both, false, 0), kWaitTimeout);
    manual.set();
    EXPECT_EQ(waitForMultiple(2, both, true, 0), kWaitTimeout);  // the semaphore is taken
    EXPECT_TRUE(s.release());
    EXPECT_EQ(waitForMultiple(2, both, true, 0), kWaitObject0);
    EXPECT_EQ(waitForSingle(&manual, 0), kWaitObject0);  // manual reset stays set
    EXPECT_EQ(waitForMultiple(0, both, false, 0), kWaitFailed);
    EXPECT_EQ(waitForSingle(nullptr, 0), kWaitFailed);
}

TEST(PlatformThread, CancelUnwindsAWaitingThreadAndReleasesItsGuards) {
    Event never(true, false), started(true, false);
    std::atomic<bool> guardReleased{false}, pastWait{false};
    struct Guard {
        std::atomic<bool>& flag;
        ~Guard() { flag = true; }
    };
    auto body = [&] {
        Guard g{guardReleased};
        // Set after the guard exists, so the cancel cannot come before there is something to
        // unwind. It may still arrive just before the wait begins, and the same outcome is
        // expected.
        started.set();
        waitForSingle(&never, kInfinite);
        pastWait = true;
    };
    ThreadHandle h = run(&body);
    waitForSingle(&started, kInfinite);
    EXPECT_TRUE(cancelThread(h));
    EXPECT_EQ(waitForSingle(waitableOf(h), kInfinite), kWaitObject0);
    EXPECT_TRUE(guardReleased);
    EXPECT_FALSE(pastWait);
    EXPECT_FALSE(cancelThread(h));  // ended
    closeThreadHandle(h);
}

TEST(PlatformThread, SuspendedThreadStopsAtItsNextCancellationPoint) {
    std::atomic<int> steps{0};
    // Both events reset themselves, so each set lets exactly one wait through and the two threads
    // advance in step.
    Event step(false, false), stepped(false, false);
    auto body = [&] {
        for (int i = 0; i < 2; ++i) {
            waitForSingle(&step, kInfinite);
            ++steps;
            stepped.set();
        }
    };
    ThreadHandle h = run(&body);
    step.set();
    waitForSingle(&stepped, kInfinite);
    EXPECT_TRUE(suspendThread(h));
    // The step stays signalled while the thread is suspended. The count remains 1 during the short
    // wait, and after the resume the thread picks up this same signal and reaches 2.
    step.set();
    EXPECT_EQ(waitForSingle(&stepped, 50), kWaitTimeout);
    EXPECT_EQ(steps.load(), 1);
    EXPECT_TRUE(resumeThread(h));
    // The thread is no longer suspended, so a second resume reports false.
    EXPECT_FALSE(resumeThread(h));
    waitForSingle(&stepped, kInfinite);
    EXPECT_EQ(steps.load(), 2);
    waitForSingle(waitableOf(h), kInfinite);
    closeThreadHandle(h);
}

TEST(PlatformThread, AThreadNotStartedHereSignalsItsHandleWhenItEnds) {
    ThreadHandle h = nullptr;
    std::thread other([&h] { h = duplicateCurrentThreadHandle(); });
    // The join orders the write of h before the read below, and shows that the duplicated handle
    // outlives the thread it stands for.
    other.join();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(threadEnded(h));
    EXPECT_EQ(waitForSingle(waitableOf(h), 0), kWaitObject0);
    closeThreadHandle(h);
}

TEST(PlatformThread, JoiningTheStartedThreadsWaitsUntilTheyAreGone) {
    Event never(true, false);
    std::atomic<bool> unwound{false};
    struct Guard {
        std::atomic<bool>& done;
        ~Guard() { done = true; }
    };
    auto body = [&] {
        Guard guard{unwound};
        waitForSingle(&never, kInfinite);
    };
    ThreadHandle h = run(&body);
    ASSERT_NE(h, nullptr);
    // Nothing sets the event the thread waits on, so without this cancel the join below would have
    // no end to wait for.
    EXPECT_TRUE(cancelThread(h));
    joinStartedThreads();
    EXPECT_TRUE(unwound);
    EXPECT_TRUE(threadEnded(h));
    closeThreadHandle(h);
}

TEST(PlatformThread, ThreadLocalSlotsHoldOneValuePerThread) {
    unsigned slot = tlsAlloc();
    ASSERT_NE(slot, kTlsOutOfIndexes);
    int mine = 1, theirs = 2;
    EXPECT_TRUE(tlsSetValue(slot, &mine));
    // Starts non-null so that the null found later proves that the thread really read its own,
    // still empty slot.
    void* seenThere = &mine;
    auto body = [&] {
        seenThere = tlsGetValue(slot);
        tlsSetValue(slot, &theirs);
    };
    ThreadHandle h = run(&body);
    waitForSingle(waitableOf(h), kInfinite);
    closeThreadHandle(h);
    EXPECT_EQ(seenThere, nullptr);
    EXPECT_EQ(tlsGetValue(slot), &mine);
    EXPECT_TRUE(tlsFree(slot));
    EXPECT_EQ(tlsGetValue(kTlsOutOfIndexes), nullptr);
}

// Starts each test at 1000000 ms and goes back to real time afterwards, even when an assertion has
// failed, so that later tests do not inherit a standing clock.
class ManualClock : public ::testing::Test {
protected:
    void SetUp() override { steadyclock::setManual(1000000); }
    void TearDown() override { steadyclock::setReal(); }
};

TEST_F(ManualClock, SleepTakesItsTimeAtOnce) {
    steadyclock::sleepFor(7000);
    EXPECT_EQ(steadyclock::nowMilliseconds(), 1007000);
    EXPECT_EQ(steadyclock::sleptMilliseconds(), 7000);
    steadyclock::advance(500);
    // The clock is at 1007500 ms here, and the seconds are cut off rather than rounded.
    EXPECT_EQ(steadyclock::nowSeconds(), 1007);
}

// Kept at namespace scope because the timer callback is a plain function that receives nothing but
// the id.
std::vector<unsigned long> fired;
void recordFire(unsigned long id) { fired.push_back(id); }

TEST_F(ManualClock, TimersFireOnlyInTheirOwnThreadsDispatchWhenDue) {
    fired.clear();
    unsigned long id = setThreadTimer(13000, recordFire);
    ASSERT_NE(id, 0u);
    // The timer is due at 1013000. This stops one millisecond short of it, and the next advance
    // reaches it exactly.
    steadyclock::advance(12999);
    EXPECT_EQ(dispatchMessages(0), 0);
    steadyclock::advance(1);
    // Another thread's dispatch does not see it.
    auto body = [] { dispatchMessages(0); };
    ThreadHandle h = run(&body);
    waitForSingle(waitableOf(h), kInfinite);
    closeThreadHandle(h);
    EXPECT_TRUE(fired.empty());
    steadyclock::advance(3 * 13000);  // several intervals: one call
    EXPECT_EQ(dispatchMessages(0), 1);
    EXPECT_EQ(fired, std::vector<unsigned long>{id});
    EXPECT_EQ(dispatchMessages(0), 0);
    // Makes the timer due again, so the empty dispatch after the kill shows that a due but
    // undelivered call is dropped too.
    steadyclock::advance(13000);
    EXPECT_TRUE(killThreadTimer(id));
    EXPECT_EQ(dispatchMessages(0), 0);
    EXPECT_FALSE(killThreadTimer(id));
    EXPECT_EQ(setThreadTimer(10, nullptr), 0u);
}

}  // namespace
