// The library as a busy application uses it: several threads at once,
// quick requests that overlap, re-initialisations while requests run, and
// requests for new browsers that must wait out the browser-start spacing.
// Each case runs client_stress (bounded in time) and reads the log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "tests/client/LogFile.h"
#include "tests/client/TestPaths.h"
#include "tests/support/RunProgram.h"

namespace {

using testsupport::TempDir;
using Lines = std::vector<std::string>;

// The environment of a host program run in dir: its log, DDE sockets,
// registry answers and browser stand-in record there, the real clock.
testsupport::RunOptions hostOptions(const TempDir& dir) {
    mkdir(dir.file("dde").c_str(), 0700);
    testsupport::RunOptions options;
    options.setEnv["TMP"] = dir.path();
    options.setEnv["KOH_DDE_DIR"] = dir.file("dde");
    options.setEnv["KOH_REGISTRY_FILE"] = dir.file("none");
    options.setEnv["KOH_STUB_LOG"] = dir.file("browsers");
    options.unsetEnv = {"KOH_CLOCK"};
    return options;
}

const char kWorkerEnd[] = " Leave IHtmlHelpStatics::loadUrlGo(const char*,Bool)";

// The topic of request i (as client_stress makes them).
std::string topic(int i) { return "main/" + std::string(static_cast<size_t>(i % 7) * 40, 'a') + ".htm"; }

class BusyApplication : public ::testing::Test {
protected:
    TempDir dir;

    // Runs client_stress with an instance file of these lines (the log on,
    // no servers).
    Lines run(const std::vector<std::string>& words, const std::string& instance) {
        dir.write("help.cfg", "HTMLHELP_LOG=1\nSTART_LITE_DAEMON=0\n" + instance);
        std::vector<std::string> args{words[0], dir.file("help.cfg")};
        args.insert(args.end(), words.begin() + 1, words.end());
        testsupport::RunOptions options = hostOptions(dir);
        testsupport::RunResult r =
            testsupport::runProgram(testsupport::testsDirectory() + "/client_stress", args, options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "done\n") << r.err;
        return testsupport::helpLogLines(dir.path());
    }

    static long count(const Lines& log, const std::string& text) { return std::count(log.begin(), log.end(), text); }
    static long countEnding(const Lines& log, const std::string& tail) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& l) {
            return l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
        });
    }
    // Every request reached its worker's end and built its URL on the
    // base, and nothing failed on the way; each thread asked for topics
    // 0 to perThread - 1.
    static void expectAllServed(const Lines& log, int threads, int perThread, const std::string& base) {
        long requests = static_cast<long>(threads) * perThread;
        EXPECT_EQ(countEnding(log, kWorkerEnd), requests);
        for (int i = 0; i < perThread && i < 7; ++i) {
            long same = threads * ((perThread - i + 6) / 7);  // requests i, i + 7, i + 14, ...
            EXPECT_EQ(count(log, "...with parms(" + topic(i) + ", HTML_HELP_URL, 0)"), same) << i;
            EXPECT_EQ(count(log, "loadUrlGo change: " + base + topic(i)), same) << i;
        }
        for (const std::string& l : log) {
            EXPECT_TRUE(l.rfind("loadUrlGo change: ", 0) != 0 || l.rfind("loadUrlGo change: " + base + "main/", 0) == 0)
                << l;
            EXPECT_NE(l, "Unidentified exception caught");
            EXPECT_NE(l.rfind("Error ", 0), 0u) << l;
        }
        EXPECT_GE(count(log, "Looks like the timer is Not Started"), 1);
    }
};

const char kNetscape[] = "HTML_BROWSER=netscape\nHTML_HOSTNAME=server:1\nZIPPED_WEB=0\n";

TEST_F(BusyApplication, SixteenThreadsAskAtOnce) {
    Lines log = run({"threads", "16", "10"}, kNetscape);
    expectAllServed(log, 16, 10, "http://server:1/");
}

TEST_F(BusyApplication, QuickRequestsFromOneThreadOverlapInTheirWorkers) {
    Lines log = run({"quick", "300"}, kNetscape);
    expectAllServed(log, 1, 300, "http://server:1/");
}

// Every initialisation reads the settings anew: a worker building its URL
// meanwhile sees the old settings or the new ones, never the defaults.
TEST_F(BusyApplication, ReinitialisationsWhileRequestsRunTearNoSettings) {
    Lines log = run({"reinit", "100"}, "HTML_BROWSER=netscape\nHTML_HOSTNAME=myhost:1\nZIPPED_WEB=0\n");
    expectAllServed(log, 1, 100, "http://myhost:1/");
    EXPECT_GT(count(log, "...with parms(<null>, HTML_HELP_NOSERVER, 0)"), 0);
    EXPECT_GT(count(log, "...with parms(<null>, **UNKNOWN REQUEST**, 0)"), 0);
    EXPECT_GT(count(log, "...with parms(" + dir.file("help.cfg") + ", HTML_HELP_OPENINSTANCE, 0)"), 1);
}

// Browser starts are spaced 7 seconds apart: the waiting is done by the
// workers, so every request returns at once, long before the first
// spaced start has waited its time.
TEST_F(BusyApplication, RequestsForNewBrowsersReturnWhileTheStartsWaitTheirTurn) {
    Lines log = run({"spaced", "20"}, "HTML_BROWSER=" + testsupport::stubDirectory() + "/browserstub\n");
    EXPECT_EQ(countEnding(log, ", HTML_HELP_URL, 0)"), 20);
    auto marker = std::find(log.begin(), log.end(), "...with parms(<null>, HTML_HELP_CONTENTS, 999)");
    ASSERT_NE(marker, log.end());
    EXPECT_EQ(std::find(log.begin(), marker, "finished sleeping now!"), marker);
    EXPECT_GE(count(log, " browser previously started within 7 seconds - gone to sleep"), 1);
    EXPECT_TRUE(testsupport::recordedWithin(dir.file("browsers"), "browserstub|"));
}

}  // namespace

// ---- a host that forks ------------------------------------------------------

// The child of a fork has only the forking thread: the library starts there
// as if just loaded, whatever the parent's workers, locks and waits were.
// (The children leave the parent's unfinished requests behind, so leaks are
// not looked for in them; ThreadSanitizer is told to let a forked child go
// on, and fork_app.cpp says what its children leave out.)
class ForkingHost : public ::testing::Test {
protected:
    TempDir dir;

    testsupport::RunResult run(const std::vector<std::string>& words) {
        std::string stub = "HTML_BROWSER=" + testsupport::stubDirectory() + "/browserstub\nZIPPED_WEB=0\n";
        dir.write("parent.cfg", "HTMLHELP_LOG=1\nSTART_LITE_DAEMON=0\nHTML_BROWSER=netscape\n");
        dir.write("stub.cfg", "HTMLHELP_LOG=1\nSTART_LITE_DAEMON=0\n" + stub);
        dir.write("child.cfg", "HTMLHELP_LOG=1\nSTART_LITE_DAEMON=0\n" + stub);
        std::vector<std::string> args{words[0], dir.path()};
        args.insert(args.end(), words.begin() + 1, words.end());
        testsupport::RunOptions options = hostOptions(dir);
        options.setEnv["ASAN_OPTIONS"] = "detect_leaks=0";
        options.setEnv["TSAN_OPTIONS"] = "die_after_fork=0";
        return testsupport::runProgram(testsupport::testsDirectory() + "/client_fork", args, options);
    }
};

TEST_F(ForkingHost, AChildThatOnlyExitsEndsAtOnce) {
    testsupport::RunResult r = run({"exit"});
    EXPECT_EQ(r.out, "done\n") << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ForkingHost, AChildsOwnRequestReachesTheBrowser) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer cannot follow a thread started in the child of a multi-threaded process";
#endif
    testsupport::RunResult r = run({"call"});
    EXPECT_EQ(r.out, "done\n") << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(testsupport::recordedWithin(dir.file("browsers"), "main/child0.htm"));
}

// The C library's time-zone lock, which the log's localtime_r takes, cannot
// be taken back by a child forked while another thread held it: the fork
// waits until no thread is inside the log.
TEST_F(ForkingHost, AChildForkedWhileAThreadIsInsideTheLogEnds) {
    // The thread that leaves the log goes on at once, allocating while the
    // host forks, and AddressSanitizer's allocator (GCC 12) takes no lock
    // across a fork: now and then a child forked so waits for ever at its
    // first allocation, whatever the library does. The builds with
    // ThreadSanitizer and without sanitizers run this test.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator does not survive a fork while another thread allocates";
#endif
    testsupport::RunResult r = run({"inlog"});
    EXPECT_EQ(r.out, "done\n") << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ForkingHost, ChildrenForkedWhileEightThreadsCallAllEnd) {
    // Neither sanitizer's runtime (GCC 12) locks its allocator across a
    // fork: a child may wait forever for a lock that a thread of the parent
    // held. The build without sanitizers runs this test.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator does not survive a fork of a busy process";
#endif
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's allocator does not survive a fork of a busy process";
#endif
    testsupport::RunResult r = run({"busy", "200"});
    EXPECT_EQ(r.out, "done\n") << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}
