// helpctl's verbs, run as a user would, against a library stand-in that
// records the calls (the waits are recorded by the manual clock), and once
// against the real library with a browser stand-in.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "tests/client/TestPaths.h"
#include "tests/support/RunProgram.h"

namespace {

using testsupport::RunOptions;
using testsupport::TempDir;

using testsupport::testsDirectory;

std::string helpctl() { return testsDirectory() + "/../bin/helpctl"; }

class Helpctl : public ::testing::Test {
protected:
    TempDir dir;

    // The calls and sleeps of one run, in order.
    std::vector<std::string> run(const std::vector<std::string>& words, int* status = nullptr) {
        RunOptions options;
        options.setEnv["LD_LIBRARY_PATH"] = testsDirectory() + "/fakelib";
        options.setEnv["KOH_STUB_LOG"] = dir.file("calls");
        options.setEnv["KOH_CLOCK"] = "manual:" + dir.file("calls");
        options.unsetEnv = {"HTMLHELP_HIDDEN", "HTML_DBCSSIFT"};
        testsupport::RunResult r = testsupport::runProgram(helpctl(), words, options);
        if (status) *status = r.status;
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines;
        std::istringstream in(dir.exists("calls") ? dir.read("calls") : "");
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        dir.write("calls", "");
        return lines;
    }
};

using Lines = std::vector<std::string>;

TEST_F(Helpctl, VerbsAreCaseInsensitiveAndArgumentsKeepTheirCase) {
    EXPECT_EQ(run({"open", "Main/Index.htm"}), (Lines{"HtmlHelp|Main/Index.htm|14|0", "sleep 10000"}));
    EXPECT_EQ(run({"INSTANCE", "c:\\help\\My.cfg", "settings", "Status"}),
              (Lines{"HtmlHelp|c:\\help\\My.cfg|40|0", "HtmlHelp|<null>|15|0", "HtmlHelp|<null>|29|0"}));
}

TEST_F(Helpctl, ModesChooseTheServerCodes) {
    EXPECT_EQ(run({"START", "STOP", "LOCAL"}),
              (Lines{"StartHelpApps|20|-|-", "StartHelpApps|26|-|-", "StartHelpApps|23|-|-"}));
    EXPECT_EQ(run({"DAEMON", "START", "SERVER", "STOP", "LOCAL", "DAEMON", "STOP", "LOCAL"}),
              (Lines{"StartHelpApps|21|-|-", "StartHelpApps|28|-|-", "StartHelpApps|25|-|-", "StartHelpApps|27|-|-",
                     "StartHelpApps|24|-|-"}));
}

TEST_F(Helpctl, EnvironmentVerbsSetOnlyTheProgramsEnvironment) {
    EXPECT_EQ(run({"HIDE", "DBCS", "START", "SBCS", "START", "BOTH", "START"}),
              (Lines{"StartHelpApps|20|1|YES", "StartHelpApps|20|1|NO", "StartHelpApps|20|1|BOTH"}));
}

TEST_F(Helpctl, ArgumentsAndWaits) {
    EXPECT_EQ(run({"OPEN"}), (Lines{"sleep 10000"}));
    EXPECT_EQ(run({"OPEN", "START"}), (Lines{"HtmlHelp|START|14|0", "sleep 10000"}));
    EXPECT_EQ(run({"OPEN", ""}), (Lines{"sleep 10000"}));
    EXPECT_EQ(run({"WAIT", "3", "WAIT", "x", "WAIT", "12s", "WAIT"}), (Lines{"sleep 3000", "sleep 12000"}));
    // A number no int holds is a bad argument, as a word without digits:
    // no wait, never a wrapped one.
    EXPECT_EQ(run({"WAIT", "2147483647", "WAIT", "2147483648", "WAIT", "99999999999", "WAIT", "-4", "WAIT",
                   "18446744073709551617"}),
              (Lines{"sleep 2147483647000"}));
    EXPECT_EQ(run({"INSTANCE"}), Lines{});
    EXPECT_EQ(run({"FOO", "bar"}), Lines{});
    EXPECT_EQ(run({}), Lines{});
}

// The real library: a URL opened from the command line reaches the
// browser, and the library's log shows the request.
TEST(HelpctlWithLibrary, OpenShowsTheTopicInTheBrowser) {
    TempDir dir;
    std::string stubs = testsupport::stubDirectory();
    dir.write("help.cfg",
              "HTMLHELP_LOG=1\nSTART_LITE_DAEMON=0\nHTML_HOSTNAME=server:49213\nCGI_BIN_DIR=cgi-bin\n"
              "HELP_EXE=kohwebx.exe\nINSTALL_INSTANCE=P\nHTML_BROWSER=" +
                  stubs + "/browserstub\n");
    RunOptions options;
    options.setEnv["TMP"] = dir.path();
    options.setEnv["KOH_STUB_LOG"] = dir.file("browser");
    options.setEnv["KOH_REGISTRY_FILE"] = dir.file("none");
    options.setEnv["KOH_DDE_DIR"] = dir.file("dde");
    options.unsetEnv = {"KOH_CLOCK"};
    testsupport::RunResult r =
        testsupport::runProgram(helpctl(), {"INSTANCE", dir.file("help.cfg"), "OPEN", "main/index.htm"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(dir.exists("browser"));
    std::string line = dir.read("browser");
    EXPECT_NE(line.find("|http://server:49213/cgi-bin/kohwebx.exe/kohelp/P/Extract/0/main/index.htm\n"),
              std::string::npos)
        << line;
    std::string log;
    DIR* d = opendir(dir.path().c_str());
    while (struct dirent* e = readdir(d))
        if (std::string(e->d_name).rfind("HTML", 0) == 0) log = dir.read(e->d_name);
    closedir(d);
    EXPECT_NE(log.find("...with parms(main/index.htm, HTML_HELP_URL, 0)\r\n"), std::string::npos) << log;
}

// Without the wait after the request (the manual clock takes it at once),
// helpctl ends right after asking: the library makes the browser start on
// its way out, every time.
TEST(HelpctlWithLibrary, OpenThatEndsAtOnceStillStartsTheBrowser) {
    TempDir dir;
    dir.write("help.cfg", "HTMLHELP_LOG=1\nSTART_LITE_DAEMON=0\nZIPPED_WEB=0\nHTML_HOSTNAME=server:1\nHTML_BROWSER=" +
                              testsupport::stubDirectory() + "/browserstub\n");
    constexpr int kRuns = 5;
    for (int i = 0; i < kRuns; ++i) {
        std::string at = dir.file("run" + std::to_string(i));
        mkdir(at.c_str(), 0700);
        mkdir((at + "/dde").c_str(), 0700);
        RunOptions options;
        options.setEnv["TMP"] = at;
        options.setEnv["KOH_STUB_LOG"] = at + "/browser";
        options.setEnv["KOH_REGISTRY_FILE"] = dir.file("none");
        options.setEnv["KOH_DDE_DIR"] = at + "/dde";
        options.setEnv["KOH_CLOCK"] = "manual";
        testsupport::RunResult r =
            testsupport::runProgram(helpctl(), {"INSTANCE", dir.file("help.cfg"), "OPEN", "main/index.htm"}, options);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    for (int i = 0; i < kRuns; ++i)
        EXPECT_TRUE(testsupport::recordedWithin(dir.file("run" + std::to_string(i) + "/browser"),
                                                "|http://server:1/main/index.htm\n"))
            << "run " << i;
}

}  // namespace
