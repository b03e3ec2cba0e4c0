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
    static constexpr const char* kFull = "http://server:49213/cgi-bin/kohwebx.exe/kohelp/P/Extract/0/main/index.htm";
};

TEST_F(UrlRequest, WithoutAnInstanceFileTheWorkerGivesUp) {
    htmlHelpMgr.initLog(FALSE);  // opens the log ("0" counts as set)
    htmlHelpMgr.instanceConfig.reset();
    EXPECT_EQ(htmlHelpMgr.loadUrlChoose("main/index.htm", TRUE), 1);
    waitForWorkers();
    EXPECT_TRUE(logHas("checking CFG File"));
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
    ASSERT_TRUE(netscape.listening());
    netscape.script("WWW_OpenURL", {DdeReply::data(std::string(1, '\x07'))});
    openInstance(quiet() + product() + browser("netscape"));
    htmlHelpMgr.loadUrlChoose("main/index.htm", TRUE);
    waitForWorkers();
    std::vector<std::string> events = netscape.events(6);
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

TEST_F(UrlRequest, NoDdeServerStartsANewBrowser) {
    openInstance(quiet() + product() + browser("iexplore"));
    htmlHelpMgr.loadUrlChoose("main/index.htm", TRUE);
    waitForWorkers();
    EXPECT_TRUE(logHas("DdeConnect      : no conversation is established"));
    EXPECT_TRUE(logHas("NEW - No Browser Found"));
    ASSERT_EQ(stubLog(1).size(), 1u);
}

TEST_F(UrlRequest, TheWatchdogStartsABrowserAndEndsAWorkerThatHangs) {
    FakeDdeServer netscape("NETSCAPE");
    netscape.script("WWW_OpenURL", {DdeReply::silent(), DdeReply::silent()});  // both workers hang
    openInstance(quiet() + product() + browser("netscape"));
    htmlHelpMgr.loadUrlChoose("main/index.htm", TRUE);
    htmlHelpMgr.loadUrlChoose("main/index.htm", TRUE);  // within 13 seconds: no second timer
    EXPECT_EQ(logCount("Looks like the timer is Not Started"), 1);
    EXPECT_TRUE(htmlHelpMgr.requestTimer.isStarted());
    platform::steadyclock::advance(12999);
    EXPECT_EQ(platform::dispatchMessages(0), 0);
    platform::steadyclock::advance(1);
    EXPECT_EQ(platform::dispatchMessages(0), 1);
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
    unsigned long id = htmlHelpMgr.requestTimer.threadId;
    platform::steadyclock::advance(13000);
    EXPECT_EQ(platform::dispatchMessages(0), 1);
    EXPECT_TRUE(logHas("Can't find thread running id: " + std::to_string(id)));
    EXPECT_TRUE(logHas("Stopping the Timer Now"));
    EXPECT_EQ(stubLog(1).size(), 1u);  // only the worker's start
}

TEST_F(UrlRequest, TheThreadDelaySleepsFiveSecondsOnce) {
    openInstance(quiet());
    HtmlHelp(nullptr, HTML_HELP_NOTHREAD, 0);
    EXPECT_TRUE(logHas("Thread Delay - Enabled Now"));
    int64_t slept = platform::steadyclock::sleptMilliseconds();
    htmlHelpMgr.loadUrlChoose("a.htm", TRUE);
    EXPECT_EQ(platform::steadyclock::sleptMilliseconds() - slept, 5000);
    htmlHelpMgr.loadUrlChoose("a.htm", TRUE);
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
        htmlHelpMgr.cleanupConversations();
        ClientTest::TearDown();
    }
};

TEST_F(Dde, RequestWithoutBeginRaisesNoEvent) {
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
    EXPECT_EQ(logCount("initialize      : dde init starting"), 2);
}

TEST_F(Dde, RepliesAreCutTo512BytesAndSetTheNetscapeWindowOnTheUrlConversationOnly) {
    FakeDdeServer server("NETSCAPE");
    server.script("WWW_OpenURL", {DdeReply::data(std::string(600, '\x07'))});
    server.script("WWW_Activate", {DdeReply::data(std::string(1, '\x09'))});
    htmlHelpMgr.urlConversation.setData("u", true);
    htmlHelpMgr.activateConversation.setData("u", true);
    ASSERT_EQ(htmlHelpMgr.urlConversation.begin("NETSCAPE", "WWW_OpenURL"), 1);
    htmlHelpMgr.urlConversation.requestData("a");
    EXPECT_TRUE(logHas("requestData     : transaction returned 512 bytes."));
    EXPECT_EQ(htmlHelpMgr.browserNumber, 7);
    ASSERT_EQ(htmlHelpMgr.activateConversation.begin("NETSCAPE", "WWW_Activate"), 1);
    htmlHelpMgr.activateConversation.requestData("b");
    EXPECT_TRUE(logHas("Data Event Received:  browser window ID = 9"));
    EXPECT_EQ(htmlHelpMgr.browserNumber, 7);
}

TEST_F(Dde, AFailedRequestEndsTheConversationAndNetscapeGetsWindowFour) {
    FakeDdeServer server("NETSCAPE");
    server.script("WWW_OpenURL", {DdeReply::close()});
    htmlHelpMgr.urlConversation.setData("u", true);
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
    htmlHelpMgr.urlConversation.cleanup();
    EXPECT_TRUE(logHas("removeThreadData: no more blocks allocated"));
}

}  // namespace
