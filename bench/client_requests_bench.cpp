// What a URL request costs the caller as requests pile up, as ratios from
// one run of this program: 1,000 requests against 10, each in a fresh
// process of its own (this program again), one calling thread, a browser
// that is started anew for every request (so that every request wants a
// browser start, spaced 7 seconds apart), no servers, no log:
//   - p99 of the time one HtmlHelp(HTML_HELP_URL) call takes (goal: within
//     2x: the 1,000th request costs what the first does);
//   - threads alive in the process right after the last call, and 200 ms
//     later (goal: within 2x: no thread waits for a browser start but the
//     one browser worker).
// "client_requests_bench N" runs one such process and prints its numbers.
// (In a sanitizer build every thread start is slow; the ratios still hold.)
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "helpclient/KOHELP10.h"

namespace {

int threadsAlive() {
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    while (struct dirent* e = d ? readdir(d) : nullptr) n += e->d_name[0] != '.';
    if (d) closedir(d);
    return n;
}

struct Numbers {
    double p99us = 0;
    int threadsAtEnd = 0;
    int threadsLater = 0;
};

// One process's run of n requests.
int runRequests(int n) {
    char tmpl[] = "/tmp/kohReqBenchXXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string cfg = dir + "/help.cfg";
    std::ofstream(cfg) << "START_LITE_DAEMON=0\nHTML_BROWSER=true\nZIPPED_WEB=0\n";
    setenv("KOH_REGISTRY_FILE", (dir + "/none").c_str(), 1);
    setenv("KOH_DDE_DIR", (dir + "/dde").c_str(), 1);
    unsetenv("KOH_CLOCK");
    HtmlHelp(&cfg[0], HTML_HELP_OPENINSTANCE, 0);
    // One request first, not counted: the first start of a thread and of a
    // browser costs the same in both runs.
    std::string first = "main/first.htm";
    HtmlHelp(&first[0], HTML_HELP_URL, 0);
    usleep(100000);
    std::vector<double> us;
    for (int i = 0; i < n; ++i) {
        std::string topic = "main/page" + std::to_string(i) + ".htm";
        auto start = std::chrono::steady_clock::now();
        HtmlHelp(&topic[0], HTML_HELP_URL, 0);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    Numbers r;
    r.threadsAtEnd = threadsAlive();
    usleep(200000);
    r.threadsLater = threadsAlive();
    std::sort(us.begin(), us.end());
    r.p99us = us[std::min(us.size() - 1, static_cast<size_t>(us.size() * 0.99))];
    std::printf("%.1f %d %d\n", r.p99us, r.threadsAtEnd, r.threadsLater);
    std::fflush(stdout);
    std::string rm = "rm -rf '" + dir + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    return 0;
}

// Runs this program for n requests and reads its numbers.
Numbers measure(const char* self, int n) {
    Numbers r;
    std::string command = std::string("'") + self + "' " + std::to_string(n);
    FILE* out = popen(command.c_str(), "r");
    if (!out || std::fscanf(out, "%lf %d %d", &r.p99us, &r.threadsAtEnd, &r.threadsLater) != 3)
        std::fprintf(stderr, "no numbers from %s\n", command.c_str());
    if (out) pclose(out);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2) return runRequests(std::atoi(argv[1]));
    // The fastest of three runs counts (the machine may be busy).
    Numbers few, many;
    for (int run = 0; run < 3; ++run) {
        Numbers a = measure(argv[0], 10), b = measure(argv[0], 1000);
        if (run == 0 || a.p99us < few.p99us) few = a;
        if (run == 0 || b.p99us < many.p99us) many = b;
    }
    std::printf("URL requests from one thread (fastest of 3 runs):\n");
    std::printf("  %-40s %10s %10s\n", "", "10", "1000");
    std::printf("  %-40s %10.1f %10.1f\n", "p99 per call (us)", few.p99us, many.p99us);
    std::printf("  %-40s %10d %10d\n", "threads alive after the last call", few.threadsAtEnd, many.threadsAtEnd);
    std::printf("  %-40s %10d %10d\n", "threads alive 200 ms later", few.threadsLater, many.threadsLater);
    std::printf("\nRatios, 1,000 / 10 requests:\n");
    std::printf("  %-40s %6.2f   (goal: within 2)\n", "p99 per call", many.p99us / few.p99us);
    std::printf("  %-40s %6.2f   (goal: within 2)\n", "threads alive after the last call",
                static_cast<double>(many.threadsAtEnd) / few.threadsAtEnd);
    std::printf("  %-40s %6.2f   (goal: within 2)\n", "threads alive 200 ms later",
                static_cast<double>(many.threadsLater) / few.threadsLater);
    return 0;
}
