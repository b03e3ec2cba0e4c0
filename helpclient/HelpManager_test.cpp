#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "helpclient/FunctionTrace.h"
#include "helpclient/NoThrow.h"
#include "tests/client/ClientFixture.h"

namespace {

using testsupport::ClientTest;

class Settings : public ClientTest {
protected:
    RString value(const char* name) { return htmlHelpMgr.instanceValue(name); }
};

TEST_F(Settings, BeforeAnInstanceFileEveryKeyReadsZero) {
    htmlHelpMgr.initLog(FALSE);  // HTMLHELP_LOG reads "0": the log opens
    std::unique_ptr<char[]> v = htmlHelpMgr.getInstanceValue("HELP");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v.get(), "0");
    EXPECT_TRUE(logHas("CFG ===> getInstanceValue(HELP) returned '0'"));
    EXPECT_EQ(htmlHelpMgr.currentSettings()->host, "0");
}

TEST_F(Settings, InstanceFileLinesAndValues) {
    std::string longValue(1100, 'v');
    openInstance(
        "HTMLHELP_LOG=1\n"
        "HELP_EXE=a.exe\n"
        "CGI_BIN_DIR=cgi-bin extra\n"
        "KOHELP=\"x y\"\n"
        "X= a\n"
        "help_exe=lower\n"
        "# HELP=commented\n"
        "no equals sign\n"
        "A=b=c\n"
        "QUOTED=\"a b\r\n"
        "TRAIL=t  \r\n"
        "LONG=" +
        longValue +
        "\n"
        "HELP_EXE=b.exe\n"
        "LAST=not taken");
    EXPECT_EQ(value("HELP_EXE"), "b.exe");
    EXPECT_EQ(value("CGI_BIN_DIR"), "cgi-bin");
    EXPECT_EQ(value("KOHELP"), "\"x y\"");
    EXPECT_EQ(value("X"), "");
    EXPECT_EQ(htmlHelpMgr.getInstanceValue("X"), nullptr);
    EXPECT_EQ(value("help_exe"), "lower");
    EXPECT_EQ(value("HELP"), "");
    EXPECT_EQ(value("A"), "b=c");
    EXPECT_EQ(value("QUOTED"), "\"a");  // a quote only in the first place does not count
    EXPECT_EQ(value("TRAIL"), "t");
    EXPECT_EQ(value("LONG"), std::string(1018, 'v').c_str());  // 1023 characters per read
    EXPECT_EQ(value("LAST"), "");
    EXPECT_TRUE(logHas("CFG ===> Initial Configuration Value(cgi-bin extra)"));
    EXPECT_TRUE(logHas("...with parms(" + dir + "/instance.cfg, HTML_HELP_OPENINSTANCE, 0)"));
}

TEST_F(Settings, AFileThatCannotBeOpenedLeavesEveryKeyAbsent) {
    std::string missing = dir + "/missing.cfg";
    HtmlHelp(&missing[0], HTML_HELP_OPENINSTANCE, 0);
    EXPECT_EQ(value("HELP"), "");
    EXPECT_FALSE(htmlHelpMgr.hasInstanceFile());
    EXPECT_FALSE(htmlHelpMgr.log.isOpen());  // HTMLHELP_LOG is absent now
}

TEST_F(Settings, NumbersReadTheirLeadingDigitsAndAnyLogValueOpensTheLog) {
    openInstance("HTMLHELP_LOG=0\nSTART_LITE_DAEMON=no\nSTART_SIFT_DAEMON=12x\nHTML_HOSTNAME=server:80\n");
    EXPECT_TRUE(htmlHelpMgr.log.isOpen());
    EXPECT_EQ(htmlHelpMgr.currentSettings()->liteDaemon, 0);
    EXPECT_EQ(htmlHelpMgr.currentSettings()->siftDaemon, 12);
    EXPECT_EQ(htmlHelpMgr.currentSettings()->zippedWeb, 1);
    EXPECT_EQ(htmlHelpMgr.currentSettings()->host, "server:80");
    openInstance("HTMLHELP_LOG=1\n");
    EXPECT_EQ(htmlHelpMgr.currentSettings()->host, "localhost:49213");
    EXPECT_EQ(htmlHelpMgr.currentSettings()->liteDaemon, 1);
}

TEST_F(Settings, AnInitialisationReplacesTheSettingsWhole) {
    openInstance("HTMLHELP_LOG=1\nHTML_HOSTNAME=one:1\nZIPPED_WEB=0\n");
    std::shared_ptr<const HelpSettings> before = htmlHelpMgr.currentSettings();
    openInstance("HTMLHELP_LOG=1\nHTML_HOSTNAME=two:2\n");
    EXPECT_EQ(before->host, "one:1");  // what a reader took stays as it was
    EXPECT_EQ(before->zippedWeb, 0);
    EXPECT_EQ(htmlHelpMgr.currentSettings()->host, "two:2");
    EXPECT_EQ(htmlHelpMgr.currentSettings()->zippedWeb, 1);
}

TEST_F(Settings, ExceptionsInsideTheLibraryBecomeTheFailureResult) {
    openInstance(quiet());
    EXPECT_EQ(noThrow(htmlHelpMgr.log, 7, []() -> int { throw KOHException(KOHError::kTimerStarted); }), 7);
    EXPECT_TRUE(logHas("Error 4 caught"));
    EXPECT_EQ(noThrow(htmlHelpMgr.log, 0, []() -> int { throw std::runtime_error("x"); }), 0);
    EXPECT_EQ(noThrow(htmlHelpMgr.log, 3, []() -> int { throw std::bad_alloc(); }), 3);
    EXPECT_TRUE(logHas("Out of memory caught"));
    EXPECT_TRUE(logHas("Unidentified exception caught"));
    // A cancelled worker still unwinds.
    EXPECT_THROW(noThrow(htmlHelpMgr.log, 0, []() -> int { throw platform::ThreadCancelled(); }),
                 platform::ThreadCancelled);
}

TEST_F(Settings, LogLinesHaveTheirHeadAndTheFileIsPrivate) {
    openInstance(quiet());
    htmlHelpMgr.writeLog("checking Browser");
    std::ifstream in(logPath(), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "HLP CLNT yyyy/mm/dd hh:mm:ss pppp:tttt text" and CR LF.
    size_t at = all.rfind("HLP CLNT ");
    ASSERT_NE(at, std::string::npos);
    std::string line = all.substr(at);
    const std::string shape = "HLP CLNT 9999/99/99 99:99:99 ";
    for (size_t i = 0; i < shape.size(); ++i)
        EXPECT_TRUE(shape[i] == '9' ? isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == shape[i]) << line;
    EXPECT_EQ(line.substr(line.size() - 19), " checking Browser\r\n");
    struct stat st;
    ASSERT_EQ(stat(logPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(logPath().substr(dir.size() + 1, 4), "HTML");
}

TEST_F(Settings, TracedFunctionsLogEnterAndLeaveAtTheirDepth) {
    openInstance(quiet());
    {
        FunctionTrace outer(htmlHelpMgr.log, "outer()");
        FunctionTrace inner(htmlHelpMgr.log, "inner()");
    }
    std::vector<std::string> l = log();
    std::vector<std::string> tail(l.end() - 4, l.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"001 Enter outer()", "002 Enter inner()", "002 Leave inner()",
                                              "001 Leave outer()"}));
}

// ---- browser ------------------------------------------------------------

class Browser : public ClientTest {
protected:
    void registry(const std::string& text) { write("registry", text); }
};

// The kind is told without case, the command keeps its own: a path names
// its file by its exact case.
TEST_F(Browser, RegistryInternetExplorerCommandKeepsItsCaseWithoutNohome) {
    registry("[.htm]\n@=htmlfile\n[htmlfile\\shell\\open\\command]\n@=C:\\IE\\IEXPLORE.EXE -nohome\n");
    openInstance("HTMLHELP_LOG=1\n");
    htmlHelpMgr.initLog(FALSE);  // again, now with the log open
    EXPECT_TRUE(htmlHelpMgr.currentSettings()->browserFound);
    EXPECT_EQ(htmlHelpMgr.currentSettings()->browserCommand, "C:\\IE\\IEXPLORE.EXE  ");
    EXPECT_TRUE(htmlHelpMgr.currentSettings()->isInternetExplorer);
    EXPECT_FALSE(htmlHelpMgr.currentSettings()->isNetscape);
    EXPECT_TRUE(logHas("Found in Registry: htmlfile"));
}

TEST_F(Browser, AConfiguredCommandKeepsItsCase) {
    openInstance(quiet() + "HTML_BROWSER=/opt/Web/NetScape\n");
    EXPECT_EQ(htmlHelpMgr.currentSettings()->browserCommand, "/opt/Web/NetScape");
    EXPECT_TRUE(htmlHelpMgr.currentSettings()->isNetscape);
    EXPECT_EQ(htmlHelpMgr.browserNumber, 4);
}

TEST_F(Browser, NamedFirstValueIsUsedAndNetscapeGetsWindowFour) {
    registry("[.htm]\n@=nsfile\n[nsfile\\shell\\open\\command]\ncmd=" + testsupport::stubDirectory() +
             "/netscape \"%1\"\nother=x\n");
    openInstance("HTMLHELP_LOG=1\n");
    EXPECT_TRUE(htmlHelpMgr.currentSettings()->isNetscape);
    EXPECT_EQ(htmlHelpMgr.browserNumber, 4);
    EXPECT_EQ(htmlHelpMgr.startBrowser("http://h/a b.htm"), 1);
    std::vector<std::string> runs = stubLog(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].find("netscape|"), std::string::npos);
    EXPECT_EQ(runs[0].substr(runs[0].rfind('|') + 1), "http://h/a%20b.htm");  // one argument
}

TEST_F(Browser, NoBrowserAnywhereIsReported) {
    openInstance("HTMLHELP_LOG=1\n");
    htmlHelpMgr.initLog(FALSE);
    EXPECT_FALSE(htmlHelpMgr.currentSettings()->browserFound);
    EXPECT_TRUE(logHas("Can't open key.htm"));
    EXPECT_TRUE(logHas("Can't find NETSCAPE.EXE"));
}

// The browser worker makes the starts; the manual clock lets its waits
// take their time at once (sleptMilliseconds).
TEST_F(Browser, StartsAreSpacedSevenSecondsFromThePreviousRealStartAndNoneIsDropped) {
    openInstance(quiet() + "HTML_BROWSER=" + testsupport::stubDirectory() + "/browserstub\n");
    struct Step {
        int64_t advanceMs;  // the clock moves on this far before the start is asked for
        int64_t sleepsMs;   // the wait before the start
    } steps[] = {
        {0, 0},        // the first start waits for nothing
        {3000, 4000},  // the rest of the 7 seconds
        {8000, 0},     // more than 7 seconds later
        {6500, 500},   // the spacing is not reckoned in whole seconds
        {6999, 1},    {7000, 0},
    };
    for (const Step& step : steps) {
        platform::steadyclock::advance(step.advanceMs);
        int64_t slept = platform::steadyclock::sleptMilliseconds();
        EXPECT_TRUE(htmlHelpMgr.startBrowser("one"));
        waitForWorkers();
        EXPECT_EQ(platform::steadyclock::sleptMilliseconds() - slept, step.sleepsMs) << step.advanceMs;
    }
    EXPECT_EQ(logCount(" browser previously started within 7 seconds - gone to sleep"), 3);
    EXPECT_EQ(logCount("finished sleeping now!"), 3);
    EXPECT_EQ(stubLog(6).size(), 6u);
    EXPECT_EQ(logCount("  starting a new browser"), 6);
}

// Starts asked for together are made one after the other, each 7 seconds
// after the one before it really started (the stand-ins write their lines
// as they run, so in any order).
TEST_F(Browser, QueuedStartsFollowEachOtherInOrder) {
    openInstance(quiet() + "HTML_BROWSER=" + testsupport::stubDirectory() + "/browserstub\n");
    int64_t slept = platform::steadyclock::sleptMilliseconds();
    for (const char* url : {"a", "b", "c", "d"}) EXPECT_TRUE(htmlHelpMgr.startBrowser(url));
    waitForWorkers();
    EXPECT_EQ(platform::steadyclock::sleptMilliseconds() - slept, 3 * 7000);
    std::vector<std::string> urls;
    for (const std::string& run : stubLog(4)) urls.push_back(run.substr(run.rfind('|') + 1));
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, (std::vector<std::string>{"a", "b", "c", "d"}));
}

// The queue is bounded: with the worker waiting out a spacing in real
// time, 16 starts wait and the next is refused with a log line. The
// fixture's end cancels the waiting worker.
TEST_F(Browser, AFullQueueRefusesTheStartAndSaysSo) {
    platform::steadyclock::setReal();
    openInstance(quiet() + "HTML_BROWSER=" + testsupport::stubDirectory() + "/browserstub\n");
    EXPECT_TRUE(htmlHelpMgr.startBrowser("first"));
    EXPECT_TRUE(htmlHelpMgr.startBrowser("second"));  // waits for its 7 seconds
    for (int i = 0; i < 1000 && !logHas(" browser previously started within 7 seconds - gone to sleep"); ++i)
        usleep(10000);
    ASSERT_EQ(htmlHelpMgr.browserStarts.waiting(), 0u);
    int taken = 0;
    while (taken < 100 && htmlHelpMgr.startBrowser("more")) ++taken;
    EXPECT_EQ(taken, static_cast<int>(BrowserStarts::kCapacity));
    EXPECT_EQ(htmlHelpMgr.browserStarts.waiting(), BrowserStarts::kCapacity);
    std::string refused =
        "Browser start refused, 16 starts are waiting: " + testsupport::stubDirectory() + "/browserstub more";
    EXPECT_EQ(logCount(refused), 1);
    EXPECT_EQ(stubLog(1).size(), 1u);
}

TEST_F(Browser, ABrowserThatCannotStartIsLoggedAndTimed) {
    openInstance(quiet() + "HTML_BROWSER=/nonexistent/browser\n");
    EXPECT_TRUE(htmlHelpMgr.startBrowser("x"));  // taken; the worker's start fails
    waitForWorkers();
    EXPECT_TRUE(logHas("Can't start EXE: /nonexistent/browser x"));
    EXPECT_TRUE(logHas("Browser Path: /nonexistent/browser"));
    EXPECT_TRUE(logHas("Corlune Help - Error : The system web browser could not be started."));
    int64_t at = 0;
    EXPECT_TRUE(htmlHelpMgr.browserStarts.lastStart(at));
    EXPECT_EQ(at, platform::steadyclock::nowMilliseconds());
    EXPECT_EQ(htmlHelpMgr.browserNumber, -1);
}

// The worker ends once it finds the queue empty; a start asked for just as
// it does is served all the same, by it or by a new worker (the browser
// that cannot start costs no process, and the manual clock no spacing).
TEST_F(Browser, AStartAskedForAsTheWorkerEndsIsNeverStranded) {
    std::atomic<long> made{0};
    BrowserStarts starts(htmlHelpMgr.log, [&made](long) { ++made; });
    const BrowserStarts::Start start{"/nonexistent/browser x", "/nonexistent/browser", false};
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr long kRounds = 1000;  // a stranded start shows within tens of rounds
#else
    constexpr long kRounds = 10000;
#endif
    long stranded = 0;
    for (long round = 1; round <= kRounds && stranded == 0; ++round) {
        // Asked for the moment the start before it was made, while its
        // worker goes back to the queue.
        ASSERT_TRUE(starts.request(start));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (made < round && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        if (made < round) stranded = round;
    }
    EXPECT_EQ(stranded, 0) << "the start of round " << stranded << " was never made";
    waitForStartedThreads(platform::kInfinite, true);
}

// At unload the worker is ended with starts still queued: the one it was
// waiting out the spacing for, and one behind it. Neither may be made
// before its time, and neither goes without a line in the log.
TEST_F(Browser, AtTheEndStartsThatMustStillWaitAreLoggedAsDropped) {
    platform::steadyclock::setReal();
    std::string stub = testsupport::stubDirectory() + "/browserstub";
    openInstance(quiet() + "HTML_BROWSER=" + stub + "\n");
    EXPECT_TRUE(htmlHelpMgr.startBrowser("first"));
    ASSERT_EQ(stubLog(1).size(), 1u);
    EXPECT_TRUE(htmlHelpMgr.startBrowser("second"));  // waits for its 7 seconds
    for (int i = 0; i < 1000 && !logHas(" browser previously started within 7 seconds - gone to sleep"); ++i)
        usleep(10000);
    EXPECT_TRUE(htmlHelpMgr.startBrowser("third"));
    waitForStartedThreads(platform::kInfinite, true);  // as the unload does
    htmlHelpMgr.browserStarts.finish();
    for (const char* url : {"second", "third"})
        EXPECT_EQ(logCount("Browser start dropped, the library is ending: " + stub + " " + url), 1) << url;
    EXPECT_EQ(htmlHelpMgr.browserStarts.waiting(), 0u);
    usleep(100000);
    EXPECT_EQ(stubLog().size(), 1u);
}

// ---- URL building -------------------------------------------------------

struct UrlCase {
    const char* instance;
    const char* topic;
    const char* full;
};

class FullUrl : public ClientTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(FullUrl, IsBuiltFromTheSettings) {
    openInstance(GetParam().instance);
    bool refused = false;
    RString full = htmlHelpMgr.fullUrl(GetParam().topic, refused);
    EXPECT_EQ(full, GetParam().full);
    EXPECT_EQ(refused, std::string(GetParam().instance).find("KOHELP=0\n") != std::string::npos);
}

const char kProduct[] =
    "HTML_HOSTNAME=server:49213\nCGI_BIN_DIR=cgi-bin\nHELP_EXE=kohwebx.exe\nINSTALL_INSTANCE=MyProduct\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, FullUrl,
    ::testing::Values(UrlCase{kProduct, "main/index.htm",
                              "http://server:49213/cgi-bin/kohwebx.exe/kohelp/MyProduct/Extract/0/main/index.htm"},
                      UrlCase{kProduct, "file://x/a.htm", "file://x/a.htm"},
                      UrlCase{kProduct, "http://x/a.htm", "http://x/a.htm"},
                      // an address in a query is a topic's, not the request's
                      UrlCase{kProduct, "main/go.htm?to=http://x/a.htm",
                              "http://server:49213/cgi-bin/kohwebx.exe/kohelp/MyProduct/Extract/0/"
                              "main/go.htm?to=http://x/a.htm"},
                      UrlCase{kProduct, "go.htm#file://x",
                              "http://server:49213/cgi-bin/kohwebx.exe/kohelp/MyProduct/Extract/0/go.htm#file://x"},
                      UrlCase{kProduct, "HTTP://x/a.htm",
                              "http://server:49213/cgi-bin/kohwebx.exe/kohelp/MyProduct/Extract/0/HTTP://x/a.htm"},
                      UrlCase{"KOHELP=c:\\help\n", "a.htm", "c:\\help/a.htm"},
                      UrlCase{"KOHELP=c:\\help\\\n", "a.htm", "c:\\help\\a.htm"}, UrlCase{"KOHELP=0\n", "a.htm", ""},
                      UrlCase{"HTML_HOSTNAME=http://h/\nZIPPED_WEB=0\n", "a.htm", "http://h/a.htm"},
                      UrlCase{"HTML_HOSTNAME=http://h/\nCGI_BIN_DIR=c\nHELP_EXE=k\nINSTALL_INSTANCE=I\n", "a.htm",
                              "http://h/c/k/kohelp/I/Extract/0/a.htm"},
                      UrlCase{"ZIPPED_WEB=0\n", "a.htm", "http://localhost:49213/a.htm"}, UrlCase{kProduct, "", ""}));

}  // namespace
