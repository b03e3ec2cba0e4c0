// Server control starts and ends processes found by name, so these tests
// run in a PID namespace of their own (see CMakeLists.txt), where they can
// touch no other process of that name; without one they skip.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/process.h"
#include "tests/client/ClientFixture.h"

namespace {

using testsupport::ClientTest;

// ---- server control -----------------------------------------------------

class Servers : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // The first process of a PID namespace made for this test alone.
        if (getpid() != 1)
            GTEST_SKIP() << "no PID namespace of its own (unshare --pid --fork --mount-proc refused): skipped";
    }
    void TearDown() override {
        for (const auto& p : platform::listProcesses())
            if (p.ownUser && (p.name == "websrvl" || p.name == "SXRSVDEM" || p.name == "SXWSMDEM"))
                kill(p.pid, SIGKILL);
        ClientTest::TearDown();
    }
    // The names and arguments the stand-ins were started with.
    std::vector<std::string> started(size_t atLeast) {
        std::vector<std::string> runs;
        for (std::string line : stubLog(atLeast)) {
            size_t first = line.find('|'), second = line.find('|', first + 1);
            runs.push_back(line.substr(0, first) + (second == std::string::npos ? "" : line.substr(second)));
        }
        std::sort(runs.begin(), runs.end());
        return runs;
    }
    bool running(const char* name) {
        for (const auto& p : platform::listProcesses())
            if (p.name == name) return true;
        return false;
    }
    void startRunning(const char* name) {
        platform::Process p;
        platform::ProcessOptions o;
        o.orphan = true;
        ASSERT_TRUE(p.start((testsupport::stubDirectory() + "/" + name).c_str(), o));
        for (int i = 0; i < 500 && !running(name); ++i) usleep(10000);
        // The stand-in logs its start after it is listed: wait for the line
        // too, so a later truncation of the log cannot miss it.
        for (int i = 0; i < 500 && read("stub.log").find(std::string(name) + "|") == std::string::npos; ++i)
            usleep(10000);
    }
};

TEST_F(Servers, WithTheWebServerSettingOffOnlyTheUnconditionalCodesAct) {
    openInstance(quiet());
    for (int code : {20, 21, 22, 26, 27, 28}) StartHelpApps(code);
    EXPECT_TRUE(read("stub.log").empty());
    StartHelpApps(HTML_HELP_LOCAL_DAEMON);
    EXPECT_EQ(started(1), std::vector<std::string>{"websrvl|-r|WEBSRV.CNF|-noservice"});
}

TEST_F(Servers, StartStartsTheWantedServersThatAreMissing) {
    openInstance("HTMLHELP_LOG=1\nSTART_SIFT_DAEMON=0\nSTART_DBCSSIFT_DAEMON=1\n");
    EXPECT_EQ(StartHelpApps(HTML_HELP_START), 1);
    EXPECT_EQ(started(2), (std::vector<std::string>{"sxwss|-start|DBCSHELP", "websrvl|-r|WEBSRV.CNF|-noservice"}));
    EXPECT_TRUE(logHas("StartHelpAppsUtil - DAEMON TRUE"));
    EXPECT_TRUE(logHas("StartHelpAppsUtil - DBCS TRUE"));
}

TEST_F(Servers, TheWebServerRunsInTheSearchServersDirectory) {
    std::string upper = dir + "\\INSTANCE";
    setenv("SXWCONFIGSRV", upper.c_str(), 1);
    openInstance("HTMLHELP_LOG=1\nSTART_SIFT_DAEMON=0\n");
    StartHelpApps(HTML_HELP_LOCAL_DAEMON);
    std::vector<std::string> lines = stubLog(1);
    ASSERT_EQ(lines.size(), 1u);
    RString lower(dir.c_str());
    lower.toLower();
    EXPECT_EQ(lines[0], "websrvl|" + dir + "|-r|" + lower.text() + "\\WEBSRV.CNF|-noservice");
}

TEST_F(Servers, StopEndsTheWebServerAndStopsOneSearchServer) {
    openInstance("HTMLHELP_LOG=1\nSTART_DBCSSIFT_DAEMON=1\n");
    startRunning("websrvl");
    startRunning("SXRSVDEM");
    startRunning("SXWSMDEM");
    ASSERT_TRUE(running("websrvl"));
    write("stub.log", "");
    StartHelpApps(HTML_HELP_STATUS);  // looks, changes nothing
    EXPECT_TRUE(running("websrvl"));
    StartHelpApps(HTML_HELP_START);  // all running: nothing to start
    EXPECT_TRUE(read("stub.log").empty());
    StartHelpApps(HTML_HELP_STOP);
    EXPECT_TRUE(logHas("Success killing daemon process"));
    for (int i = 0; i < 500 && running("websrvl"); ++i) usleep(10000);
    EXPECT_FALSE(running("websrvl"));
    EXPECT_EQ(started(1), std::vector<std::string>{"sxrss|stop|server"});
}

// A web server of that name that another user runs is not the system's:
// stopping the servers leaves it alone, and starting them starts our own.
TEST_F(Servers, AnotherUsersWebServerIsNeverSignalled) {
    constexpr uid_t kNobody = 65534;
    // A program named websrvl that the other user may run: its name is the
    // link's, the program a sleep.
    char tmpl[] = "/tmp/kohOtherXXXXXX";
    std::string other = mkdtemp(tmpl);
    chmod(other.c_str(), 0755);
    std::string program = other + "/websrvl";
    ASSERT_EQ(symlink("/bin/sleep", program.c_str()), 0);
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(99);
        execl(program.c_str(), "websrvl", "120", static_cast<char*>(nullptr));
        _exit(98);
    }
    ASSERT_GT(pid, 0);
    bool listed = false;
    for (int i = 0; i < 500 && !listed; ++i) {
        for (const platform::ProcessEntry& p : platform::listProcesses())
            if (p.pid == pid && p.name == "websrvl" && !p.ownUser) listed = true;
        int status = 0;
        if (!listed && waitpid(pid, &status, WNOHANG) == pid) {
            unlink(program.c_str());
            rmdir(other.c_str());
            GTEST_SKIP() << "no other user to run a process as (exit " << WEXITSTATUS(status) << ")";
        }
        if (!listed) usleep(10000);
    }
    ASSERT_TRUE(listed);

    openInstance("HTMLHELP_LOG=1\n");
    StartHelpApps(HTML_HELP_STOP);
    EXPECT_FALSE(logHas("Success killing daemon process"));
    EXPECT_FALSE(logHas("Error killing daemon process"));
    usleep(100000);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the other user's server was ended";
    write("stub.log", "");
    StartHelpApps(HTML_HELP_LOCAL_DAEMON);
    EXPECT_EQ(started(1), std::vector<std::string>{"websrvl|-r|WEBSRV.CNF|-noservice"});

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    unlink(program.c_str());
    rmdir(other.c_str());
}

TEST_F(Servers, BeforeAnyInstanceFileLocalStartsOnlyTheWebServer) {
    htmlHelpMgr.initLog(FALSE);
    htmlHelpMgr.instanceConfig.reset();
    htmlHelpMgr.settings.store(std::make_shared<const HelpSettings>());  // the load state
    StartHelpApps(HTML_HELP_START);
    EXPECT_TRUE(read("stub.log").empty());
    StartHelpApps(HTML_HELP_LOCAL);
    EXPECT_EQ(started(1), std::vector<std::string>{"websrvl|-r|WEBSRV.CNF|-noservice"});
}

}  // namespace
