// A plug-in host for the unload tests: loads and unloads the library by
// path, again and again, with URL workers running, and checks after each
// unload that the library is gone and that the next load starts afresh.
//   client_loader cycles LIBRARY DIR N   N loads and unloads on this thread
//   client_loader threads LIBRARY DIR N  each load on a thread of its own,
//                                        each unload on another one
// DIR holds help.cfg (which turns the log on and names Netscape); cycle i
// logs into DIR/i. A browser stand-in (service NETSCAPE, in this process)
// answers, except in every fifth cycle, where it keeps the worker waiting
// until the unload ends it. Prints "unloaded N" or what went wrong.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/client/FakeDdeServer.h"

namespace {

using HtmlHelpFn = int (*)(char*, unsigned long, unsigned long);

std::string library;
std::string dir;

bool mapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(library) != std::string::npos) return true;
    return false;
}

// Whether a descriptor of the process refers to something under path.
bool openUnder(const std::string& path) {
    DIR* d = opendir("/proc/self/fd");
    bool found = false;
    while (struct dirent* e = d ? readdir(d) : nullptr) {
        char target[4096];
        ssize_t n = readlink((std::string("/proc/self/fd/") + e->d_name).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)).rfind(path + "/", 0) == 0) found = true;
    }
    if (d) closedir(d);
    return found;
}

// The logs of cycle i, joined.
std::string logsOf(int i, int* count = nullptr) {
    std::string cycle = dir + "/" + std::to_string(i);
    std::string all;
    int n = 0;
    DIR* d = opendir(cycle.c_str());
    while (struct dirent* e = d ? readdir(d) : nullptr) {
        if (std::string(e->d_name).rfind("HTML", 0) != 0) continue;
        std::ifstream in(cycle + "/" + e->d_name);
        std::stringstream text;
        text << in.rdbuf();
        all += text.str();
        ++n;
    }
    if (d) closedir(d);
    if (count) *count = n;
    return all;
}

// Loads the library and makes one URL request; null when it cannot load.
void* load(int i, testsupport::FakeDdeServer& browser, bool waiting) {
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    HtmlHelpFn htmlHelp = reinterpret_cast<HtmlHelpFn>(dlsym(handle, "HtmlHelp"));
    // Logged only by a library left over from the cycle before.
    htmlHelp(nullptr, 11, static_cast<unsigned long>(1000 + i));
    std::string instance = dir + "/help.cfg";
    htmlHelp(&instance[0], 40, 0);
    htmlHelp(const_cast<char*>("main/a.htm"), 14, 0);
    if (waiting) browser.events(2);  // connected and asked: the worker waits
    return handle;
}

std::string check(int i) {
    if (mapped()) return "still mapped after unload " + std::to_string(i);
    std::string cycle = dir + "/" + std::to_string(i);
    if (openUnder(cycle)) return "a file of cycle " + std::to_string(i) + " is still open";
    int logs = 0;
    std::string log = logsOf(i, &logs);
    if (logs != 1) return std::to_string(logs) + " logs in cycle " + std::to_string(i);
    if (log.find("Leave IHtmlHelpStatics::loadUrlGo(const char*,Bool)") == std::string::npos)
        return "the worker of cycle " + std::to_string(i) + " did not end";
    if (log.find("HTML_HELP_CONTENTS, " + std::to_string(1000 + i + 1)) != std::string::npos)
        return "cycle " + std::to_string(i + 1) + " found the library of cycle " + std::to_string(i);
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    alarm(120);
    if (argc != 5) return 2;
    std::string mode = argv[1];
    char real[4096];
    if (!realpath(argv[2], real)) return 2;
    library = real;  // as the process's mappings name it
    dir = argv[3];
    int cycles = std::atoi(argv[4]);
    for (int i = 0; i < cycles; ++i) {
        std::string cycle = dir + "/" + std::to_string(i);
        mkdir(cycle.c_str(), 0700);
        setenv("TMP", cycle.c_str(), 1);
        bool waiting = i % 5 == 4;
        testsupport::FakeDdeServer browser("NETSCAPE");
        if (waiting) browser.script("WWW_OpenURL", {testsupport::DdeReply::silent()});
        void* handle = nullptr;
        if (mode == "cycles") {
            handle = load(i, browser, waiting);
            if (handle) dlclose(handle);
        } else {
            std::thread([&] { handle = load(i, browser, waiting); }).join();
            if (handle) std::thread([handle] { dlclose(handle); }).join();
        }
        if (!handle) {
            std::printf("cannot load %s: %s\n", library.c_str(), dlerror());
            return 1;
        }
        // The next cycle's first request would land here if the library stayed.
        std::string fault = i > 0 ? check(i - 1) : "";
        if (fault.empty() && i == cycles - 1) fault = check(i);
        if (!fault.empty()) {
            std::printf("%s\n", fault.c_str());
            return 1;
        }
    }
    std::printf("unloaded %d\n", cycles);
    return 0;
}
