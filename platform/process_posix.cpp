#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/path.h"

extern char** environ;

namespace platform {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool endsWithExe(const std::string& s) {
    if (s.size() < 4) return false;
    std::string tail = s.substr(s.size() - 4);
    lowerAscii(tail);
    return tail == ".exe";
}

bool isExecutableFile(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(host.c_str(), X_OK) == 0;
}

// The name as given, then without ".exe".
std::string tryNames(const std::string& base) {
    std::string host = hostPath(base);
    if (isExecutableFile(host)) return host;
    if (endsWithExe(base)) {
        host = hostPath(base.substr(0, base.size() - 4));
        if (isExecutableFile(host)) return host;
    }
    return std::string();
}

std::string absolute(const std::string& host) {
    if (host.empty() || host[0] == '/') return host;
    return currentDirectory() + "/" + host;
}

bool fail(int runtimeError, int posixErrno) {
    setLastError(runtimeError, posixErrno);
    return false;
}

// Messages from the starting side of the close-on-exec pipe.
struct StartReport {
    int kind;   // kPid or kErrno
    int value;
};
constexpr int kReportPid = 1;
constexpr int kReportErrno = 2;

void report(int fd, int kind, int value) {
    StartReport r{kind, value};
    ssize_t n;
    do n = ::write(fd, &r, sizeof r); while (n < 0 && errno == EINTR);
}

// Makes src the descriptor target in a child about to exec; a source that is
// the target already only loses its close-on-exec flag.
void redirect(int src, int target) {
    if (src == target) fcntl(target, F_SETFD, 0);
    else dup2(src, target);
}

struct ChildSetup {
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* directory;  // NULL: stay
    int in, out, err;       // descriptors for 0, 1, 2
    bool newSession;
    int reportFd;
};

// Runs in the child after fork: only async-signal-safe calls from here on.
[[noreturn]] void execChild(const ChildSetup& s) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, nullptr);
    if (s.newSession) setsid();
    redirect(s.in, 0);
    redirect(s.out, 1);
    redirect(s.err, 2);
    // Only 0-2 are inherited: every other descriptor closes at the exec
    // (the report pipe included, which is how the caller learns it worked).
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        long max = sysconf(_SC_OPEN_MAX);
        for (int fd = 3; fd < (max > 0 ? max : 1024); ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    if (s.directory && chdir(s.directory) != 0) {
        report(s.reportFd, kReportErrno, errno);
        _exit(127);
    }
    execve(s.program, s.argv, s.envp);
    report(s.reportFd, kReportErrno, errno);
    _exit(127);
}

pid_t waitRetry(pid_t pid, int* status, int flags) {
    pid_t r;
    do r = waitpid(pid, status, flags); while (r < 0 && errno == EINTR);
    return r;
}

// The contents of a small file, "" when it cannot be read (a process of
// /proc may end at any moment, so its files vanish while being read).
std::string readSmallFile(const std::string& path) {
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[1024];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) text.clear();
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace

std::vector<std::string> splitCommandLine(const char* line) {
    std::vector<std::string> words;
    if (!line) return words;
    const char* p = line;
    while (true) {
        while (isBlank(*p)) ++p;
        if (!*p) break;
        std::string word;
        bool quoted = false;
        for (; *p && (quoted || !isBlank(*p)); ++p) {
            if (*p == '"') quoted = !quoted;
            else word += *p;
        }
        words.push_back(word);
    }
    return words;
}

std::string findProgram(const char* name) {
    if (!name || !*name) return std::string();
    std::string n = name;
    if (n.find_first_of("/\\") != std::string::npos) return absolute(tryNames(n));
    std::vector<std::string> places{currentDirectory()};
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        size_t i = 0;
        while (i <= all.size()) {
            size_t j = all.find(':', i);
            if (j == std::string::npos) j = all.size();
            if (j > i) places.push_back(all.substr(i, j - i));
            i = j + 1;
        }
    }
    for (const std::string& dir : places) {
        std::string found = tryNames(dir + "/" + n);
        if (!found.empty()) return absolute(found);
    }
    return std::string();
}

std::string environmentBlock() {
    std::string block;
    for (char** e = environ; e && *e; ++e) {
        block += *e;
        block += '\0';
    }
    block += '\0';
    return block;
}

// ---- Process ----------------------------------------------------------------

Process::~Process() { release(); }

void Process::release() {
    if (pid_ > 0 && !orphan_ && !ended_) waitRetry(pid_, &status_, WNOHANG);
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
    pid_ = 0;
    ended_ = orphan_ = false;
    status_ = 0;
}

bool Process::start(const char* commandLine, const ProcessOptions& options) {
    release();
    startError_ = kNoProgram;
    std::vector<std::string> words = splitCommandLine(commandLine);
    if (words.empty()) return fail(kErrNoFile, ENOENT);
    std::string program = findProgram(words[0].c_str());
    if (program.empty()) return fail(kErrNoFile, ENOENT);

    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    std::vector<char*> envp;
    if (options.environment) {
        for (const char* e = options.environment; *e; e += std::strlen(e) + 1) envStrings.emplace_back(e);
        for (std::string& e : envStrings) envp.push_back(&e[0]);
    } else {
        for (char** e = environ; e && *e; ++e) envp.push_back(*e);
    }
    envp.push_back(nullptr);

    std::string directory;
    if (options.workingDirectory && *options.workingDirectory) directory = hostPath(options.workingDirectory);

    // Descriptors the child's standard handles come from.
    int nullFd = -1, outFd = -1;
    auto closeAll = [&] {
        if (nullFd >= 0) ::close(nullFd);
        if (outFd >= 0) ::close(outFd);
    };
    if (options.outputFile && *options.outputFile) {
        // Never through a link planted at the name.
        outFd = ::open(hostPath(options.outputFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                       0666);
        if (outFd < 0) {
            startError_ = kOutputFile;
            return fail(runtimeErrorFromErrno(errno), errno);
        }
    }
    bool toNull = options.detached || !options.inheritHandles;
    if (toNull) {
        nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (nullFd < 0) {
            int e = errno;
            closeAll();
            startError_ = kSystem;
            return fail(kErrSystem, e);
        }
    }
    ChildSetup setup{program.c_str(), argv.data(), envp.data(), directory.empty() ? nullptr : directory.c_str(),
                     toNull ? nullFd : 0,  outFd >= 0 ? outFd : (toNull ? nullFd : 1),
                     toNull ? nullFd : 2,  options.detached, -1};

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        int e = errno;
        closeAll();
        startError_ = kSystem;
        return fail(kErrSystem, e);
    }
    setup.reportFd = pipeFds[1];

    pid_t child = fork();
    if (child == 0) {
        if (options.orphan) {
            // The middle process only hands the real child over to the system.
            pid_t grandchild = fork();
            if (grandchild == 0) execChild(setup);
            if (grandchild < 0) report(setup.reportFd, kReportErrno, errno);
            else report(setup.reportFd, kReportPid, grandchild);
            _exit(0);
        }
        execChild(setup);
    }
    int forkErrno = errno;
    ::close(pipeFds[1]);
    closeAll();
    if (child < 0) {
        ::close(pipeFds[0]);
        startError_ = kSystem;
        return fail(kErrSystem, forkErrno);
    }

    // The pipe reaches end-of-file when the program runs (close-on-exec) or
    // its starter gave up; a report of errno means it did not start.
    pid_t runningPid = options.orphan ? 0 : child;
    int execErrno = 0;
    StartReport r;
    while (true) {
        ssize_t n = ::read(pipeFds[0], &r, sizeof r);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof r)) break;
        if (r.kind == kReportPid) runningPid = r.value;
        else execErrno = r.value;
    }
    ::close(pipeFds[0]);
    if (options.orphan) {
        int ignored;
        waitRetry(child, &ignored, 0);
    }
    if (execErrno != 0 || runningPid <= 0) {
        if (!options.orphan) {
            int ignored;
            waitRetry(child, &ignored, 0);
        }
        if (execErrno == 0) execErrno = ECHILD;
        startError_ = (execErrno == EAGAIN || execErrno == ENOMEM) ? kSystem : kCannotStart;
        return fail(runtimeErrorFromErrno(execErrno), execErrno);
    }
    pid_ = runningPid;
    orphan_ = options.orphan;
    startError_ = kStarted;
    setLastError(kErrNone, 0);
    return true;
}

Process::WaitResult Process::wait(long milliseconds) {
    if (ended_) return kSignalled;
    if (pid_ <= 0 || orphan_) return kFailed;
    if (milliseconds < 0) {
        if (waitRetry(pid_, &status_, 0) != pid_) return kFailed;
        ended_ = true;
        return kSignalled;
    }
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    if (pidfd_ < 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    while (true) {
        pid_t r = waitRetry(pid_, &status_, WNOHANG);
        if (r == pid_) {
            ended_ = true;
            return kSignalled;
        }
        if (r < 0) return kFailed;
        long left = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0) return kTimeout;
        if (pidfd_ >= 0) {
            struct pollfd p{pidfd_, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left > 1000000 ? 1000000 : left));
        } else {
            // Systems without process descriptors: look again shortly.
            struct timespec ts{0, (left < 10 ? left : 10) * 1000000L};
            nanosleep(&ts, nullptr);
        }
    }
}

bool Process::exitCode(int& code) const {
    if (!ended_) return false;
    if (WIFEXITED(status_)) code = WEXITSTATUS(status_);
    else if (WIFSIGNALED(status_)) code = 128 + WTERMSIG(status_);
    else return false;
    return true;
}

bool Process::terminate() {
    if (pid_ <= 0 || ended_) return false;
    return ::kill(pid_, SIGKILL) == 0;
}

// ---- process list -----------------------------------------------------------

std::vector<ProcessEntry> listProcesses() {
    std::vector<ProcessEntry> list;
    DIR* proc = opendir("/proc");
    if (!proc) return list;
    while (struct dirent* d = readdir(proc)) {
        char* end;
        long pid = std::strtol(d->d_name, &end, 10);
        if (*end || pid <= 0) continue;
        std::string dir = std::string("/proc/") + d->d_name;
        // "pid (comm) S ...": the name may hold blanks and parentheses.
        std::string stat = readSmallFile(dir + "/stat");
        size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) continue;
        char state = stat[close + 2];
        if (state == 'Z' || state == 'X') continue;
        std::string comm = stat.substr(open + 1, close - open - 1);

        ProcessEntry e;
        e.pid = static_cast<int>(pid);
        e.name = comm;
        char link[4096];
        ssize_t n = readlink((dir + "/exe").c_str(), link, sizeof link - 1);
        if (n > 0) {
            std::string exe(link, static_cast<size_t>(n));
            const std::string deleted = " (deleted)";
            if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
                exe.resize(exe.size() - deleted.size());
            std::string base = exe.substr(exe.rfind('/') + 1);
            // The system's name is the executable's, cut to 15 characters;
            // when it differs the process runs a script through its interpreter.
            if (base.compare(0, comm.size(), comm) == 0) e.name = base;
        }
        struct stat st;
        e.ownUser = ::stat(dir.c_str(), &st) == 0 && st.st_uid == geteuid();
        list.push_back(e);
    }
    closedir(proc);
    return list;
}

bool terminateProcess(int pid) {
    if (pid <= 0) return fail(kErrSystem, ESRCH);
    if (::kill(pid, SIGKILL) != 0) return fail(runtimeErrorFromErrno(errno), errno);
    return true;
}

}  // namespace platform
