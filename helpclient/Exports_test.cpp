#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "platform/process.h"
#include "tests/client/ClientFixture.h"

namespace {

using testsupport::ClientTest;

class Exports : public ClientTest {};

TEST_F(Exports, RequestLinesForNullDataAndUnknownCommands) {
    openInstance(quiet());
    EXPECT_EQ(HtmlHelp(nullptr, HTML_HELP_CONTENTS, 7), 1);
    EXPECT_TRUE(logHas("...with parms(<null>, HTML_HELP_CONTENTS, 7)"));
    EXPECT_EQ(HtmlHelp(nullptr, HTML_HELP_SETTINGS, 0xFFFFFFFFul), 1);
    EXPECT_TRUE(logHas("...with parms(<null>, HTML_HELP_SETTINGS, -1)"));
    EXPECT_EQ(ideHtmlHelp(nullptr, HTML_HELP_QUIT, 0), HtmlHelp(nullptr, HTML_HELP_QUIT, 0));
}

TEST_F(Exports, AnUnknownCommandInitialisesAndSoOpensTheLog) {
    EXPECT_FALSE(htmlHelpMgr.log.isOpen());
    EXPECT_EQ(HtmlHelp(const_cast<char*>("x"), 99, 0), 1);
    EXPECT_TRUE(htmlHelpMgr.log.isOpen());
    EXPECT_TRUE(logHas("...with parms(x, **UNKNOWN REQUEST**, 0)"));
}

TEST_F(Exports, NoServerKeepsUrlRequestsFromStartingServers) {
    openInstance(quiet());
    HtmlHelp(nullptr, HTML_HELP_NOSERVER, 0);
    EXPECT_FALSE(htmlHelpMgr.currentSettings()->startServers);
    openInstance(quiet());
    EXPECT_FALSE(htmlHelpMgr.currentSettings()->startServers);  // never again true
}

// ---- help-id maps -------------------------------------------------------

class HelpIds : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        write("map.txt", "heading without a number\n0100 main/a.htm\n100 main/b.htm\nINTRO main/intro.htm trailing\n");
        openInstance(quiet() + "HELP=" + dir + "\n");
    }
    // The URL that the request opened, as its worker logged it.
    std::string opened() {
        waitForWorkers();
        for (const std::string& l : log())
            if (l.rfind("...with URL ", 0) == 0) return l.substr(12);
        return "";
    }
};

TEST_F(HelpIds, ContextOpensTheFirstLineWithTheNumber) {
    EXPECT_EQ(HtmlHelp(const_cast<char*>("map.txt"), HTML_HELP_CONTEXT, 100), 1);
    EXPECT_EQ(opened(), "main/a.htm");
    EXPECT_TRUE(logHas("...help requested for 100"));
    EXPECT_TRUE(logHas("Problem in reading file line format of %lu %s"));
    EXPECT_TRUE(logHas("(WARNING) One or More lines in " + dir + "/map.txt are not in proper format"));
}

TEST_F(HelpIds, AlphaIdsMatchWithoutCase) {
    EXPECT_EQ(HtmlHelpShowAlpha(const_cast<char*>("map.txt"), const_cast<char*>("Intro")), 1);
    EXPECT_EQ(opened(), "main/intro.htm");
    EXPECT_TRUE(logHas("start of HtmlHelpShowAlpha(map.txt, Intro)"));
    EXPECT_EQ(HtmlHelpShowAlpha(const_cast<char*>("map.txt"), const_cast<char*>("nothing")), 0);
    EXPECT_TRUE(logHas("Unable to locate ALPHAID nothing in " + dir + "/map.txt"));
}

TEST_F(HelpIds, InFileOnlyTellsWhetherTheIdIsThere) {
    EXPECT_EQ(HtmlHelp(const_cast<char*>("map.txt"), HTML_HELP_IN_FILE, 100), 1);
    EXPECT_EQ(HtmlHelp(const_cast<char*>("map.txt"), HTML_HELP_IN_FILE, 65535), 0);
    EXPECT_TRUE(logHas("...no help found for this item"));
    EXPECT_TRUE(logHas("Unable to locate HELPID 65535 in " + dir + "/map.txt"));
    EXPECT_EQ(opened(), "");
}

// Help ids have 32 bits: a number beyond them saturates, a minus sign
// negates in 32 bits, as the "%lu" conversion does there.
TEST_F(HelpIds, NumbersKeepTheir32BitMeaning) {
    write("wide.txt", "4294967396 main/wrap.htm\n100 main/hundred.htm\n-2 main/minus.htm\n");
    EXPECT_EQ(HtmlHelp(const_cast<char*>("wide.txt"), HTML_HELP_CONTEXT, 100), 1);
    EXPECT_EQ(opened(), "main/hundred.htm");
    EXPECT_EQ(HtmlHelp(const_cast<char*>("wide.txt"), HTML_HELP_IN_FILE, 4294967295ul), 1);
    EXPECT_EQ(HtmlHelp(const_cast<char*>("wide.txt"), HTML_HELP_IN_FILE, 4294967294ul), 1);
    EXPECT_EQ(HtmlHelp(const_cast<char*>("wide.txt"), HTML_HELP_IN_FILE, 101), 0);
}

TEST_F(HelpIds, MissingMapFiles) {
    EXPECT_EQ(HtmlHelp(const_cast<char*>("absent.txt"), HTML_HELP_CONTEXT, 1), 0);
    EXPECT_EQ(HtmlHelp(nullptr, HTML_HELP_IN_FILE, 1), 0);
    EXPECT_TRUE(logHas("FindLibrary found nothing"));
    std::string path = dir + "/absent.txt";
    EXPECT_EQ(htmlHelpMgr.callODX(10, 1, &path[0], nullptr, nullptr, 0), 0);
    EXPECT_TRUE(logHas("Can't open " + path));
    RString found = FindLibrary("map.txt");
    EXPECT_EQ(found, (dir + "/map.txt").c_str());
    std::unique_ptr<char[]> text(static_cast<char*>(found));
    EXPECT_STREQ(text.get(), (dir + "/map.txt").c_str());
}

// ---- membership check ---------------------------------------------------

class InZip : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        char buf[4096];
        oldCwd_ = getcwd(buf, sizeof buf) ? buf : "/";
        ASSERT_EQ(chdir(dir.c_str()), 0);  // kohwebx runs in the caller's directory
    }
    void TearDown() override {
        if (chdir(oldCwd_.c_str()) != 0) ADD_FAILURE();
        ClientTest::TearDown();
    }
    std::string oldCwd_;
};

TEST_F(InZip, AnsweredWithoutLookingWhenTheSettingsSaySo) {
    for (const char* settings : {"ZIPPED_WEB=0\n", "START_SIFT_DAEMON=0\n", "KOHELP=x\n"}) {
        openInstance(quiet() + "HELP_EXE=kohwebxstub\nINSTALL_INSTANCE=P\n" + settings);
        write("check.exit", "4");
        EXPECT_EQ(HtmlHelp(const_cast<char*>("main/a.htm"), HTML_HELP_IN_ZIP, 0), 1) << settings;
        EXPECT_EQ(read("check.env"), "") << settings;
    }
}

TEST_F(InZip, KohwebxIsAskedWithACheckRequest) {
    openInstance(quiet() + "HELP_EXE=kohwebxstub\nINSTALL_INSTANCE=P\n");
    write("check.exit", "213");
    EXPECT_EQ(HtmlHelp(const_cast<char*>("main/a.htm#x#top"), HTML_HELP_IN_ZIP, 0), 1);
    std::string env = read("check.env");
    std::string pathInfo = "PATH_INFO=/kohelp/P/Check/0/main/a.htm#x";
    EXPECT_NE(env.find(pathInfo + "\n"), std::string::npos) << env;
    EXPECT_NE(env.find("QUERY_LENGTH=" + std::to_string(pathInfo.size()) + "\n"), std::string::npos) << env;
    EXPECT_NE(env.find("REQUEST_METHOD=GET\n"), std::string::npos);
    EXPECT_NE(env.find("PATH=" + std::string(getenv("PATH")) + "\n"), std::string::npos);
    EXPECT_TRUE(logHas("checkFileInZip - Command String parm kohwebxstub"));
    EXPECT_TRUE(logHas("checkFileInZip - Envir. String parm PATH=" + std::string(getenv("PATH"))));
    for (const char* code : {"4", "1", "2", "3"}) {
        write("check.exit", code);
        EXPECT_EQ(HtmlHelp(const_cast<char*>("main/a.htm"), HTML_HELP_IN_ZIP, 0), 0) << code;
    }
}

TEST_F(InZip, MissingSettingsOrProgramAnswerNotFound) {
    openInstance(quiet() + "HELP_EXE=no-such-program\nINSTALL_INSTANCE=P\n");
    EXPECT_EQ(HtmlHelp(const_cast<char*>("main/a.htm"), HTML_HELP_IN_ZIP, 0), 0);
    EXPECT_EQ(HtmlHelp(nullptr, HTML_HELP_IN_ZIP, 0), 0);
    openInstance(quiet() + "HELP_EXE=kohwebxstub\n");
    EXPECT_EQ(HtmlHelp(const_cast<char*>("main/a.htm"), HTML_HELP_IN_ZIP, 0), 0);
}

}  // namespace
