// The runner against the search-engine stand-ins (tests/standins).
#include "configtool/run/CommandRunner.h"

#include <fstream>
#include <string>

#include "platform/process.h"
#include "tests/support/StandinTest.h"

namespace {

using Runner = StandinTest;

TEST_F(Runner, ChildGetsTheFromDirectoryAsWorkingDirectoryAndSearchServer) {
    setenv("KOH_RUNNER_MARK", "1", 1);
    EXPECT_EQ(runLogged(settings, "sxrixdel HELPIDX1"), 0);
    EXPECT_EQ(slurp(standinLog), "[sxrixdel] [HELPIDX1] cwd=[" + dir + "] SXRINSTSRV=[" + dir + "]\n");
    EXPECT_EQ(slurp(toolLog), "Trying command:[sxrixdel HELPIDX1]\nRc was 0\n");

    // Every variable of the tool, then the one added at the end.
    std::string block = buildEnvironment(settings);
    std::string mine = platform::environmentBlock();
    // The last NUL of the tool's block closes it and has to go first, or the added entry would lie
    // behind the end. Of the two NULs appended, one ends the entry and one closes the block; the
    // count of 2 is needed because a plain literal would stop at its first NUL.
    EXPECT_EQ(block, mine.substr(0, mine.size() - 1) + "SXRINSTSRV=" + dir + std::string("\0\0", 2));
    // 18 is the entry's 17 characters and its NUL, so a longer value such as 10 would not match.
    EXPECT_NE(block.find(std::string("KOH_RUNNER_MARK=1\0", 18)), std::string::npos);
    unsetenv("KOH_RUNNER_MARK");
}

TEST_F(Runner, ASetSearchServerVariableIsLeftAloneWhateverItsValue) {
    // Set to nothing is still set: buildEnvironment returns the block before it appends anything.
    setenv("SXRINSTSRV", "", 1);
    EXPECT_EQ(buildEnvironment(settings), platform::environmentBlock());
    runLogged(settings, "sxrss start server");
    setenv("SXRINSTSRV", "/opt/sxr/instance", 1);
    runLogged(settings, "sxwss -start dbcshelp");
    EXPECT_EQ(slurp(standinLog), "[sxrss] [start] [server] cwd=[" + dir +
                                     "] SXRINSTSRV=[]\n"
                                     "[sxwss] [-start] [dbcshelp] cwd=[" +
                                     dir + "] SXRINSTSRV=[/opt/sxr/instance]\n");
}

TEST_F(Runner, ExitCodesAndProgramsThatCannotStart) {
    setenv("KOH_STANDIN_RC", "3", 1);
    EXPECT_EQ(runLogged(settings, "sxrmtupd x"), 3);
    int code = -1;
    // Only runLogged adds the Rc line, so the log expected below has none for y.
    EXPECT_TRUE(runCommand(settings, "sxrmtupd y", code, false));
    EXPECT_EQ(code, 3);
    // A program that is not there is not an exit code: the core says it did
    // not run, and the log shows 0.
    EXPECT_FALSE(runCommand(settings, "nosuchtool a b", code, false));
    // code still held 3 from the run before, so the 0 shows that runCommand clears it first.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(runLogged(settings, "nosuchtool a b"), 0);
    EXPECT_EQ(slurp(toolLog),
              "Trying command:[sxrmtupd x]\nRc was 3\n"
              "Trying command:[sxrmtupd y]\n"
              "Trying command:[nosuchtool a b]\n"
              "Trying command:[nosuchtool a b]\nRc was 0\n");
    // A child that exits 127 did run.
    setenv("KOH_STANDIN_RC", "127", 1);
    // Shells use 127 for a command not found; here only the return value tells that a program did
    // not start.
    EXPECT_TRUE(runCommand(settings, "sxrmtupd z", code, false));
    EXPECT_EQ(code, 127);
}

TEST_F(Runner, QuotedPathsReachTheToolAsOneWord) {
    runLogged(settings,
              "sxrdomap " + quoteArgument("c:\\program files\\x", true) + " " + quoteArgument("plain", false));
    // Each argument is logged in its own brackets: the blank inside the quotes split nothing, and
    // the quotes are gone.
    EXPECT_EQ(slurp(standinLog),
              "[sxrdomap] [c:\\program files\\x] [plain] cwd=[" + dir + "] SXRINSTSRV=[" + dir + "]\n");
    EXPECT_EQ(quoteArgument("c:\\program files\\x", true), "\"c:\\program files\\x\"");
    EXPECT_EQ(quoteArgument("c:\\program files\\x", false), "c:\\program files\\x");
}

TEST_F(Runner, OutputToAFile) {
    std::string listing = dir + "/listing.txt";
    std::ofstream(listing) << "HELPIDX1\nHELPIDX2\n";
    setenv("KOH_STANDIN_LIST", listing.c_str(), 1);
    std::string out = dir + "/kohixl.txt";
    // This child is attached, so the empty console shows that its output was redirected.
    std::string console = captureStdout([&] { EXPECT_EQ(runToFile(settings, "sxrixlst", out.c_str()), 0); });
    EXPECT_EQ(slurp(out), "HELPIDX1\nHELPIDX2\n");
    EXPECT_EQ(console, "");

    // No file named, or one that cannot be made: the tool's own output.
    console = captureStdout([&] { runToFile(settings, "sxwixlst", ""); });
    EXPECT_EQ(console, "HELPIDX1\nHELPIDX2\n");
    // The directory "missing" is never created, so the first start fails with kOutputFile and
    // runCommand starts the command again without a file.
    std::string bad = dir + "/missing/kohixl.txt";
    console = captureStdout([&] { runToFile(settings, "sxrixlst", bad.c_str()); });
    EXPECT_EQ(console, "HELPIDX1\nHELPIDX2\n");
    // The last command was tried twice but is logged once, as its line is written before the first
    // start.
    EXPECT_EQ(slurp(toolLog),
              "Trying command:[sxrixlst]\nRc was 0\n"
              "Trying command:[sxwixlst]\nRc was 0\n"
              "Trying command:[sxrixlst]\nRc was 0\n");
}

TEST_F(Runner, DetachedChildrenPrintNothingAndNoLogMeansNoOutput) {
    std::string listing = dir + "/listing.txt";
    std::ofstream(listing) << "HELPIDX1\n";
    setenv("KOH_STANDIN_LIST", listing.c_str(), 1);
    settings.messages.setLogFile(nullptr);
    std::string console = captureStdout([&] {
        runLogged(settings, "sxrixlst");
        runLogged(settings, "nosuchtool");
    });
    EXPECT_EQ(console, "");
    // The first tool did run, so the console stayed empty because the child was detached.
    EXPECT_EQ(slurp(standinLog), "[sxrixlst] cwd=[" + dir + "] SXRINSTSRV=[" + dir + "]\n");
}

}  // namespace
