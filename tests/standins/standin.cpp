// Stand-in for the command-line tools of the outside search engine. One
// program, installed under each tool's name; see README.md for what it
// records and how tests script it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ascii.h"

namespace {

// The tool's name: argv[0] without its directory and without ".exe".
std::string toolName(const char* argv0) {
    std::string name = argv0;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    platform::lowerAscii(name);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    return name;
}

void record(const char* logPath, int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) line += (i ? " [" : "[") + std::string(argv[i]) + "]";
    char cwd[4096];
    line += " cwd=[" + std::string(getcwd(cwd, sizeof cwd) ? cwd : "?") + "]";
    const char* server = std::getenv("SXRINSTSRV");
    line += server ? " SXRINSTSRV=[" + std::string(server) + "]" : std::string(" SXRINSTSRV unset");
    line += "\n";
    int fd = open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return;
    ssize_t n = write(fd, line.data(), line.size());
    (void)n;
    close(fd);
}

void printListing(const char* path) {
    FILE* in = std::fopen(path, "rb");
    if (!in) return;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, stdout);
    std::fclose(in);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string name = argc > 0 ? toolName(argv[0]) : std::string();
    if (const char* log = std::getenv("KOH_STANDIN_LOG")) record(log, argc, argv);
    bool lists = name.size() > 5 && name.compare(name.size() - 5, 5, "ixlst") == 0;
    if (const char* listing = std::getenv("KOH_STANDIN_LIST"); lists && listing) printListing(listing);
    // A tool that hangs while the run that started it is interrupted: it
    // sends the signal to its parent and waits to be ended (a minute at most).
    if (const char* sig = std::getenv(("KOH_STANDIN_INTERRUPT_" + name).c_str())) {
        kill(getppid(), std::atoi(sig));
        for (int i = 0; i < 600; ++i) usleep(100 * 1000);
        return 99;
    }
    const char* rc = std::getenv(("KOH_STANDIN_RC_" + name).c_str());
    if (!rc) rc = std::getenv("KOH_STANDIN_RC");
    return rc ? std::atoi(rc) : 0;
}
