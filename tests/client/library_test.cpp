// The library as applications load it: linked by a C++ program, and from
// Java through its native methods.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/client/LogFile.h"
#include "tests/client/TestPaths.h"
#include "tests/support/RunProgram.h"

namespace {

using testsupport::TempDir;

using testsupport::testsDirectory;

std::string libraryPath() { return testsDirectory() + "/../lib/libKOHELP10.so"; }

std::string logOf(const TempDir& dir) {
    std::string path = testsupport::helpLogPath(dir.path());
    return path.empty() ? "" : dir.read(path.substr(dir.path().size() + 1));
}

TEST(LibraryLoad, AWorkerStillRunningAtUnloadIsEndedFirst) {
    TempDir dir;
    mkdir(dir.file("dde").c_str(), 0700);
    dir.write("help.cfg", "HTMLHELP_LOG=1\nSTART_LITE_DAEMON=0\nHTML_BROWSER=netscape\n");
    testsupport::RunOptions options;
    options.setEnv["TMP"] = dir.path();
    options.setEnv["KOH_DDE_DIR"] = dir.file("dde");
    options.setEnv["KOH_REGISTRY_FILE"] = dir.file("none");
    testsupport::RunResult r =
        testsupport::runProgram(testsDirectory() + "/client_app", {dir.file("help.cfg"), "main/index.htm"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "waiting\n");
    std::string log = logOf(dir);
    EXPECT_NE(log.find("...with parms(main/index.htm, HTML_HELP_URL, 0)"), std::string::npos);
    // The worker unwound before the manager went; the unloading thread had
    // no conversation of its own.
    EXPECT_NE(log.find("Leave IHtmlHelpStatics::loadUrlGo(const char*,Bool)"), std::string::npos) << log;
    EXPECT_EQ(log.find("conversation Ended"), std::string::npos);
}

TEST(LibraryLoad, JavaNativeMethodsCallTheExportsUnderTheInterfaceChecks) {
    if (*KOH_JAVA_SKIP) GTEST_SKIP() << KOH_JAVA_SKIP;
    if (std::system("command -v javac >/dev/null 2>&1 && command -v java >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no JDK";
    TempDir dir;
    std::string javaDir = KOH_JAVA_DIR;
    testsupport::RunResult c = testsupport::runProgram(
        "/bin/sh", {"-c", "javac -d '" + dir.path() + "' '" + javaDir + "/com/halvern/help/CorluneHelp.java'"});
    ASSERT_EQ(c.status, 0) << c.err;
    dir.write("help.cfg", "HTMLHELP_LOG=1\nSTART_LITE_DAEMON=0\nHELP=" + dir.path() + "\n");
    dir.write("map.txt", "other main/other.htm\n");
    testsupport::RunOptions options;
    options.cwd = dir.path();
    options.setEnv["TMP"] = dir.path();
    options.setEnv["KOH_REGISTRY_FILE"] = dir.file("none");
    // A library built with the sanitizers needs their runtime loaded first.
    const char* preload = KOH_JAVA_PRELOAD;
    if (*preload) {
        options.setEnv["LD_PRELOAD"] = preload;
        options.setEnv["ASAN_OPTIONS"] = "detect_leaks=0:handle_segv=0:allow_user_segv_handler=1";
    }
    testsupport::RunResult r = testsupport::runProgram(
        "/bin/sh",
        {"-c", "exec java -Xcheck:jni -Xss4m -cp '" + dir.path() + "' com.halvern.help.CorluneHelp '" + libraryPath() +
                   "' '" + dir.file("help.cfg") + "'"},
        options);
    ASSERT_EQ(r.status, 0) << r.err;
    // The interface checks find nothing wrong in the native methods.
    EXPECT_EQ(r.err.find("WARNING in native method"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("FATAL ERROR in native method"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "open 1\ncontents 1\nnulldata 0\nalpha 0\nnulllibrary 0\nnullalpha 0\n");
    std::string log = logOf(dir);
    EXPECT_NE(log.find("...with parms(x, HTML_HELP_CONTENTS, -2)"), std::string::npos) << log;
    EXPECT_NE(log.find("Unable to locate ALPHAID intro in " + dir.path() + "/map.txt"), std::string::npos);
}

// ---- a plug-in host ---------------------------------------------------------

class PluginHost : public ::testing::Test {
protected:
    TempDir dir;
    testsupport::RunResult load(const char* mode, int cycles) {
        mkdir(dir.file("dde").c_str(), 0700);
        dir.write("help.cfg", "HTMLHELP_LOG=1\nSTART_LITE_DAEMON=0\nHTML_BROWSER=netscape\n");
        testsupport::RunOptions options;
        options.setEnv["KOH_DDE_DIR"] = dir.file("dde");
        options.setEnv["KOH_REGISTRY_FILE"] = dir.file("none");
        options.unsetEnv = {"KOH_CLOCK"};
        return testsupport::runProgram(testsDirectory() + "/client_loader",
                                       {mode, libraryPath(), dir.path(), std::to_string(cycles)}, options);
    }
};

TEST_F(PluginHost, EveryCloseUnloadsTheLibraryAndTheNextLoadStartsAfresh) {
    testsupport::RunResult r = load("cycles", 100);
    EXPECT_EQ(r.out, "unloaded 100\n") << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(PluginHost, ALibraryLoadedOnOneThreadUnloadsFromAnotherWithItsWorkersRunning) {
    testsupport::RunResult r = load("threads", 20);
    EXPECT_EQ(r.out, "unloaded 20\n") << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

// FindLibrary's result is an RString by value: a caller with only the header
// and the library can use it, copy it and destroy it (the program links).
TEST(LibraryLoad, ACallerWithOnlyTheHeaderUsesWhatFindLibraryReturns) {
    TempDir dir;
    dir.write("help.cfg", "START_LITE_DAEMON=0\nHELP=" + dir.path() + "\n");
    dir.write("map.txt", "1 main/a.htm\n");
    testsupport::RunOptions options;
    options.setEnv["KOH_REGISTRY_FILE"] = dir.file("none");
    testsupport::RunResult r =
        testsupport::runProgram(testsDirectory() + "/client_findlibrary", {dir.file("help.cfg"), "map.txt"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, dir.file("map.txt") + "\n");
}

// ---- a host that ends right after asking -----------------------------------

// A command-line tool or a script's helper asks for a page and ends at
// once, linked against the library or loading it by path. The start of the
// browser it was promised is made on the way out, or, where it would have
// had to wait out the spacing after another start, logged as dropped.
class ShortLivedHost : public ::testing::TestWithParam<const char*> {
protected:
    TempDir dir;

    void SetUp() override {
        dir.write("help.cfg",
                  "HTMLHELP_LOG=1\nSTART_LITE_DAEMON=0\nZIPPED_WEB=0\nHTML_HOSTNAME=server:1\nHTML_BROWSER=" +
                      testsupport::stubDirectory() + "/browserstub\n");
    }
    // Runs the host in a directory of its own (its log and browser record
    // there); the host's exit status.
    int run(const std::string& at, const std::vector<std::string>& topics) {
        mkdir(at.c_str(), 0700);
        mkdir((at + "/dde").c_str(), 0700);
        testsupport::RunOptions options;
        options.setEnv["TMP"] = at;
        options.setEnv["KOH_DDE_DIR"] = at + "/dde";
        options.setEnv["KOH_REGISTRY_FILE"] = dir.file("none");
        options.setEnv["KOH_STUB_LOG"] = at + "/browsers";
        options.unsetEnv = {"KOH_CLOCK"};
        std::vector<std::string> args{GetParam()};
        if (std::string(GetParam()) == "dlclose") args.push_back(libraryPath());
        args.push_back(dir.file("help.cfg"));
        args.insert(args.end(), topics.begin(), topics.end());
        testsupport::RunResult r = testsupport::runProgram(testsDirectory() + "/client_exit", args, options);
        EXPECT_EQ(r.err, "");
        return r.status;
    }
    static std::string textOf(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::string logAt(const std::string& at) { return textOf(testsupport::helpLogPath(at)); }
    // The topics the browser was started with, once count of them are
    // recorded (the browser may end after the host: at most 20 s).
    static std::vector<std::string> browsersOf(const std::string& at, size_t count) {
        std::vector<std::string> topics;
        for (int i = 0; i < 2000; ++i) {
            topics.clear();
            std::ifstream in(at + "/browsers");
            for (std::string line; std::getline(in, line);) topics.push_back(line.substr(line.rfind('/') + 1));
            if (topics.size() >= count) break;
            usleep(10000);
        }
        return topics;
    }
};

TEST_P(ShortLivedHost, OneAskedForPageGetsItsBrowserEveryTime) {
#if defined(__SANITIZE_THREAD__)
    constexpr int kRuns = 10;  // each run of a sanitized host is slow
#elif defined(__SANITIZE_ADDRESS__)
    constexpr int kRuns = 20;
#else
    constexpr int kRuns = 200;
#endif
    int opened = 0;
    for (int i = 0; i < kRuns; ++i) {
        std::string at = dir.file("run" + std::to_string(i));
        ASSERT_EQ(run(at, {"main/page.htm"}), 0);
        if (browsersOf(at, 1) == std::vector<std::string>{"page.htm"}) ++opened;
        else ADD_FAILURE() << "run " << i << ": no browser; log:\n" << logAt(at);
    }
    EXPECT_EQ(opened, kRuns);
}

TEST_P(ShortLivedHost, OfTwoStartsTheFirstIsMadeAndTheSecondLoggedAsDropped) {
    std::string at = dir.file("run");
    ASSERT_EQ(run(at, {"main/one.htm", "main/two.htm"}), 0);
    std::vector<std::string> opened = browsersOf(at, 1);
    ASSERT_EQ(opened.size(), 1u) << textOf(at + "/browsers") << logAt(at);
    std::string dropped = opened[0] == "one.htm" ? "two.htm" : "one.htm";
    std::vector<std::string> log = testsupport::helpLogLines(at);
    std::string line = "Browser start dropped, the library is ending: " + testsupport::stubDirectory() +
                       "/browserstub http://server:1/main/" + dropped;
    EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << logAt(at);
    usleep(200000);
    EXPECT_EQ(browsersOf(at, 1).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ends, ShortLivedHost, ::testing::Values("exit", "dlclose"));

}  // namespace
