// An application that calls the library the ways a busy one does, for
// the concurrency tests; linked against KOHELP10 by name (request i asks
// for "main/" + 40 * (i % 7) times "a" + ".htm"):
//   client_stress threads INSTANCE T N  T threads at once, N requests each
//   client_stress quick INSTANCE N      N quick requests from one thread
//   client_stress reinit INSTANCE N     N requests while another thread
//                                       initialises the library again and again
//                                       (the instance file, NOSERVER, unknown)
//   client_stress spaced INSTANCE N     N quick requests for new browsers
// threads, quick and reinit drive a browser stand-in over DDE (service
// NETSCAPE, in this process) and end once every worker has ended its
// conversations. spaced then logs a marker request (HTML_HELP_CONTENTS with
// 999), waits until a browser start waits out its spacing and ends (the
// unload ends the waiting workers). Prints "done"; killed after 120 s.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "helpclient/KOHELP10.h"
#include "platform/immortal.h"
#include "tests/client/FakeDdeServer.h"

namespace {

// The topics differ in length, so that what the workers share is
// rewritten, not only overwritten in place.
std::string topic(int i) { return "main/" + std::string(static_cast<size_t>(i % 7) * 40, 'a') + ".htm"; }

void requests(int n) {
    for (int i = 0; i < n; ++i) {
        std::string t = topic(i);
        HtmlHelp(&t[0], HTML_HELP_URL, 0);
        HtmlHelpDispatchMessages(0);
    }
}

// Each worker connects, asks and ends two conversations.
bool waitForWorkers(testsupport::FakeDdeServer& browser, size_t workers) {
    for (int i = 0; i < 10; ++i)
        if (browser.events(6 * workers).size() >= 6 * workers) return true;
    return false;
}

// Whether the library's log (an "HTML..." file in $TMP) holds the text.
bool logHas(const char* text) {
    const char* tmp = std::getenv("TMP");
    DIR* d = opendir(tmp ? tmp : "/tmp");
    bool found = false;
    while (struct dirent* e = d ? readdir(d) : nullptr) {
        if (std::strncmp(e->d_name, "HTML", 4) != 0) continue;
        std::ifstream in(std::string(tmp) + "/" + e->d_name);
        std::stringstream all;
        all << in.rdbuf();
        found = found || all.str().find(text) != std::string::npos;
    }
    if (d) closedir(d);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    alarm(120);
    if (argc < 4) return 2;
    std::string mode = argv[1];
    int n = std::atoi(argv[argc - 1]);
    static platform::Immortal<testsupport::FakeDdeServer> immortal("NETSCAPE");  // outlives the library
    testsupport::FakeDdeServer* browser = &immortal.get();
    if (!browser->listening()) return 3;
    HtmlHelp(argv[2], HTML_HELP_OPENINSTANCE, 0);
    size_t workers = 0;
    if (mode == "threads" && argc == 5) {
        int threads = std::atoi(argv[3]);
        std::vector<std::thread> callers;
        for (int t = 0; t < threads; ++t) callers.emplace_back(requests, n);
        for (std::thread& t : callers) t.join();
        workers = static_cast<size_t>(threads) * n;
    } else if (mode == "quick") {
        requests(n);
        workers = n;
    } else if (mode == "reinit") {
        std::atomic<bool> done{false};
        std::thread again([&] {
            // The three commands that initialise: the instance file again,
            // HTML_HELP_NOSERVER and an unknown command.
            for (unsigned i = 0; !done; ++i) {
                if (i % 3 == 0) HtmlHelp(argv[2], HTML_HELP_OPENINSTANCE, 0);
                else HtmlHelp(nullptr, i % 3 == 1 ? HTML_HELP_NOSERVER : 99, 0);
                usleep(100);
            }
        });
        requests(n);
        done = true;
        again.join();
        workers = n;
    } else if (mode == "spaced") {
        requests(n);
        HtmlHelp(nullptr, HTML_HELP_CONTENTS, 999);
        for (int i = 0; i < 2000 && !logHas(" gone to sleep"); ++i) usleep(10000);
    } else {
        return 2;
    }
    if (workers && !waitForWorkers(*browser, workers)) {
        std::printf("workers still running\n");
        return 1;
    }
    std::printf("done\n");
    return 0;
}
