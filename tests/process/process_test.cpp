// The process layer against a real child (kohprobe). No test relies on how
// long anything takes: waits with a limit are used only on children that
// never end by themselves, or with a generous bound on children that do.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/process.h"
#include "tests/support/ChildTaker.h"

namespace {

const std::string kProbe = KOH_PROBE;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

bool hasLine(const std::string& text, const std::string& line) {
    for (const std::string& l : lines(text))
        if (l == line) return true;
    return false;
}

class Processes : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kohprocXXXXXX";
        dir = mkdtemp(tmpl);
        char real[PATH_MAX];
        dir = realpath(dir.c_str(), real);
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }
    // Runs a command line to its end; returns the exit code, -1 when it did
    // not start.
    int run(const std::string& line, const platform::ProcessOptions& options = {}) {
        platform::Process p;
        if (!p.start(line.c_str(), options)) return -1;
        EXPECT_EQ(p.wait(), platform::Process::kSignalled);
        int code = -2;
        EXPECT_TRUE(p.exitCode(code));
        return code;
    }
    std::string report(const std::string& args, const platform::ProcessOptions& options = {}) {
        std::string file = dir + "/report.txt";
        unlink(file.c_str());
        EXPECT_EQ(run(kProbe + " report " + file + " " + args, options), 0);
        return slurp(file);
    }
    std::string dir;
};

TEST_F(Processes, ChildSeesTheSplitArgumentVector) {
    std::string r = report("plain \"two words\" a\"b c\"d c:\\path\\x \"\" end");
    std::vector<std::string> args;
    for (const std::string& l : lines(r))
        if (l.compare(0, 4, "arg=") == 0) args.push_back(l);
    EXPECT_EQ(args,
              (std::vector<std::string>{"arg=[report]", "arg=[" + dir + "/report.txt]", "arg=[plain]",
                                        "arg=[two words]", "arg=[ab cd]", "arg=[c:\\path\\x]", "arg=[]", "arg=[end]"}));
}

TEST_F(Processes, ShellCharactersAreNeverInterpreted) {
    std::string r = report("'$HOME' `id` ; > x | &");
    EXPECT_TRUE(hasLine(r, "arg=['$HOME']"));
    EXPECT_TRUE(hasLine(r, "arg=[`id`]"));
    EXPECT_TRUE(hasLine(r, "arg=[;]"));
    EXPECT_TRUE(hasLine(r, "arg=[>]"));
    EXPECT_FALSE(platform::findProgram((dir + "/x").c_str()).size());
}

TEST_F(Processes, WorkingDirectoryAndEnvironment) {
    mkdir((dir + "/Work").c_str(), 0777);
    platform::ProcessOptions o;
    std::string spelled = "C:" + dir + "\\Work";  // a drive and "\" as the system spells paths
    for (char& c : spelled)
        if (c == '/') c = '\\';
    o.workingDirectory = spelled.c_str();
    EXPECT_TRUE(hasLine(report("", o), "cwd=[" + dir + "/Work]"));
    std::string work = dir + "/work";  // found without case
    o.workingDirectory = work.c_str();
    EXPECT_TRUE(hasLine(report("", o), "cwd=[" + dir + "/Work]"));

    // An explicit block is the whole environment, used exactly as given.
    const char block[] = "A=1\0B=two words\0EMPTY=\0";
    o.environment = block;
    std::vector<std::string> env;
    for (const std::string& l : lines(report("", o)))
        if (l.compare(0, 4, "env=") == 0) env.push_back(l);
    EXPECT_EQ(env, (std::vector<std::string>{"env=[A=1]", "env=[B=two words]", "env=[EMPTY=]"}));

    // Without one the child gets the caller's environment.
    setenv("KOH_PROCESS_TEST", "seen", 1);
    EXPECT_TRUE(hasLine(report(""), "env=[KOH_PROCESS_TEST=seen]"));
    std::string mine = platform::environmentBlock();
    EXPECT_NE(mine.find(std::string("KOH_PROCESS_TEST=seen\0", 22)), std::string::npos);
    EXPECT_EQ(mine.substr(mine.size() - 2), std::string("\0\0", 2));
    unsetenv("KOH_PROCESS_TEST");
}

TEST_F(Processes, OnlyStandardHandlesAreInherited) {
    int leaked = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(leaked, 3);
    std::string r = report("");
    close(leaked);
    EXPECT_TRUE(hasLine(r, "other-fds=0"));
    EXPECT_TRUE(hasLine(r, "session-leader=0"));
    char self[4096];
    ssize_t n = readlink("/proc/self/fd/2", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    EXPECT_TRUE(hasLine(r, "fd2=[" + std::string(self, static_cast<size_t>(n)) + "]"));
}

TEST_F(Processes, DetachedAndWithoutInheritance) {
    platform::ProcessOptions detached;
    detached.detached = true;
    std::string r = report("", detached);
    EXPECT_TRUE(hasLine(r, "session-leader=1"));
    for (const char* fd : {"fd0", "fd1", "fd2"}) EXPECT_TRUE(hasLine(r, std::string(fd) + "=[/dev/null]")) << fd;

    platform::ProcessOptions quiet;
    quiet.inheritHandles = false;
    r = report("", quiet);
    EXPECT_TRUE(hasLine(r, "session-leader=0"));
    EXPECT_TRUE(hasLine(r, "fd1=[/dev/null]"));
}

TEST_F(Processes, OutputIntoAFile) {
    platform::ProcessOptions o;
    std::string out = dir + "/out.txt";
    { std::ofstream(out) << "old contents that are longer"; }
    o.outputFile = out.c_str();
    EXPECT_EQ(run(kProbe + " print hello", o), 0);
    EXPECT_EQ(slurp(out), "hello");
    o.detached = true;  // also from a detached child
    EXPECT_EQ(run(kProbe + " print again", o), 0);
    EXPECT_EQ(slurp(out), "again");

    // A file that cannot be made stops the start; nothing runs.
    std::string bad = dir + "/missing/out.txt";
    o.outputFile = bad.c_str();
    platform::Process p;
    EXPECT_FALSE(p.start((kProbe + " print x").c_str(), o));
    EXPECT_EQ(p.startError(), platform::Process::kOutputFile);

    // Nor is the output written through a link planted at the name.
    std::string target = dir + "/target.txt", link = dir + "/link.txt";
    std::ofstream(target) << "kept";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    o.outputFile = link.c_str();
    platform::Process q;
    EXPECT_FALSE(q.start((kProbe + " print x").c_str(), o));
    EXPECT_EQ(q.startError(), platform::Process::kOutputFile);
    EXPECT_EQ(slurp(target), "kept");
}

TEST_F(Processes, ExitCodesAreTheStatusByte) {
    struct Case {
        const char* arg;
        int code;
    } cases[] = {{"0", 0}, {"3", 3}, {"127", 127}, {"-1", 255}, {"3040", 224}};
    for (const Case& c : cases) EXPECT_EQ(run(kProbe + " exit " + c.arg), c.code) << c.arg;
}

TEST_F(Processes, CannotStartIsNeverAnExitCode) {
    platform::Process p;
    EXPECT_FALSE(p.start("no-such-program-anywhere x", {}));
    EXPECT_EQ(p.startError(), platform::Process::kNoProgram);
    EXPECT_EQ(p.startFailure().runtime, platform::kErrNoFile);
    EXPECT_EQ(p.pid(), 0);
    EXPECT_EQ(p.wait(), platform::Process::kFailed);
    int code;
    EXPECT_FALSE(p.exitCode(code));
    EXPECT_FALSE(p.start("", {}));
    EXPECT_EQ(p.startError(), platform::Process::kNoProgram);

    // Found, but not a program the system can run: known at once, and no
    // child is left behind.
    std::string script = dir + "/notaprogram";
    std::ofstream(script) << "just text\n";
    chmod(script.c_str(), 0755);
    EXPECT_FALSE(p.start(script.c_str(), {}));
    EXPECT_EQ(p.startError(), platform::Process::kCannotStart);
    platform::ProcessOptions o;
    o.workingDirectory = "/no/such/directory";
    EXPECT_FALSE(p.start((kProbe + " exit 0").c_str(), o));
    EXPECT_EQ(p.startError(), platform::Process::kCannotStart);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // A program that runs and exits 127 is a started child with code 127.
    EXPECT_EQ(run(kProbe + " exit 127"), 127);
}

TEST_F(Processes, ProgramLookup) {
    std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0777);
    std::string tool = bin + "/SxrTool";
    std::ofstream(tool) << "#!/bin/sh\n";
    chmod(tool.c_str(), 0755);
    std::string plain = bin + "/plain";
    std::ofstream(plain) << "#!/bin/sh\n";
    chmod(plain.c_str(), 0644);  // not executable

    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", ("/nonexistent::" + bin).c_str(), 1);
    EXPECT_EQ(platform::findProgram("SxrTool"), tool);
    EXPECT_EQ(platform::findProgram("sxrtool"), tool);      // without case
    EXPECT_EQ(platform::findProgram("sxrtool.EXE"), tool);  // ".exe" also tried without
    EXPECT_EQ(platform::findProgram("plain"), "");
    EXPECT_EQ(platform::findProgram((bin + "\\sxrtool.exe").c_str()), tool);

    // The current directory comes before PATH; a relative path is taken from it.
    std::string here = dir + "/here";
    mkdir(here.c_str(), 0777);
    std::ofstream(here + "/SxrTool") << "#!/bin/sh\n";
    chmod((here + "/SxrTool").c_str(), 0755);
    char old[PATH_MAX];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(here.c_str()), 0);
    EXPECT_EQ(platform::findProgram("SxrTool"), here + "/SxrTool");
    EXPECT_EQ(platform::findProgram("..\\bin\\SxrTool"), here + "/../bin/SxrTool");
    ASSERT_EQ(chdir(old), 0);
    setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(Processes, WaitWithALimit) {
    platform::Process p;
    ASSERT_TRUE(p.start((kProbe + " block").c_str(), {}));
    // The child never ends by itself, so the wait must run out.
    EXPECT_EQ(p.wait(20), platform::Process::kTimeout);
    int code;
    EXPECT_FALSE(p.exitCode(code));
    EXPECT_TRUE(p.terminate());
    EXPECT_EQ(p.wait(), platform::Process::kSignalled);
    ASSERT_TRUE(p.exitCode(code));
    EXPECT_EQ(code, 128 + SIGKILL);
    EXPECT_FALSE(p.terminate());

    ASSERT_TRUE(p.start((kProbe + " exit 5").c_str(), {}));
    EXPECT_EQ(p.wait(600000), platform::Process::kSignalled);
    ASSERT_TRUE(p.exitCode(code));
    EXPECT_EQ(code, 5);
}

pid_t interruptTarget = 0;
void onAlarm(int) { kill(interruptTarget, SIGTERM); }

TEST_F(Processes, WaitWithoutLimitSurvivesSignals) {
    platform::Process p;
    ASSERT_TRUE(p.start((kProbe + " block").c_str(), {}));
    interruptTarget = p.pid();
    struct sigaction sa = {}, old = {};
    sa.sa_handler = onAlarm;  // no SA_RESTART: the wait sees EINTR
    sigaction(SIGALRM, &sa, &old);
    struct itimerval t = {};
    t.it_value.tv_usec = 50000;
    setitimer(ITIMER_REAL, &t, nullptr);
    EXPECT_EQ(p.wait(), platform::Process::kSignalled);
    sigaction(SIGALRM, &old, nullptr);
    int code;
    ASSERT_TRUE(p.exitCode(code));
    EXPECT_EQ(code, 128 + SIGTERM);
}

TEST_F(Processes, OrphansLeaveNoZombie) {
    platform::Process p;
    platform::ProcessOptions o;
    o.orphan = true;
    ASSERT_TRUE(p.start((kProbe + " exit 0").c_str(), o));
    EXPECT_GT(p.pid(), 0);
    EXPECT_EQ(p.wait(), platform::Process::kFailed);
    // The child is not this process's: nothing of it can be left to reap.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // An orphan that runs on is in the list and can be ended by its id.
    ASSERT_TRUE(p.start((kProbe + " block").c_str(), o));
    int pid = p.pid();
    bool listed = false;
    for (const platform::ProcessEntry& e : platform::listProcesses())
        if (e.pid == pid) listed = e.name == "kohprobe" && e.ownUser;
    EXPECT_TRUE(listed);
    std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    int parent = std::atoi(stat.substr(stat.rfind(')') + 4).c_str());
    EXPECT_NE(parent, getpid());
    EXPECT_TRUE(platform::terminateProcess(pid));
    EXPECT_FALSE(platform::terminateProcess(0));
    EXPECT_FALSE(platform::terminateProcess(-1));
}

TEST_F(Processes, ProcessListSkipsZombies) {
    platform::Process p;
    ASSERT_TRUE(p.start((kProbe + " exit 0").c_str(), {}));
    // Wait for the end without reaping: the child is a zombie now.
    siginfo_t info;
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(p.pid()), &info, WEXITED | WNOWAIT), 0);
    bool self = false, zombie = false;
    for (const platform::ProcessEntry& e : platform::listProcesses()) {
        if (e.pid == getpid()) self = e.ownUser && e.name == "process_tests";
        if (e.pid == p.pid()) zombie = true;
    }
    EXPECT_TRUE(self);
    EXPECT_FALSE(zombie);
    EXPECT_EQ(p.wait(), platform::Process::kSignalled);
}

}  // namespace

// ---- a process that shares its children with others ---------------------

using testsupport::ChildTaker;
using testsupport::Host;

// Started through a waiter of its own, a child's exit code arrives however
// the process treats its children; started directly, the child is known
// to have ended (its code may be gone with whoever took it). Nothing waits
// forever.
TEST_F(Processes, AnOwnWaiterKeepsTheExitCodeFromAHostThatTakesChildren) {
    for (Host host : {Host::kIgnoresSigchld, Host::kReapsAll}) {
        ChildTaker taker(host);
        for (int i = 0; i < 5; ++i) {
            platform::Process p;
            platform::ProcessOptions o;
            o.ownWaiter = true;
            ASSERT_TRUE(p.start((kProbe + " exit 213").c_str(), o));
            EXPECT_EQ(p.wait(20000), platform::Process::kSignalled);
            int code = -1;
            EXPECT_TRUE(p.exitCode(code)) << static_cast<int>(host);
            EXPECT_EQ(code, 213) << static_cast<int>(host);
        }
        platform::Process direct;
        ASSERT_TRUE(direct.start((kProbe + " exit 4").c_str(), {}));
        EXPECT_EQ(direct.wait(20000), platform::Process::kSignalled);
    }
}

// A child that is ended goes through whoever still holds it: the waiter,
// or the process descriptor. A child that someone else reaped is not
// signalled again, whatever process has its pid now.
TEST_F(Processes, TerminateReachesOnlyTheChildItself) {
    platform::ProcessOptions waited;
    waited.ownWaiter = true;
    for (const platform::ProcessOptions& o : {platform::ProcessOptions{}, waited}) {
        platform::Process p;
        ASSERT_TRUE(p.start((kProbe + " block").c_str(), o));
        EXPECT_EQ(p.wait(50), platform::Process::kTimeout);
        EXPECT_TRUE(p.terminate());
        EXPECT_EQ(p.wait(20000), platform::Process::kSignalled);
        int code = 0;
        ASSERT_TRUE(p.exitCode(code));
        EXPECT_EQ(code, 128 + SIGKILL);
        EXPECT_FALSE(p.terminate());
    }
    platform::Process taken;
    ASSERT_TRUE(taken.start((kProbe + " exit 0").c_str(), {}));
    siginfo_t info;
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(taken.pid()), &info, WEXITED), 0);  // reaped behind its back
    EXPECT_FALSE(taken.terminate());
    EXPECT_EQ(taken.wait(20000), platform::Process::kSignalled);
    int code = 0;
    EXPECT_FALSE(taken.exitCode(code));  // gone with whoever took it
}

// A list entry is ended only while its pid still names that process.
TEST_F(Processes, AStaleListEntryIsNotEnded) {
    platform::ProcessOptions o;
    o.orphan = true;
    platform::Process p;
    ASSERT_TRUE(p.start((kProbe + " block").c_str(), o));
    platform::ProcessEntry entry;
    for (const platform::ProcessEntry& e : platform::listProcesses())
        if (e.pid == p.pid()) entry = e;
    ASSERT_EQ(entry.name, "kohprobe");
    platform::ProcessEntry other = entry;
    other.name = "websrvl";  // another program under this pid now
    EXPECT_FALSE(platform::terminateProcess(other));
    EXPECT_TRUE(platform::terminateProcess(entry));
}

// ---- what a started child's own processes keep of the caller -------------

// A loopback TCP socket listening on a port the system chose.
int listeningSocket(int& port, bool closeOnExec) {
    int fd = socket(AF_INET, SOCK_STREAM | (closeOnExec ? SOCK_CLOEXEC : 0), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) return -1;
    socklen_t size = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
    return fd;
}

bool canBind(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return bound;
}

// Whether the read end reaches end of file within the milliseconds.
bool reachesEndOfFile(int fd, int milliseconds) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, milliseconds) != 1) return false;
    char c;
    return read(fd, &c, 1) == 0;
}

// A server started through a waiter of the library's own (or handed to
// the system through a middle process) runs on, while the caller closes
// its pipe, its listening socket and its locked file: each is released
// at once, with or without close-on-exec, as if the child had been
// started directly.
TEST_F(Processes, WhileAStartedServerRunsTheCallersDescriptorsAreReleased) {
    platform::ProcessOptions waited, orphan;
    waited.ownWaiter = true;
    orphan.orphan = true;
    for (bool closeOnExec : {true, false}) {
        for (const platform::ProcessOptions* o : {&waited, &orphan}) {
            SCOPED_TRACE(std::string(o->ownWaiter ? "waiter" : "orphan") + (closeOnExec ? ", close-on-exec" : ""));
            int fds[2];
            ASSERT_EQ(pipe2(fds, closeOnExec ? O_CLOEXEC : 0), 0);
            int port = 0;
            int sock = listeningSocket(port, closeOnExec);
            ASSERT_GE(sock, 0);
            std::string lockFile = dir + "/lock";
            int locked = open(lockFile.c_str(), O_RDWR | O_CREAT | (closeOnExec ? O_CLOEXEC : 0), 0600);
            ASSERT_EQ(flock(locked, LOCK_EX | LOCK_NB), 0);

            platform::Process server;
            ASSERT_TRUE(server.start((kProbe + " block").c_str(), *o));
            close(fds[1]);
            close(sock);
            close(locked);
            EXPECT_TRUE(reachesEndOfFile(fds[0], 10000));
            EXPECT_TRUE(canBind(port));
            int again = open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
            EXPECT_EQ(flock(again, LOCK_EX | LOCK_NB), 0);
            close(again);
            close(fds[0]);
            if (o->ownWaiter) {
                EXPECT_TRUE(server.terminate());
                EXPECT_EQ(server.wait(20000), platform::Process::kSignalled);
            } else {
                EXPECT_TRUE(platform::terminateProcess(server.pid()));
            }
        }
    }
}

// Threads that start long-lived children through waiters at the same
// moment each learn of their start at once: no waiter holds the pipe on
// which another thread's start is reported.
TEST_F(Processes, StartsMadeTogetherThroughWaitersAreEachKnownAtOnce) {
    constexpr int kThreads = 2;
    constexpr int kRounds = 10;
    platform::ProcessOptions waited;
    waited.ownWaiter = true;
    for (int round = 0; round < kRounds; ++round) {
        platform::Process servers[kThreads];
        std::atomic<bool> started[kThreads] = {};
        std::atomic<int> ready{0};
        std::vector<std::thread> starters;
        for (int t = 0; t < kThreads; ++t) {
            starters.emplace_back([&, t] {
                ++ready;
                while (ready < kThreads) {
                }
                EXPECT_TRUE(servers[t].start((kProbe + " block").c_str(), waited));
                started[t] = true;
            });
        }
        auto allStarted = [&] { return std::all_of(started, started + kThreads, [](auto& s) { return s.load(); }); };
        // A start held by another's waiter would wait for that child's end.
        for (int i = 0; i < 1000 && !allStarted(); ++i) usleep(10000);
        bool atOnce = allStarted();
        EXPECT_TRUE(atOnce) << "round " << round;
        // Ends the children that started; a start held by one of their
        // waiters then ends too.
        bool ended[kThreads] = {};
        for (int pass = 0; pass < 1000 && !std::all_of(ended, ended + kThreads, [](bool e) { return e; }); ++pass) {
            for (int t = 0; t < kThreads; ++t) {
                if (ended[t] || !started[t]) continue;
                servers[t].terminate();
                servers[t].wait(20000);
                ended[t] = true;
            }
            usleep(10000);
        }
        for (std::thread& t : starters) t.join();
        if (!atOnce) break;
    }
}
