#include <algorithm>
#include "platform/message.h"
#include "tests/client/ClientFixture.h"
#include "tests/client/FakeDdeServer.h"

namespace {

using testsupport::ClientTest;
using testsupport::DdeReply;
using testsupport::FakeDdeServer;

class UrlRequest : public ClientTest {
protected:
    std::string browser(const char* name) { return "HTML_BROWSER=" + testsupport::stubDirectory() + "/" + name + "\n"; }
    static std::string product() {
        return "HTML_HOSTNAME=server:49213\nCGI_BIN_DIR=cgi-bin\nHELP_EXE=kohwebx.exe\nINSTALL_INSTANCE=P\n";
    }
    // Each case of a table with a log and a stand-ins' record of its own.
    void freshCase() {
        resetManager();
        // logPath gives one existing log at a time, so the loop runs until none is left; otherwise
        // logHas could find a line from an earlier case.
        for (std::string log; !(log = logPath()).empty();) unlink(log.c_str());
        write("stub.log", "");
    }
    // What fullUrl makes of main/index.htm under product().
    static constexpr const char* kFull = "http://server:49213/cgi-bin/kohwebx.exe/kohelp/P/Extract/0/main/index.htm";
};

TEST_F(UrlRequest, WithoutAnInstanceFileTheWorkerGivesUp) {
    htmlHelpMgr.initLog(FALSE);  // opens the log ("0" counts as set)
    htmlHelpMgr.instanceConfig.reset();
    // Still 1, although the worker gives up: the answer only says that the request was handed
    // over.
    EXPECT_EQ(htmlHelpMgr.loadUrlChoose("main/index.htm", TRUE), 1);
    waitForWorkers();
    EXPECT_TRUE(logHas("checking CFG File"));
    // prepareRequest logs each check before making it, so the absence of this line shows that it
    // stopped at the configuration.
    EXPECT_FALSE(logHas("checking Browser"));
}

TEST_F(UrlRequest, OtherBrowsersAreStartedAnewWithTheFullUrl) {
    openInstance(quiet() + product() + browser("browserstub"));
    EXPECT_EQ(HtmlHelp(const_cast<char*>("main/index.htm"), HTML_HELP_URL, 0), 1);
    waitForWorkers();
    EXPECT_TRUE(logHas("...with parms(main/index.htm, HTML_HELP_URL, 0)"));
    EXPECT_TRUE(logHas(std::string("loadUrlGo change: ") + kFull));
    EXPECT_TRUE(logHas("DDE(NO) Conversation - Start new browser"));
    std::vector<std::string> runs = stubLog(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].substr(runs[0].rfind('|') + 1), kFull);
}

TEST_F(UrlRequest, NetscapeIsAskedOverDdeAndItsWindowIdKept) {
    FakeDdeServer netscape("NETSCAPE");
    // Without a listening server the request would take the path of a browser that is not found,
    // and the test would fail for the wrong reason.
    ASSERT_TRUE(netscape.listening());
    // The reply's first byte is the window id, here 7.
    netscape.script("WWW_OpenURL", {DdeReply::data(std::string(1, '\x07'))});
    openInstance(quiet() + product() + browser("netscape"));
    htmlHelpMgr.loadUrlChoose("main/index.htm", TRUE);
    waitForWorkers();
    std::vector<std::string> events = netscape.events(6);
    // The URL request carries 4, the number held before any answer; the activation already carries
    // the 7 that the answer brought.
    std::vector<std::string> expected{
        "connect WWW_OpenURL",    std::string("request WWW_OpenURL ") + kFull + ",,4,0,,,",
        "connect WWW_Activate",   "request WWW_Activate 7, 0x0",
        "terminate WWW_Activate", "terminate WWW_OpenURL"};
    ASSERT_EQ(events.size(), 6u);
    std::sort(events.begin() + 4, events.end());  // the two conversations end in either order
    EXPECT_EQ(events, expected);
    EXPECT_EQ(htmlHelpMgr.browserNumber, 7);
    EXPECT_TRUE(logHas("NEW - Browser Found"));
    EXPECT_TRUE(stubLog().empty());  // no browser started
}

// A window id of 0 is asked again for any window (-1); a second 0 counts
// the browser as not found, and a new one is started after the activation.
TEST_F(UrlRequest, NetscapeAnsweringWindowZeroIsAskedForAnyWindow) {
    struct Case {
        char second;  // the window id of the second answer
        std::vector<std::string> logged;
        bool browserStarted;
    };
    const std::string url = std::string("request WWW_OpenURL ") + kFull;
    for (const Case& c : {Case{'\0', {"NEW - Stage 10", "NEW - Stage 11", "NEW - No Browser Found"}, true},
                          Case{'\x05', {"NEW - Stage 10", "NEW - Stage 11"}, false}}) {
        std::string which = "second answer " + std::to_string(c.second);
        freshCase();
        FakeDdeServer netscape("NETSCAPE");
        ASSERT_TRUE(netscape.listening());
        // One reply for each request: the first answers the request for window 4, the second the
        // one for any window.
        netscape.script("WWW_OpenURL",
                        {DdeReply::data(std::string(1, '\0')), DdeReply::data(std::string(1, c.second))});
        openInstance(quiet() + product() + browser("netscape"));
        htmlHelpMgr.loadUrlChoose("main/index.htm", TRUE);
        waitForWorkers();
        // The two terminate events may follow these five, in either order, so only the first five
        // are compared.
        std::vector<std::string> events = netscape.events(5);
        ASSERT_GE(events.size(), 5u) << which;
        // The activation carries the second answer: "0, 0x0" in the first case, "5, 0x0" in the
        // second.
        std::string window = std::to_string(static_cast<int>(c.second));
        EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 5),
                  (std::vector<std::string>{"connect WWW_OpenURL", url + ",,4,0,,,", url + ",,-1,0,,,",
                                            "connect WWW_Activate", "request WWW_Activate " + window + ", 0x0"}))
            << which;
        for (const std::string& line : c.logged) EXPECT_TRUE(logHas(line)) << which << ": " << line;
        // Checked both ways: the line must also be missing when the second answer names a window.
        EXPECT_EQ(logHas("NEW - No Browser Found"), c.browserStarted) << which;
        if (c.browserStarted) {
            std::vector<std::string> runs = stubLog(1);
            ASSERT_EQ(runs.size(), 1u) << which;
            EXPECT_EQ(runs[0].substr(runs[0].rfind('|') + 1), kFull) << which;
        } else {
            EXPECT_TRUE(stubLog().empty()) << which;
            EXPECT_EQ(htmlHelpMgr.browserNumber, 5) << which;
        }
    }
}

// A thread whose URL conversation is already established asks on it (the
// URL quoted), and activates the window through the Activate
// conversation, begun where it is not established or has ended; a browser
// is started only where that conversation cannot be begun.
TEST_F(UrlRequest, AnEstablishedConversationIsAskedAgain) {
    // The state of the Activate conversation when loadUrlGo is called: not begun, not begun and
    // refused when tried, established, or established with any further begin refused.
    enum Activate { kNotBegun, kRefused, kBegun, kBegunThenRefused };
    struct Case {
        const char* what;
        // Taken in order, one for each request on that topic.
        std::vector<DdeReply> urlReplies, activateReplies;
        Activate activate;
        bool result;
        std::vector<std::string> events;  // after those of the set-up
        std::vector<std::string> logged;
        bool browserStarted;
    };
    // The first request on an established conversation has the URL in quotes; the repeated one for
    // any window, below, has not.
    const std::string quoted = std::string("request WWW_OpenURL \"") + kFull + "\",,4,0,,,";
    const std::string any = std::string("request WWW_OpenURL ") + kFull + ",,-1,0,,,";
    const DdeReply seven = DdeReply::data(std::string(1, '\x07')), zero = DdeReply::data(std::string(1, '\0'));
    const std::vector<Case> cases = {
        {"a window, Activate begun now",
         {seven},
         {},
         kNotBegun,
         true,
         {quoted, "connect WWW_Activate"},
         {"DDE(OLD) Conversation - Try to Communicate", "OLD - Stage 3"},
         false},
        {"window 0 twice", {zero, zero}, {}, kNotBegun, false, {quoted, any}, {"OLD - Stage 1"}, false},
        {"Activate refused at its begin",
         {seven},
         {},
         kRefused,
         true,
         {quoted, "refuse WWW_Activate"},
         {"OLD - Stage 3"},
         true},
        {"the conversation ended: window 4",
         {DdeReply::close()},
         {},
         kNotBegun,
         true,
         {quoted, "connect WWW_Activate"},
         {"OLD - Stage 2", "OLD - Stage 3"},
         false},
        {"Activate refused",
         {seven},
         {DdeReply::close()},
         kBegunThenRefused,
         true,
         {quoted, "request WWW_Activate 7, 0x0", "refuse WWW_Activate"},
         {"OLD - Stage 4", "7, 0x0", "OLD - Stage 5"},
         true},
        {"Activate established",
         {seven},
         {seven},
         kBegun,
         true,
         {quoted, "request WWW_Activate 7, 0x0"},
         {"OLD - Stage 4", "7, 0x0"},
         false},
        {"Activate ended and begun again",
         {seven},
         {DdeReply::close()},
         kBegun,
         true,
         {quoted, "request WWW_Activate 7, 0x0", "connect WWW_Activate"},
         {"OLD - Stage 4", "OLD - Stage 5"},
         false},
    };
    for (const Case& c : cases) {
        freshCase();
        FakeDdeServer netscape("NETSCAPE");
        ASSERT_TRUE(netscape.listening());
        netscape.script("WWW_OpenURL", c.urlReplies);
        netscape.script("WWW_Activate", c.activateReplies);
        openInstance(quiet() + product() + browser("netscape"));
        // Begun on the test's own thread, because loadUrlGo is called directly below; a worker
        // would have a thread without conversations and take the other path.
        htmlHelpMgr.urlConversation.setData(kFull, true);
        ASSERT_EQ(htmlHelpMgr.urlConversation.begin("NETSCAPE", "WWW_OpenURL"), 1) << c.what;
        // Counts the connect events of the set-up, which are skipped in the comparison: 1 for the
        // URL topic, 2 when Activate is begun too.
        size_t setUp = 1;
        if (c.activate == kBegun || c.activate == kBegunThenRefused) {
            ASSERT_EQ(htmlHelpMgr.activateConversation.begin("NETSCAPE", "WWW_Activate"), 1) << c.what;
            ++setUp;
        }
        // Only after the begin above: refusing earlier would make the set-up itself fail, while
        // now the open conversation stays and a new one is turned down.
        if (c.activate == kRefused || c.activate == kBegunThenRefused) netscape.refuseTopic("WWW_Activate");
        EXPECT_EQ(htmlHelpMgr.loadUrlGo("main/index.htm", TRUE), c.result) << c.what;
        std::vector<std::string> events = netscape.events(setUp + c.events.size());
        ASSERT_GE(events.size(), setUp + c.events.size()) << c.what;
        EXPECT_EQ(std::vector<std::string>(events.begin() + static_cast<long>(setUp),
                                           events.begin() + static_cast<long>(setUp + c.events.size())),
                  c.events)
            << c.what;
        for (const std::string& line : c.logged) EXPECT_TRUE(logHas(line)) << c.what << ": " << line;
        // Shows that the request did not fall back to a new conversation.
        EXPECT_FALSE(logHas("DDE(NEW) Conversation - Try to Communicate")) << c.what;
        if (c.browserStarted) {
            std::vector<std::string> runs = stubLog(1);
            ASSERT_EQ(runs.size(), 1u) << c.what;
            EXPECT_EQ(runs[0].substr(runs[0].rfind('|') + 1), kFull) << c.what;
        } else {
            // Gives a browser started by mistake the time to leave its line before the record is
            // found empty.
            waitForWorkers();
            EXPECT_TRUE(stubLog().empty()) << c.what;
        }
        // No worker ends here to release them, and the next case has a new server: left in place,
        // these conversations would belong to the old one.
        htmlHelpMgr.cleanupConversations();
    }
}

TEST_F(UrlRequest, NoDdeServerStartsANewBrowser) {
    // The name iexplore selects DDE, but no server listens, so begin fails and
    // showInNewConversation falls back to a start.
    openInstance(quiet() + product() + browser("iexplore"));
    htmlHelpMgr.loadUrlChoose("main/index.htm", TRUE);
    waitForWorkers();
    EXPECT_TRUE(logHas("DdeConnect      : no conversation is established"));
    EXPECT_TRUE(logHas("NEW - No Browser Found"));
    // Exactly one line: the second try is made only when the first start fails.
    ASSERT_EQ(stubLog(1).size(), 1u);
}

TEST_F(UrlRequest, TheWatchdogStartsABrowserAndEndsAWorkerThatHangs) {
    FakeDdeServer netscape("NETSCAPE");
    // Two silent replies, one for each of the two requests below.
    netscape.script("WWW_OpenURL", {DdeReply::silent(), DdeReply::silent()});  // both workers hang
    openInstance(quiet() + product() + browser("netscape"));
    htmlHelpMgr.loadUrlChoose("main/index.htm", TRUE);
    htmlHelpMgr.loadUrlChoose("main/index.htm", TRUE);  // within 13 seconds: no second timer
    // The second call found the timer running and left it with the first request's id and URL.
    EXPECT_EQ(logCount("Looks like the timer is Not Started"), 1);
    EXPECT_TRUE(htmlHelpMgr.requestTimer.isStarted());
    // One millisecond short of the 13000: nothing is due yet. The next millisecond makes the timer
    // fire, and only when this thread dispatches its messages.
    platform::steadyclock::advance(12999);
    EXPECT_EQ(platform::dispatchMessages(0), 0);
    platform::steadyclock::advance(1);
    EXPECT_EQ(platform::dispatchMessages(0), 1);
    // The watchdog found the first worker alive and with its mark, which is the condition for
    // starting a browser and stopping it.
    EXPECT_TRUE(logHas("Variable is: true"));
    EXPECT_TRUE(logHas("Stopping the Timer Now"));
    EXPECT_FALSE(htmlHelpMgr.requestTimer.isStarted());
    std::vector<std::string> runs = stubLog(1);
    ASSERT_GE(runs.size(), 1u);
    EXPECT_EQ(runs[0].substr(runs[0].rfind('|') + 1), kFull);
    // The second worker has no watchdog; end it as the fixture does.
    waitForStartedThreads(20000, true);
}

TEST_F(UrlRequest, AWatchdogAfterTheWorkerEndedOnlyStops) {
    openInstance(quiet() + product() + browser("browserstub"));
    htmlHelpMgr.loadUrlChoose("main/index.htm", TRUE);
    waitForWorkers();
    // Kept for the log line expected below; by now the thread with this id has ended.
    unsigned long id = htmlHelpMgr.requestTimer.threadId;
    platform::steadyclock::advance(13000);
    // The timer is not stopped by the worker's end, so it still fires once and stops itself in
    // onRequestTimer.
    EXPECT_EQ(platform::dispatchMessages(0), 1);
    EXPECT_TRUE(logHas("Can't find thread running id: " + std::to_string(id)));
    EXPECT_TRUE(logHas("Stopping the Timer Now"));
    EXPECT_EQ(stubLog(1).size(), 1u);  // only the worker's start
}

TEST_F(UrlRequest, TheThreadDelaySleepsFiveSecondsOnce) {
    openInstance(quiet());
    // Sets the flag that the next request takes and clears.
    HtmlHelp(nullptr, HTML_HELP_NOTHREAD, 0);
    EXPECT_TRUE(logHas("Thread Delay - Enabled Now"));
    // Compared as a difference, since the clock's total may already hold earlier sleeps.
    int64_t slept = platform::steadyclock::sleptMilliseconds();
    htmlHelpMgr.loadUrlChoose("a.htm", TRUE);
    // 5 seconds times 1000; the sleep is made in the calling thread, so it is complete when the
    // call returns.
    EXPECT_EQ(platform::steadyclock::sleptMilliseconds() - slept, 5000);
    htmlHelpMgr.loadUrlChoose("a.htm", TRUE);
    // Unchanged at 5000: the first request cleared the flag, so the second did not sleep.
    EXPECT_EQ(platform::steadyclock::sleptMilliseconds() - slept, 5000);
    waitForWorkers();
}

// ---- DDE conversations --------------------------------------------------

class Dde : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        openInstance(quiet());
    }
    void TearDown() override {
        // These tests begin conversations on their own thread, where no worker's end releases
        // them. They go before the fixture is taken down.
        htmlHelpMgr.cleanupConversations();
        ClientTest::TearDown();
    }
};

TEST_F(Dde, RequestWithoutBeginRaisesNoEvent) {
    // Any number that no reply here could bring: if the request raised a data event, the 9 would
    // be replaced, as setData marks the browser as Netscape.
    htmlHelpMgr.browserNumber = 9;
    htmlHelpMgr.urlConversation.setData("u", true);
    htmlHelpMgr.urlConversation.requestData("x");
    EXPECT_TRUE(logHas("requestData     : conversation not established"));
    EXPECT_EQ(htmlHelpMgr.browserNumber, 9);
}

TEST_F(Dde, AFailedBeginForgetsTheInstance) {
    EXPECT_EQ(htmlHelpMgr.urlConversation.begin("NOBODY", "WWW_OpenURL"), 0);
    EXPECT_TRUE(logHas("DdeConnect      : no conversation is established"));
    EXPECT_TRUE(logHas("begin           : unable to start conversation"));
    EXPECT_EQ(htmlHelpMgr.urlConversation.begin("NOBODY", "WWW_OpenURL"), 0);
    // Two starts for two begins: the first failure dropped what it had initialized, so the second
    // begin had to initialize again instead of using a stale instance.
    EXPECT_EQ(logCount("initialize      : dde init starting"), 2);
}

TEST_F(Dde, RepliesAreCutTo512BytesAndSetTheNetscapeWindowOnTheUrlConversationOnly) {
    FakeDdeServer server("NETSCAPE");
    // 600 bytes against the limit of 512. All have the value 7, and the first one still gives the
    // window id after the cut.
    server.script("WWW_OpenURL", {DdeReply::data(std::string(600, '\x07'))});
    server.script("WWW_Activate", {DdeReply::data(std::string(1, '\x09'))});
    htmlHelpMgr.urlConversation.setData("u", true);
    // Marked as Netscape too, so that the difference tested below can only come from which
    // conversation it is.
    htmlHelpMgr.activateConversation.setData("u", true);
    ASSERT_EQ(htmlHelpMgr.urlConversation.begin("NETSCAPE", "WWW_OpenURL"), 1);
    htmlHelpMgr.urlConversation.requestData("a");
    EXPECT_TRUE(logHas("requestData     : transaction returned 512 bytes."));
    EXPECT_EQ(htmlHelpMgr.browserNumber, 7);
    ASSERT_EQ(htmlHelpMgr.activateConversation.begin("NETSCAPE", "WWW_Activate"), 1);
    htmlHelpMgr.activateConversation.requestData("b");
    EXPECT_TRUE(logHas("Data Event Received:  browser window ID = 9"));
    // The 9 is logged as an event but not kept: only the URL conversation's answers choose the
    // window for later requests.
    EXPECT_EQ(htmlHelpMgr.browserNumber, 7);
}

TEST_F(Dde, AFailedRequestEndsTheConversationAndNetscapeGetsWindowFour) {
    FakeDdeServer server("NETSCAPE");
    server.script("WWW_OpenURL", {DdeReply::close()});
    htmlHelpMgr.urlConversation.setData("u", true);
    // Zero beforehand, so the 4 expected below must come from the failed request. With 4 in place
    // a caller such as showInEstablishedConversation does not take the failure for a window 0
    // answer and ask again.
    htmlHelpMgr.browserNumber = 0;
    ASSERT_EQ(htmlHelpMgr.urlConversation.begin("NETSCAPE", "WWW_OpenURL"), 1);
    htmlHelpMgr.urlConversation.requestData("a");
    EXPECT_TRUE(logHas("requestData     : client transaction failed"));
    EXPECT_FALSE(htmlHelpMgr.urlConversation.isEstablished());
    EXPECT_EQ(htmlHelpMgr.browserNumber, 4);
}

TEST_F(Dde, CleanupRemovesTheThreadsBlocks) {
    FakeDdeServer server("IEXPLORE");
    ASSERT_EQ(htmlHelpMgr.urlConversation.begin("IEXPLORE", "WWW_OpenURL"), 1);
    htmlHelpMgr.urlConversation.cleanup();
    EXPECT_TRUE(logHas("end             : done"));
    EXPECT_TRUE(logHas("removeThreadData: first thread data block is being deleted"));
    // Cleaning up twice is allowed: the second call finds no block for this thread and only logs
    // that.
    htmlHelpMgr.urlConversation.cleanup();
    EXPECT_TRUE(logHas("removeThreadData: no more blocks allocated"));
}

}  // namespace
