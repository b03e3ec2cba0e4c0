// A child for the process-layer tests. Usage:
//   kohprobe exit N          ends with exit(N)
//   kohprobe print TEXT      writes TEXT to standard output
//   kohprobe block           waits until it is killed
//   kohprobe report FILE     writes what it sees of its start to FILE:
//     arg=[...]              one line per argument after argv[0]
//     cwd=[...]
//     env=[NAME=value]       one line per environment string, in order
//     session-leader=0|1
//     fd0=[target] fd1=[...] fd2=[...]   where the standard handles lead
//     other-fds=N            descriptors open beyond 0-2
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

std::string fdTarget(int fd) {
    char link[64], buf[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, buf, sizeof buf - 1);
    return n < 0 ? std::string("closed") : std::string(buf, static_cast<size_t>(n));
}

int report(const char* file, int argc, char** argv) {
    FILE* out = std::fopen(file, "w");
    if (!out) return 2;
    int ownFd = fileno(out);
    for (int i = 1; i < argc; ++i) std::fprintf(out, "arg=[%s]\n", argv[i]);
    char cwd[4096];
    std::fprintf(out, "cwd=[%s]\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
    for (char** e = environ; *e; ++e) std::fprintf(out, "env=[%s]\n", *e);
    std::fprintf(out, "session-leader=%d\n", getsid(0) == getpid() ? 1 : 0);
    for (int fd = 0; fd < 3; ++fd) std::fprintf(out, "fd%d=[%s]\n", fd, fdTarget(fd).c_str());
    int others = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        int dirFd = dirfd(d);
        while (struct dirent* e = readdir(d)) {
            int fd = std::atoi(e->d_name);
            if (e->d_name[0] != '.' && fd > 2 && fd != dirFd && fd != ownFd) ++others;
        }
        closedir(d);
    }
    std::fprintf(out, "other-fds=%d\n", others);
    return std::fclose(out) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "print") == 0) return std::fputs(argv[2], stdout) < 0;
    if (argc >= 2 && std::strcmp(argv[1], "block") == 0) {
        for (;;) pause();
    }
    if (argc >= 3 && std::strcmp(argv[1], "report") == 0) return report(argv[2], argc, argv);
    return 100;
}
