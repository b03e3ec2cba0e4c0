// A host that forks while the library works, for the fork tests; linked
// against KOHELP10 by name. Before the forks the browser worker waits out a
// start's spacing and a URL worker waits on a browser stand-in that never
// answers (service NETSCAPE, in this process):
//   client_fork exit DIR    the child only calls exit(0)
//   client_fork call DIR    the child opens DIR/child.cfg and asks for a
//                           topic, which must reach the browser stand-in
//                           (a line in DIR/browsers), then exits
//   client_fork busy DIR N  8 threads call the library without pause while
//                           the host forks N children, each of which asks
//                           for a topic and exits
//   client_fork inlog DIR   a thread of the host is inside the library's log,
//                           in localtime_r (held there 300 ms under a lock
//                           of its own, as the C library holds its time-zone
//                           lock), when the host forks; the child's log
//                           takes that lock, so it hangs unless the fork
//                           waited for the log to be left
// DIR holds parent.cfg (Netscape), stub.cfg and child.cfg (the browser
// stand-in, recording into DIR/browsers through KOH_STUB_LOG).
// Every child must end by itself within 30 s (exit code 0); prints "done"
// or what went wrong. Killed after 120 s and 3 s more for each child.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "helpclient/KOHELP10.h"
#include "platform/immortal.h"
#include "tests/client/FakeDdeServer.h"

// localtime_r as the C library's own, which takes a time-zone lock: here a
// lock of this program, held 300 ms by the first call after slowZone is set.
namespace {
pthread_mutex_t zoneLock = PTHREAD_MUTEX_INITIALIZER;
std::atomic<bool> slowZone{false};
std::atomic<bool> insideZone{false};
}  // namespace

extern "C" struct tm* localtime_r(const time_t* when, struct tm* out) {
    using LocalTime = struct tm* (*)(const time_t*, struct tm*);
    static LocalTime real = reinterpret_cast<LocalTime>(dlsym(RTLD_NEXT, "localtime_r"));
    pthread_mutex_lock(&zoneLock);
    if (slowZone.exchange(false)) {
        insideZone = true;
        usleep(300000);
    }
    struct tm* result = real ? real(when, out) : nullptr;
    pthread_mutex_unlock(&zoneLock);
    return result;
}

namespace {

std::string dir;

int call(const std::string& text, unsigned long command) {
    std::string copy = text;
    return HtmlHelp(&copy[0], command, 0);
}

bool browserAsked(const std::string& topic) {
    std::ifstream in(dir + "/browsers");
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(topic) != std::string::npos;
}

// ThreadSanitizer (of GCC 12) cannot follow a thread that a child of a
// multi-threaded process starts: there the busy children make only the
// calls that run on the calling thread (the log, an initialisation, a
// help-id lookup) before they exit.
#if defined(__SANITIZE_THREAD__)
constexpr bool kChildThreads = false;
#else
constexpr bool kChildThreads = true;
#endif

// The child's part; its exit code.
int child(const std::string& mode, int i) {
    if (mode == "exit") return 0;
    call(dir + "/child.cfg", HTML_HELP_OPENINSTANCE);
    if (mode == "inlog") {
        HtmlHelp(nullptr, HTML_HELP_CONTENTS, 2);
        return 0;
    }
    std::string topic = "main/child" + std::to_string(i) + ".htm";
    if (mode == "busy" && !kChildThreads) {
        HtmlHelp(nullptr, HTML_HELP_CONTENTS, static_cast<unsigned long>(i));
        return call("absent.map", HTML_HELP_IN_FILE) == 0 ? 0 : 5;
    }
    if (call(topic, HTML_HELP_URL) != 1) return 3;
    if (mode == "busy") return 0;  // the request need not be served before the exit
    for (int k = 0; k < 1000; ++k) {
        if (browserAsked(topic)) return 0;
        usleep(10000);
    }
    return 4;
}

// Waits at most 30 s for the child; "" when it ended with 0.
std::string reap(pid_t pid, int i) {
    for (int k = 0; k < 3000; ++k) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
            return "child " + std::to_string(i) + " ended with status " + std::to_string(status);
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return "child " + std::to_string(i) + " hung";
}

std::string forkOne(const std::string& mode, int i) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) std::exit(child(mode, i));
    if (pid < 0) return "fork failed";
    return reap(pid, i);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string mode = argv[1];
    dir = argv[2];
    int children = argc > 3 ? std::atoi(argv[3]) : 1;
    alarm(static_cast<unsigned>(120 + 3 * children));
    // Never destroyed: a child must not wait for the parent's server threads.
    static platform::Immortal<testsupport::FakeDdeServer> immortal("NETSCAPE");
    testsupport::FakeDdeServer* netscape = &immortal.get();
    if (!netscape->listening()) return 3;
    netscape->script("WWW_OpenURL", {testsupport::DdeReply::silent()});
    // A browser start that waits out its spacing after the one before it
    // (the stand-in browser), then a URL worker waiting for the answer of
    // a browser that never gives one (Netscape, from then on: the kind
    // stays once found).
    call(dir + "/stub.cfg", HTML_HELP_OPENINSTANCE);
    call("main/first.htm", HTML_HELP_URL);
    call("main/second.htm", HTML_HELP_URL);
    for (int k = 0; k < 1000 && !browserAsked("main/first.htm"); ++k) usleep(10000);
    call(dir + "/parent.cfg", HTML_HELP_OPENINSTANCE);
    call("main/waiting.htm", HTML_HELP_URL);
    netscape->events(2);
    std::string fault;
    if (mode == "exit" || mode == "call") {
        fault = forkOne(mode, 0);
    } else if (mode == "inlog") {
        slowZone = true;
        std::thread caller([] { HtmlHelp(nullptr, HTML_HELP_CONTENTS, 1); });
        while (!insideZone) usleep(1000);
        fault = forkOne(mode, 0);
        caller.join();
    } else if (mode == "busy") {
        std::atomic<bool> stop{false};
        std::vector<std::thread> callers;
        for (int t = 0; t < 8; ++t) {
            callers.emplace_back([&stop, t] {
                for (int k = 0; !stop; ++k) {
                    call("main/busy" + std::to_string(t) + ".htm", HTML_HELP_URL);
                    HtmlHelp(nullptr, k % 2 ? HTML_HELP_CONTENTS : 99, static_cast<unsigned long>(k));
                }
            });
        }
        for (int i = 0; i < children && fault.empty(); ++i) fault = forkOne(mode, i);
        stop = true;
        for (std::thread& t : callers) t.join();
    } else {
        return 2;
    }
    std::printf("%s\n", fault.empty() ? "done" : fault.c_str());
    return fault.empty() ? 0 : 1;
}
