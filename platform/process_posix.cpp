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
#include <utility>

#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/kernel_posix.h"
#include "platform/path.h"

extern char** environ;

namespace platform {

namespace {

constexpr int kStartFailedStatus = 127;    // a child that could not run the program, as the shell has it
constexpr int kReapPollMilliseconds = 50;  // without a pidfd, the reaper looks this often
constexpr int kTermSignalMask = 0x7f;      // of a wait status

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

// Messages from the starting side of the close-on-exec pipe.
struct StartReport {
    int kind;  // kPid or kErrno
    int value;
};
constexpr int kReportPid = 1;
constexpr int kReportErrno = 2;

// The bytes of the gate and control pipes: the gate lets a child go on
// once the caller holds its process descriptor; the control pipe asks a
// waiter to end its child, or to end itself.
constexpr char kGo = 'g';
constexpr char kKill = 'k';
constexpr char kLeave = 'x';

// Reads one byte (0 at end of file or on an error); async-signal-safe.
char readByte(int fd) {
    char c = 0;
    ssize_t n;
    do n = ::read(fd, &c, 1);
    while (n < 0 && errno == EINTR);
    return n == 1 ? c : 0;
}

void writeByte(int fd, char c) {
    ssize_t n;
    do n = ::write(fd, &c, 1);
    while (n < 0 && errno == EINTR);
}

void report(int fd, int kind, int value) {
    StartReport r{kind, value};
    ssize_t n;
    do n = ::write(fd, &r, sizeof r);
    while (n < 0 && errno == EINTR);
}

// Makes src the descriptor target in a child about to exec; a source that is
// the target already only loses its close-on-exec flag.
void redirect(int src, int target) {
    if (src == target) fcntl(target, F_SETFD, 0);
    else dup2(src, target);
}

// Closes the descriptors from low to high (async-signal-safe): in one call
// where the kernel has close_range, else one by one up to the limit.
void closeRange(unsigned low, unsigned high) {
    if (close_range(low, high, 0) == 0) return;
    long max = sysconf(_SC_OPEN_MAX);
    unsigned limit = max > 0 ? static_cast<unsigned>(max) : 1024U;
    for (unsigned fd = low; fd <= high && fd < limit; ++fd) ::close(static_cast<int>(fd));
}

// In a process of our own that does not exec (a waiter, an orphan's middle
// process): closes every descriptor but the kept ones (-1 entries are
// none), so that none of the caller's files, sockets, locks and pipes (the
// report pipes of starts other threads are making among them) stays open
// in it. Async-signal-safe; sorts the array in place.
template <size_t N>
void closeAllBut(int (&keep)[N]) {
    for (size_t i = 1; i < N; ++i)
        for (size_t j = i; j > 0 && keep[j - 1] > keep[j]; --j) std::swap(keep[j - 1], keep[j]);
    unsigned from = 0;
    for (int fd : keep) {
        if (fd < 0 || static_cast<unsigned>(fd) < from) continue;
        if (static_cast<unsigned>(fd) > from) closeRange(from, static_cast<unsigned>(fd) - 1);
        from = static_cast<unsigned>(fd) + 1;
    }
    closeRange(from, ~0U);
}

struct ChildSetup {
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* directory;  // NULL: stay
    int in, out, err;       // descriptors for 0, 1, 2
    bool newSession;
    int reportFd;
    int gateFd = -1;  // read end: one byte before the exec (-1: none)
};

// Runs in the child after fork: only async-signal-safe calls from here on.
[[noreturn]] void execChild(const ChildSetup& s) {
    if (s.gateFd >= 0) readByte(s.gateFd);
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
        _exit(kStartFailedStatus);
    }
    execve(s.program, s.argv, s.envp);
    report(s.reportFd, kReportErrno, errno);
    _exit(kStartFailedStatus);
}

pid_t waitRetry(pid_t pid, int* status, int flags) {
    pid_t r;
    do r = waitpid(pid, status, flags);
    while (r < 0 && errno == EINTR);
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

// A descriptor closed when its owner goes (-1: none).
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// What the child is started with: the program's host path, its argument and
// environment vectors (pointing into the strings held here) and the
// directory it changes to.
struct ChildCommand {
    std::string program;
    std::vector<std::string> words;
    std::vector<char*> argv;
    std::vector<std::string> envStrings;
    std::vector<char*> envp;
    std::string directory;
};

// false when the command line names no program that can be found.
bool prepareCommand(const char* commandLine, const ProcessOptions& options, ChildCommand& c) {
    c.words = splitCommandLine(commandLine);
    if (c.words.empty()) return false;
    c.program = findProgram(c.words[0].c_str());
    if (c.program.empty()) return false;
    for (std::string& w : c.words) c.argv.push_back(&w[0]);
    c.argv.push_back(nullptr);
    if (options.environment) {
        for (const char* e = options.environment; *e; e += std::strlen(e) + 1) c.envStrings.emplace_back(e);
        for (std::string& e : c.envStrings) c.envp.push_back(&e[0]);
    } else {
        for (char** e = environ; e && *e; ++e) c.envp.push_back(*e);
    }
    c.envp.push_back(nullptr);
    if (options.workingDirectory && *options.workingDirectory) c.directory = hostPath(options.workingDirectory);
    return true;
}

// The descriptors the child's standard handles come from: the output file
// and the null device, each when the options ask for it.
struct StandardHandles {
    Descriptor output;
    Descriptor null;
    bool toNull = false;
};

// Process::kStarted, or the start error (errno tells why).
Process::StartError openStandardHandles(const ProcessOptions& options, StandardHandles& h) {
    if (options.outputFile && *options.outputFile) {
        // Never through a link planted at the name.
        h.output.reset(
            ::open(hostPath(options.outputFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (h.output.get() < 0) return Process::kOutputFile;
    }
    h.toNull = options.detached || !options.inheritHandles;
    if (h.toNull) {
        h.null.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
        if (h.null.get() < 0) return Process::kSystem;
    }
    return Process::kStarted;
}

ChildSetup childSetup(const ChildCommand& c, const StandardHandles& h, bool detached, int reportFd) {
    int null = h.null.get();
    int out = h.output.get() >= 0 ? h.output.get() : (h.toNull ? null : 1);
    return ChildSetup{c.program.c_str(),
                      c.argv.data(),
                      c.envp.data(),
                      c.directory.empty() ? nullptr : c.directory.c_str(),
                      h.toNull ? null : 0,
                      out,
                      h.toNull ? null : 2,
                      detached,
                      reportFd};
}

// How the child is started: directly, handed to the system through a
// middle process (orphan), or by a waiter of the caller's own.
enum class Start { kDirect, kOrphan, kWaiter };

// The pipes of a start beyond the report pipe: the gate (direct, orphan)
// and the waiter's status and control pipes; each end -1 when unused.
struct StartPipes {
    int gateRead = -1, gateWrite = -1;
    int statusRead = -1, statusWrite = -1;
    int controlRead = -1, controlWrite = -1;
};

// The waiter: starts the child, waits for it alone (SIGCHLD is its own
// here, whatever the caller's process does) and writes its wait status to
// the status pipe; ends the child when asked (kKill). It ends itself once
// told to (kLeave, or the control pipe's end), leaving a child that still
// runs to the system. Only async-signal-safe calls.
[[noreturn]] void runWaiter(ChildSetup setup, const StartPipes& p) {
    // Only the pipes and the child's standard handles stay open.
    int keep[] = {setup.in, setup.out, setup.err, setup.reportFd, p.statusWrite, p.controlRead};
    closeAllBut(keep);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &dfl, nullptr);
    pid_t child = fork();
    if (child == 0) execChild(setup);
    if (child < 0) report(setup.reportFd, kReportErrno, errno);
    else report(setup.reportFd, kReportPid, child);
    // The caller's end of file on the report pipe comes with the child's
    // exec; the standard handles are the child's now.
    int pipes[] = {p.statusWrite, p.controlRead};
    closeAllBut(pipes);
    bool ended = child < 0;
    // The child's end is seen at once through its descriptor; without one,
    // every 50 ms.
    int childPidfd = ended ? -1 : static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    while (!ended) {
        struct pollfd watched[2] = {{p.controlRead, POLLIN, 0}, {childPidfd, POLLIN, 0}};
        poll(watched, childPidfd >= 0 ? 2 : 1, childPidfd >= 0 ? -1 : kReapPollMilliseconds);
        int ready = watched[0].revents;
        int status = 0;
        pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child) {
            ssize_t n;
            do n = ::write(p.statusWrite, &status, sizeof status);
            while (n < 0 && errno == EINTR);
            ended = true;
            break;
        }
        if (r < 0 && errno != EINTR) break;
        if (ready > 0) {
            char c = readByte(p.controlRead);
            if (c == kKill) kill(child, SIGKILL);  // its own child, not yet reaped
            else _exit(0);
        }
    }
    while (true) {
        char c = readByte(p.controlRead);
        if (c != kKill) _exit(0);
    }
}

// Forks the child, its middle process (orphan) or its waiter. Returns
// fork's result.
pid_t forkChild(const ChildSetup& setup, Start how, const StartPipes& p) {
    // The child only execs: the host's fork handlers are not for it.
    OwnFork own;
    pid_t child = fork();
    if (child != 0) return child;
    if (how == Start::kWaiter) runWaiter(setup, p);
    ::close(p.gateWrite);
    if (how == Start::kOrphan) {
        int keep[] = {setup.in, setup.out, setup.err, setup.reportFd, setup.gateFd};
        closeAllBut(keep);
        ChildSetup grand = setup;
        grand.gateFd = -1;
        pid_t grandchild = fork();
        if (grandchild == 0) execChild(grand);
        if (grandchild < 0) report(setup.reportFd, kReportErrno, errno);
        else report(setup.reportFd, kReportPid, grandchild);
        // Ended only once the caller holds this process's descriptor.
        readByte(setup.gateFd);
        _exit(0);
    }
    execChild(setup);
}

// What the starting side reported: the running program's pid (0 unknown)
// and the errno of a failed start (0 none).
struct StartOutcome {
    pid_t runningPid;
    int execErrno;
};

// The pipe reaches end-of-file when the program runs (close-on-exec) or its
// starter gave up; a report of errno means it did not start.
StartOutcome awaitStart(int reportFd, pid_t child, bool reportsPid) {
    StartOutcome o{reportsPid ? 0 : child, 0};
    StartReport r;
    while (true) {
        ssize_t n = ::read(reportFd, &r, sizeof r);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof r)) break;
        if (r.kind == kReportPid) o.runningPid = r.value;
        else o.execErrno = r.value;
    }
    if (o.runningPid <= 0 && o.execErrno == 0) o.execErrno = ECHILD;
    return o;
}

// A process descriptor for the pid (-1 where the system has none).
int openPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool signalPidfd(int pidfd, int signal) { return syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0; }

// The wait status of a waitid result.
int waitStatusOf(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return (info.si_status & 0xff) << 8;
    return info.si_status & kTermSignalMask;
}

enum class Reap { kReaped, kTakenByOther, kRunning, kFailed };

// Reaps the process of a descriptor (flags: WNOHANG or 0); kTakenByOther
// when something else in the process reaped it first, or the process
// ignores SIGCHLD.
Reap reapPidfd(int pidfd, int flags, int& status) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    int r;
    do r = waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED | flags);
    while (r < 0 && errno == EINTR);
    if (r < 0) return errno == ECHILD ? Reap::kTakenByOther : Reap::kFailed;
    if (info.si_pid == 0) return Reap::kRunning;
    status = waitStatusOf(info);
    return Reap::kReaped;
}

// Reaps a child known by pidfd (or, without one, by pid), waiting for it.
void reapChild(int pidfd, pid_t pid) {
    int ignored;
    if (pidfd >= 0) reapPidfd(pidfd, 0, ignored);
    else waitRetry(pid, &ignored, 0);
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
    if (waiterPid_ > 0) {
        finishWaiter();
    } else if (pid_ > 0 && !orphan_ && !ended_) {
        // A child that has ended is reaped; one that runs keeps running.
        if (pidfd_ >= 0) reapPidfd(pidfd_, WNOHANG, status_);
        else waitRetry(pid_, &status_, WNOHANG);
    }
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
    pid_ = 0;
    ended_ = orphan_ = statusKnown_ = false;
    status_ = 0;
}

void Process::finishWaiter() {
    if (controlFd_ >= 0) {
        writeByte(controlFd_, kLeave);
        ::close(controlFd_);
    }
    reapChild(waiterPidfd_, waiterPid_);
    if (waiterPidfd_ >= 0) ::close(waiterPidfd_);
    if (statusFd_ >= 0) ::close(statusFd_);
    waiterPid_ = 0;
    waiterPidfd_ = statusFd_ = controlFd_ = -1;
}

bool Process::failStart(RuntimeError runtimeError, int posixErrno) {
    startFailure_ = SystemError::fromErrno(posixErrno);
    startFailure_.runtime = runtimeError;
    return false;
}

bool Process::start(const char* commandLine, const ProcessOptions& options) {
    release();
    noteNameChange();  // the program may make, remove or rename anything
    startError_ = kNoProgram;
    ChildCommand command;
    if (!prepareCommand(commandLine, options, command)) return failStart(kErrNoFile, ENOENT);

    StandardHandles handles;
    startError_ = openStandardHandles(options, handles);
    if (startError_ == kOutputFile) return failStart(runtimeErrorFromErrno(errno), errno);
    if (startError_ != kStarted) return failStart(kErrSystem, errno);
    Start how = options.orphan ? Start::kOrphan : options.ownWaiter ? Start::kWaiter : Start::kDirect;
    int pipeFds[2], gate[2] = {-1, -1}, status[2] = {-1, -1}, control[2] = {-1, -1};
    bool piped = pipe2(pipeFds, O_CLOEXEC) == 0;
    if (piped && how != Start::kWaiter) piped = pipe2(gate, O_CLOEXEC) == 0;
    if (piped && how == Start::kWaiter) piped = pipe2(status, O_CLOEXEC) == 0 && pipe2(control, O_CLOEXEC) == 0;
    if (!piped) {
        int e = errno;
        for (int fd : {pipeFds[0], pipeFds[1], gate[0], gate[1], status[0], status[1], control[0], control[1]})
            if (fd >= 0) ::close(fd);
        startError_ = kSystem;
        return failStart(kErrSystem, e);
    }
    Descriptor reportRead(pipeFds[0]), reportWrite(pipeFds[1]);
    Descriptor gateRead(gate[0]), gateWrite(gate[1]), statusWrite(status[1]), controlRead(control[0]);
    Descriptor statusRead(status[0]), controlWrite(control[1]);

    ChildSetup setup = childSetup(command, handles, options.detached, reportWrite.get());
    setup.gateFd = gateRead.get();
    StartPipes p{gateRead.get(),    gateWrite.get(),   statusRead.get(),
                 statusWrite.get(), controlRead.get(), controlWrite.get()};
    pid_t child = forkChild(setup, how, p);
    int forkErrno = errno;
    reportWrite.reset();
    gateRead.reset();
    statusWrite.reset();
    controlRead.reset();
    handles.output.reset();
    handles.null.reset();
    if (child < 0) {
        startError_ = kSystem;
        return failStart(kErrSystem, forkErrno);
    }

    // The child (an orphan's middle process) waits at the gate, the waiter
    // for its control pipe: neither can have ended yet, so the descriptor
    // is the right process's.
    int childPidfd = openPidfd(child);
    if (how != Start::kWaiter) {
        writeByte(gateWrite.get(), kGo);
        gateWrite.reset();
    }
    StartOutcome outcome = awaitStart(reportRead.get(), child, how != Start::kDirect);
    if (how == Start::kWaiter) {
        waiterPid_ = child;
        waiterPidfd_ = childPidfd;
        statusFd_ = statusRead.release();
        controlFd_ = controlWrite.release();
    } else if (how == Start::kOrphan || outcome.execErrno != 0) {
        reapChild(childPidfd, child);
    }
    if (outcome.execErrno != 0) {
        if (how == Start::kWaiter) finishWaiter();
        else if (childPidfd >= 0) ::close(childPidfd);
        int e = outcome.execErrno;
        startError_ = (e == EAGAIN || e == ENOMEM) ? kSystem : kCannotStart;
        return failStart(runtimeErrorFromErrno(e), e);
    }
    pid_ = outcome.runningPid;
    if (how == Start::kDirect) pidfd_ = childPidfd;
    else if (how == Start::kOrphan && childPidfd >= 0) ::close(childPidfd);
    orphan_ = options.orphan;
    startError_ = kStarted;
    startFailure_ = SystemError();
    return true;
}

Process::WaitResult Process::wait(long milliseconds) {
    noteNameChange();  // what the program changed is seen after the wait
    if (ended_) return kSignalled;
    if (pid_ <= 0 || orphan_) return kFailed;
    return waiterPid_ > 0 ? waitThroughWaiter(milliseconds) : waitDirect(milliseconds);
}

namespace {

// Waits for a descriptor to be readable: without a limit (negative) or
// for at most the milliseconds; false on time-out.
bool awaitReadable(int fd, long milliseconds) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    while (true) {
        long left = -1;
        if (milliseconds >= 0) {
            left = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (left < 0) left = 0;
        }
        struct pollfd p {
            fd, POLLIN, 0
        };
        int r = poll(&p, 1, left < 0 ? -1 : static_cast<int>(left > 1000000 ? 1000000 : left));
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return true;  // let the read tell
        if (r == 0 && left >= 0 && left <= 1000000) return false;
    }
}

}  // namespace

Process::WaitResult Process::waitThroughWaiter(long milliseconds) {
    if (!awaitReadable(statusFd_, milliseconds)) return kTimeout;
    int status = 0;
    ssize_t n;
    do n = ::read(statusFd_, &status, sizeof status);
    while (n < 0 && errno == EINTR);
    ended_ = true;
    statusKnown_ = n == static_cast<ssize_t>(sizeof status);
    status_ = statusKnown_ ? status : 0;
    finishWaiter();
    return kSignalled;
}

Process::WaitResult Process::waitDirect(long milliseconds) {
    if (pidfd_ >= 0) {
        if (!awaitReadable(pidfd_, milliseconds)) return kTimeout;
        int status = 0;
        Reap r = reapPidfd(pidfd_, 0, status);
        if (r == Reap::kFailed) return kFailed;
        ended_ = true;
        statusKnown_ = r == Reap::kReaped;
        status_ = statusKnown_ ? status : 0;
        return kSignalled;
    }
    // Systems without process descriptors.
    if (milliseconds < 0) {
        pid_t r = waitRetry(pid_, &status_, 0);
        if (r != pid_) return kFailed;
        ended_ = statusKnown_ = true;
        return kSignalled;
    }
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (true) {
        pid_t r = waitRetry(pid_, &status_, WNOHANG);
        if (r == pid_) {
            ended_ = statusKnown_ = true;
            return kSignalled;
        }
        if (r < 0) return kFailed;
        long left =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0) return kTimeout;
        struct timespec ts {
            0, (left < 10 ? left : 10) * 1000000L
        };
        nanosleep(&ts, nullptr);
    }
}

bool Process::exitCode(int& code) const {
    if (!ended_ || !statusKnown_) return false;
    if (WIFEXITED(status_)) code = WEXITSTATUS(status_);
    else if (WIFSIGNALED(status_)) code = 128 + WTERMSIG(status_);
    else return false;
    return true;
}

bool Process::terminate() {
    if (pid_ <= 0 || ended_ || orphan_) return false;
    if (waiterPid_ > 0) {
        writeByte(controlFd_, kKill);
        return true;
    }
    if (pidfd_ >= 0) return signalPidfd(pidfd_, SIGKILL);
    return ::kill(pid_, SIGKILL) == 0;
}

// ---- process list -----------------------------------------------------------

namespace {

// The entry of one process of /proc; false for a zombie or one that is gone.
bool readProcess(long pid, ProcessEntry& e) {
    std::string dir = "/proc/" + std::to_string(pid);
    // "pid (comm) S ...": the name may hold blanks and parentheses.
    std::string stat = readSmallFile(dir + "/stat");
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) return false;
    char state = stat[close + 2];
    if (state == 'Z' || state == 'X') return false;
    std::string comm = stat.substr(open + 1, close - open - 1);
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
    return true;
}

}  // namespace

std::vector<ProcessEntry> listProcesses() {
    std::vector<ProcessEntry> list;
    DIR* proc = opendir("/proc");
    if (!proc) return list;
    while (struct dirent* d = readdir(proc)) {
        char* end;
        long pid = std::strtol(d->d_name, &end, 10);
        if (*end || pid <= 0) continue;
        ProcessEntry e;
        if (readProcess(pid, e)) list.push_back(e);
    }
    closedir(proc);
    return list;
}

bool terminateProcess(int pid) {
    if (pid <= 0) return false;
    if (::kill(pid, SIGKILL) != 0) return false;
    return true;
}

bool terminateProcess(const ProcessEntry& entry) {
    if (entry.pid <= 0) return false;
    Descriptor pidfd(openPidfd(entry.pid));
    if (pidfd.get() < 0 && errno != ENOSYS) return false;
    // Held now (where the system has descriptors): still the same process?
    ProcessEntry now;
    if (!readProcess(entry.pid, now) || now.name != entry.name) return false;
    if (pidfd.get() < 0) return terminateProcess(entry.pid);
    if (!signalPidfd(pidfd.get(), SIGKILL)) return false;
    return true;
}

}  // namespace platform
