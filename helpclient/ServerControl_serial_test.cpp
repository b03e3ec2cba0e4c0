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
        endServers();
        ClientTest::TearDown();
    }
    // Ends the running stand-ins of the servers and waits until none is listed.
    void endServers() {
        for (int i = 0; i < 500; ++i) {
            bool any = false;
            for (const auto& p : platform::listProcesses())
                if (p.ownUser && (p.name == "websrvl" || p.name == "SXRSVDEM" || p.name == "SXWSMDEM")) {
                    kill(p.pid, SIGKILL);
                    any = true;
                }
            if (!any) return;
            usleep(10000);
        }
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

// What each code starts, stops and ends, with no server running and with
// all three running: the web server with the setting on (or, for 31 and 32,
// whatever it is), the wanted search servers, without looking for 23 to 25;
// one stop command, for the first wanted search server that runs.
struct CodeCase {
    int code;
    const char* instance;
    bool serversRunning;
    std::vector<std::string> commands;  // the stand-ins run, sorted
    bool webServerEnded;
};

const char kWeb[] = "websrvl|-r|WEBSRV.CNF|-noservice";
const char kSingle[] = "sxrss|start|server";
const char kDouble[] = "sxwss|-start|DBCSHELP";
const char kBoth[] = "HTMLHELP_LOG=1\nSTART_DBCSSIFT_DAEMON=1\n";
const char kDoubleOnly[] = "HTMLHELP_LOG=1\nSTART_SIFT_DAEMON=0\nSTART_DBCSSIFT_DAEMON=1\n";
const char kSettingOff[] = "HTMLHELP_LOG=1\nSTART_LITE_DAEMON=0\nSTART_DBCSSIFT_DAEMON=1\n";

TEST_F(Servers, EachCodeStartsStopsAndEndsItsOwnServers) {
    const std::vector<CodeCase> cases = {
        {HTML_HELP_START, kBoth, false, {kSingle, kDouble, kWeb}, false},
        {HTML_HELP_START_DAEMON, kBoth, false, {kWeb}, false},
        {HTML_HELP_START_SERVER, kBoth, false, {kSingle, kDouble}, false},
        {HTML_HELP_LOCAL, kBoth, false, {kSingle, kDouble, kWeb}, false},
        {HTML_HELP_LOCAL_DAEMON, kBoth, false, {kWeb}, false},
        {HTML_HELP_LOCAL_SERVER, kBoth, false, {kSingle, kDouble}, false},
        {HTML_HELP_SERVERS_START, kBoth, false, {kSingle, kDouble, kWeb}, false},
        {HTML_HELP_SERVERS_START, kSettingOff, false, {kSingle, kDouble, kWeb}, false},
        {HTML_HELP_STOP, kBoth, false, {}, false},
        {HTML_HELP_STOP_SERVER, kBoth, false, {}, false},
        {HTML_HELP_SERVERS_STOP, kBoth, false, {}, false},
        {30, kBoth, false, {}, false},
        {33, kBoth, false, {}, false},
        {HTML_HELP_START, kBoth, true, {}, false},
        {HTML_HELP_START_DAEMON, kBoth, true, {}, false},
        {HTML_HELP_START_SERVER, kBoth, true, {}, false},
        {HTML_HELP_SERVERS_START, kBoth, true, {}, false},
        {HTML_HELP_LOCAL, kBoth, true, {kSingle, kDouble, kWeb}, false},
        {HTML_HELP_LOCAL_DAEMON, kBoth, true, {kWeb}, false},
        {HTML_HELP_LOCAL_SERVER, kBoth, true, {kSingle, kDouble}, false},
        {HTML_HELP_STATUS, kBoth, true, {}, false},
        {HTML_HELP_STOP, kBoth, true, {"sxrss|stop|server"}, true},
        {HTML_HELP_STOP_DAEMON, kBoth, true, {}, true},
        {HTML_HELP_STOP_SERVER, kBoth, true, {"sxrss|stop|server"}, false},
        {HTML_HELP_STOP_SERVER, kDoubleOnly, true, {"sxwss|-stop|DBCSHELP"}, false},
        {HTML_HELP_SERVERS_STOP, kBoth, true, {"sxrss|stop|server"}, true},
        {HTML_HELP_STOP, kSettingOff, true, {}, false},
        {HTML_HELP_STOP_DAEMON, kSettingOff, true, {}, false},
        {HTML_HELP_STOP_SERVER, kSettingOff, true, {}, false},
        {HTML_HELP_SERVERS_STOP, kSettingOff, true, {"sxrss|stop|server"}, true},
    };
    for (const CodeCase& c : cases) {
        std::string which = "code " + std::to_string(c.code) + (c.serversRunning ? ", servers running" : "") +
                            ", instance " + c.instance;
        endServers();
        resetManager();
        openInstance(c.instance);
        if (c.serversRunning)
            for (const char* name : {"websrvl", "SXRSVDEM", "SXWSMDEM"}) startRunning(name);
        write("stub.log", "");
        EXPECT_EQ(StartHelpApps(c.code), 1) << which;
        // Stop commands have ended when the call returns; a start is seen
        // once its stand-in has written its line.
        if (c.commands.empty()) usleep(100000);
        EXPECT_EQ(started(c.commands.size()), c.commands) << which;
        if (c.serversRunning) {
            for (int i = 0; i < 500 && c.webServerEnded && running("websrvl"); ++i) usleep(10000);
            EXPECT_EQ(running("websrvl"), !c.webServerEnded) << which;
            EXPECT_TRUE(running("SXRSVDEM") && running("SXWSMDEM")) << which;
        }
    }
}

}  // namespace
