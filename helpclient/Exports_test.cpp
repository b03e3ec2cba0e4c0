/*
 * Tests the exported functions through their return values, the lines they leave in the client log
 * and the files a stub program reads and writes. The tests usually open an instance first, whose
 * settings steer the calls that follow. HelpIds adds a map file that is found through the HELP
 * setting; InZip moves into the test directory, where the stub keeps its files. URLs are opened by
 * workers, so a test waits for those before it looks for a URL in the log.
 */
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "platform/process.h"
#include "tests/client/ClientFixture.h"
#include "tests/support/ChildTaker.h"

namespace {

using testsupport::ClientTest;

class Exports : public ClientTest {};

TEST_F(Exports, RequestLinesForNullDataAndUnknownCommands) {
    openInstance(quiet());
    EXPECT_EQ(HtmlHelp(nullptr, HTML_HELP_CONTENTS, 7), 1);
    EXPECT_TRUE(logHas("...with parms(<null>, HTML_HELP_CONTENTS, 7)"));
    // The log shows the number as a signed 32-bit value, hence -1 for 0xFFFFFFFF.
    EXPECT_EQ(HtmlHelp(nullptr, HTML_HELP_SETTINGS, 0xFFFFFFFFul), 1);
    EXPECT_TRUE(logHas("...with parms(<null>, HTML_HELP_SETTINGS, -1)"));
    EXPECT_EQ(ideHtmlHelp(nullptr, HTML_HELP_QUIT, 0), HtmlHelp(nullptr, HTML_HELP_QUIT, 0));
}

TEST_F(Exports, AnUnknownCommandInitialisesAndSoOpensTheLog) {
    // No instance is opened beforehand, so it must be the unknown command itself that opens the
    // log.
    EXPECT_FALSE(htmlHelpMgr.log.isOpen());
    EXPECT_EQ(HtmlHelp(const_cast<char*>("x"), 99, 0), 1);
    EXPECT_TRUE(htmlHelpMgr.log.isOpen());
    EXPECT_TRUE(logHas("...with parms(x, **UNKNOWN REQUEST**, 0)"));
}

TEST_F(Exports, NoServerKeepsUrlRequestsFromStartingServers) {
    openInstance(quiet());
    HtmlHelp(nullptr, HTML_HELP_NOSERVER, 0);
    EXPECT_FALSE(htmlHelpMgr.currentSettings()->startServers);
    // Opening an instance again must not undo HTML_HELP_NOSERVER.
    openInstance(quiet());
    EXPECT_FALSE(htmlHelpMgr.currentSettings()->startServers);  // never again true
}

// ---- help-id maps -------------------------------------------------------

class HelpIds : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // The first line does not scan as a number and sets off the format warning. "0100" and
        // "100" are both the decimal id 100, so the order of the lines decides. The word after the
        // INTRO line's URL is ignored by the scan.
        write("map.txt", "heading without a number\n0100 main/a.htm\n100 main/b.htm\nINTRO main/intro.htm trailing\n");
        openInstance(quiet() + "HELP=" + dir + "\n");
    }
    // The URL that the request opened, as its worker logged it.
    std::string opened() {
        // The worker logs the URL after the export may have returned, so reading the log earlier
        // could miss it.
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
    // The "%lu %s" is literal text in the log line, not a format still to be filled in.
    EXPECT_TRUE(logHas("Problem in reading file line format of %lu %s"));
    EXPECT_TRUE(logHas("(WARNING) One or More lines in " + dir + "/map.txt are not in proper format"));
}

TEST_F(HelpIds, AlphaIdsMatchWithoutCase) {
    EXPECT_EQ(HtmlHelpShowAlpha(const_cast<char*>("map.txt"), const_cast<char*>("Intro")), 1);
    EXPECT_EQ(opened(), "main/intro.htm");
    EXPECT_TRUE(logHas("start of HtmlHelpShowAlpha(map.txt, Intro)"));
    // The second request reads the whole map without a match, which gives 0 and the "Unable to
    // locate" line.
    EXPECT_EQ(HtmlHelpShowAlpha(const_cast<char*>("map.txt"), const_cast<char*>("nothing")), 0);
    EXPECT_TRUE(logHas("Unable to locate ALPHAID nothing in " + dir + "/map.txt"));
}

TEST_F(HelpIds, InFileOnlyTellsWhetherTheIdIsThere) {
    EXPECT_EQ(HtmlHelp(const_cast<char*>("map.txt"), HTML_HELP_IN_FILE, 100), 1);
    // 65535 is the id of "no help for this item": it gets a log line of its own but is still
    // looked up, and this map has no such line.
    EXPECT_EQ(HtmlHelp(const_cast<char*>("map.txt"), HTML_HELP_IN_FILE, 65535), 0);
    EXPECT_TRUE(logHas("...no help found for this item"));
    EXPECT_TRUE(logHas("Unable to locate HELPID 65535 in " + dir + "/map.txt"));
    EXPECT_EQ(opened(), "");
}

// Help ids have 32 bits: a number beyond them saturates, a minus sign
// negates in 32 bits, as the "%lu" conversion does there.
TEST_F(HelpIds, NumbersKeepTheir32BitMeaning) {
    // The first number is 2^32 + 100. Cut to 32 bits it would be 100 and open wrap.htm; it
    // saturates at 4294967295 instead, so id 100 reaches the second line. -2 becomes 4294967294.
    write("wide.txt", "4294967396 main/wrap.htm\n100 main/hundred.htm\n-2 main/minus.htm\n");
    EXPECT_EQ(HtmlHelp(const_cast<char*>("wide.txt"), HTML_HELP_CONTEXT, 100), 1);
    EXPECT_EQ(opened(), "main/hundred.htm");
    EXPECT_EQ(HtmlHelp(const_cast<char*>("wide.txt"), HTML_HELP_IN_FILE, 4294967295ul), 1);
    EXPECT_EQ(HtmlHelp(const_cast<char*>("wide.txt"), HTML_HELP_IN_FILE, 4294967294ul), 1);
    EXPECT_EQ(HtmlHelp(const_cast<char*>("wide.txt"), HTML_HELP_IN_FILE, 101), 0);
}

// An id above 32 bits is no help id: it matches no line, whichever
// command takes it, even where its low 32 bits or the saturated
// 4294967295 would.
TEST_F(HelpIds, IdsAbove32BitsMatchNothingInAnyCommand) {
    // Each line is a trap for a wide id: 2^32 has the low bits 0, 2^32 + 100 has 100, 2^32 + 65535
    // has 65535, and the largest 64-bit number has 4294967295. The last line itself saturates to
    // 4294967295.
    write("ids.txt",
          "0 main/zero.htm\n100 main/hundred.htm\n65535 main/none.htm\n4294967295 main/top.htm\n"
          "4294967296 main/wide.htm\n");
    std::string path = dir + "/ids.txt";
    using Call = int (*)(char* map, unsigned long id);
    // The lambdas capture nothing, so they convert to plain function pointers and all the ways in
    // can share one table.
    struct Command {
        const char* name;
        Call call;
    } commands[] = {
        {"HTML_HELP_CONTEXT", [](char* map, unsigned long id) { return HtmlHelp(map, HTML_HELP_CONTEXT, id); }},
        {"HTML_HELP_IN_FILE", [](char* map, unsigned long id) { return HtmlHelp(map, HTML_HELP_IN_FILE, id); }},
        {"ideHtmlHelp context", [](char* map, unsigned long id) { return ideHtmlHelp(map, HTML_HELP_CONTEXT, id); }},
        {"ideHtmlHelp in file", [](char* map, unsigned long id) { return ideHtmlHelp(map, HTML_HELP_IN_FILE, id); }},
        {"callODX open",
         [](char* map, unsigned long id) { return htmlHelpMgr.callODX(kOpenHelpId, id, map, nullptr, nullptr, 0); }},
        {"callODX find",
         [](char* map, unsigned long id) { return htmlHelpMgr.callODX(kFindHelpId, id, map, nullptr, nullptr, 0); }},
        {"loadUrlFromHelp",
         [](char* map, unsigned long id) {
             return htmlHelpMgr.loadUrlFromHelp(kOpenHelpId, map, id, nullptr, nullptr, 0);
         }},
    };
    const unsigned long wide[] = {4294967296ul, 4294967296ul + 100, 4294967296ul + 65535, 18446744073709551615ul};
    for (const Command& c : commands) {
        // The exports search the HELP directories for a file name, while callODX and
        // loadUrlFromHelp open the path they are given.
        bool byName =
            std::string(c.name).find("callODX") == std::string::npos && std::string(c.name) != "loadUrlFromHelp";
        std::string map = byName ? "ids.txt" : path;
        for (unsigned long id : wide) EXPECT_EQ(c.call(&map[0], id), 0) << c.name << " " << id;
        // These two ids do stand in the file, which shows that the zeros above come from the width
        // of the ids and not from an unreadable map.
        EXPECT_EQ(c.call(&map[0], 100), 1) << c.name;
        EXPECT_EQ(c.call(&map[0], 4294967295ul), 1) << c.name;
    }
    // Only the ids that were in the file opened anything.
    waitForWorkers();
    for (const std::string& l : log()) {
        // These URLs belong to the ids 0 and 65535, which were never asked for; seeing one would
        // mean that a wide id had been cut to its low 32 bits.
        EXPECT_NE(l, "...with URL main/zero.htm");
        EXPECT_NE(l, "...with URL main/none.htm");
    }
    EXPECT_FALSE(logHas("...no help found for this item")) << "65535 + 2^32 is not 65535";
}

// Map and instance files are read with a bound: a file that never ends is
// refused with a log line, never read whole.
TEST_F(HelpIds, AFileThatNeverEndsIsRefused) {
    // /dev/zero gives neither a line end nor an end of file, so only the bound on the size can
    // stop the reading.
    std::string zero = "/dev/zero";
    EXPECT_EQ(htmlHelpMgr.callODX(kFindHelpId, 1, &zero[0], nullptr, nullptr, 0), 0);
    EXPECT_TRUE(logHas("Can't read /dev/zero: larger than any help-id map"));
    HtmlHelp(&zero[0], HTML_HELP_OPENINSTANCE, 0);
    EXPECT_FALSE(htmlHelpMgr.hasInstanceFile());
    // SetUp had set HELP, so the empty value shows that the refused file does not leave the
    // earlier instance in force.
    EXPECT_EQ(htmlHelpMgr.instanceValue("HELP"), "");  // as a file that could not be opened
    EXPECT_TRUE(logHas("Can't read /dev/zero: larger than any instance file"));
}

TEST_F(HelpIds, MissingMapFiles) {
    EXPECT_EQ(HtmlHelp(const_cast<char*>("absent.txt"), HTML_HELP_CONTEXT, 1), 0);
    // A null name skips the search and gives 0; the "found nothing" line below comes from the
    // request before.
    EXPECT_EQ(HtmlHelp(nullptr, HTML_HELP_IN_FILE, 1), 0);
    EXPECT_TRUE(logHas("FindLibrary found nothing"));
    std::string path = dir + "/absent.txt";
    // The map is opened before any of its lines is compared, so a missing file gives 0 whatever
    // the id.
    EXPECT_EQ(htmlHelpMgr.callODX(10, 1, &path[0], nullptr, nullptr, 0), 0);
    EXPECT_TRUE(logHas("Can't open " + path));
    RString found = FindLibrary("map.txt");
    EXPECT_EQ(found, (dir + "/map.txt").c_str());
    // The conversion to char* hands over an array that the caller owns; the unique_ptr releases it
    // with delete[].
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
        // The old directory is restored before the base class tears down, so the process no longer
        // stands in the test directory by then.
        if (chdir(oldCwd_.c_str()) != 0) ADD_FAILURE();
        ClientTest::TearDown();
    }
    std::string oldCwd_;
};

TEST_F(InZip, AnsweredWithoutLookingWhenTheSettingsSaySo) {
    // Each setting is tried alone, as one is enough. The stub's exit code 4 would turn the answer
    // into 0, so 1 together with an empty check.env shows that it was not run.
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
    // Two '#' show that only the last one is cut, so "#x" stays part of the member asked for.
    EXPECT_EQ(HtmlHelp(const_cast<char*>("main/a.htm#x#top"), HTML_HELP_IN_ZIP, 0), 1);
    std::string env = read("check.env");
    std::string pathInfo = "PATH_INFO=/kohelp/P/Check/0/main/a.htm#x";
    EXPECT_NE(env.find(pathInfo + "\n"), std::string::npos) << env;
    EXPECT_NE(env.find("QUERY_LENGTH=" + std::to_string(pathInfo.size()) + "\n"), std::string::npos) << env;
    EXPECT_NE(env.find("REQUEST_METHOD=GET\n"), std::string::npos);
    EXPECT_NE(env.find("PATH=" + std::string(getenv("PATH")) + "\n"), std::string::npos);
    EXPECT_TRUE(logHas("checkFileInZip - Command String parm kohwebxstub"));
    EXPECT_TRUE(logHas("checkFileInZip - Envir. String parm PATH=" + std::string(getenv("PATH"))));
    // Once the answer 213 has been seen to work, other exit codes must all read as "not found".
    for (const char* code : {"4", "1", "2", "3"}) {
        write("check.exit", code);
        EXPECT_EQ(HtmlHelp(const_cast<char*>("main/a.htm"), HTML_HELP_IN_ZIP, 0), 0) << code;
    }
}

// The answer is kohwebx's exit code: it arrives in a host that ignores
// SIGCHLD or reaps every child, for every check.
TEST_F(InZip, AHostThatTakesItsChildrenStillGetsTheAnswer) {
    openInstance(quiet() + "HELP_EXE=kohwebxstub\nINSTALL_INSTANCE=P\n");
    write("check.exit", "213");
    for (testsupport::Host host : {testsupport::Host::kIgnoresSigchld, testsupport::Host::kReapsAll}) {
        testsupport::ChildTaker taker(host);
        int found = 0;
        // Each check adds 1 when its answer arrives, so a single lost exit code makes the sum less
        // than 10. The taker lives for one round, so the two kinds of host do not overlap.
        for (int i = 0; i < 10; ++i) found += HtmlHelp(const_cast<char*>("main/a.htm"), HTML_HELP_IN_ZIP, 0);
        EXPECT_EQ(found, 10) << static_cast<int>(host);
    }
}

TEST_F(InZip, MissingSettingsOrProgramAnswerNotFound) {
    // Three ways to 0: a program that cannot be started, a null path and, further down, an
    // instance without INSTALL_INSTANCE, where the stub exists but is not asked.
    openInstance(quiet() + "HELP_EXE=no-such-program\nINSTALL_INSTANCE=P\n");
    EXPECT_EQ(HtmlHelp(const_cast<char*>("main/a.htm"), HTML_HELP_IN_ZIP, 0), 0);
    EXPECT_EQ(HtmlHelp(nullptr, HTML_HELP_IN_ZIP, 0), 0);
    openInstance(quiet() + "HELP_EXE=kohwebxstub\n");
    EXPECT_EQ(HtmlHelp(const_cast<char*>("main/a.htm"), HTML_HELP_IN_ZIP, 0), 0);
}

}  // namespace
