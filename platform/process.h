// Child processes and the process list, as the help system expects them of
// its platform: CreateProcess, WaitForSingleObject, GetExitCodeProcess,
// TerminateProcess, the environment block and the process snapshot.
//
// No shell is ever involved: a command line is split into an argument
// vector here (splitCommandLine) and the program is started directly.
// A child gets only the standard handles 0-2; every other descriptor of the
// caller is closed across the start.
#ifndef KOH_PLATFORM_PROCESS_H
#define KOH_PLATFORM_PROCESS_H

#include <string>
#include <vector>

#include "platform/errors.h"

namespace platform {

// Splits a Windows-style command line into its argument vector: words are
// separated by runs of blanks (space, tab); a double quote begins or ends a
// quoted stretch in which blanks belong to the word, and is itself removed
// (so '"a b"c' is the one word 'a bc', and '""' an empty word); a quote left
// open runs to the end of the line; backslashes are ordinary characters.
std::vector<std::string> splitCommandLine(const char* commandLine);

// Finds the program a command line names, as CreateProcess does. A name
// with a separator ("\" or "/") is a path, relative to the caller's current
// directory; any other name is looked for in the caller's current
// directory, then in each directory of PATH in order. In each place the name
// as given is tried first and, when it ends in ".exe" (any case), the name
// without it. Names are looked up as paths are (path.h: case-insensitive
// after an exact miss). Only a regular file the caller may execute counts.
// Returns the absolute host path, or "" when nothing was found.
std::string findProgram(const char* name);

// The caller's environment as a block: each string "NAME=value" followed by
// a NUL, the block ended by an empty string (a second NUL).
std::string environmentBlock();

struct ProcessOptions {
    // The child's current directory; NULL or "" for the caller's.
    const char* workingDirectory = nullptr;
    // An environment block as environmentBlock() makes one, used exactly as
    // given; NULL for the caller's environment.
    const char* environment = nullptr;
    // Whether the child gets the caller's standard handles 0-2 (never any
    // other); when false they are the null device.
    bool inheritHandles = true;
    // DETACHED_PROCESS (also stands for a hidden window): the child runs in
    // a session of its own, without the caller's terminal, and its standard
    // handles are the null device.
    bool detached = false;
    // The child's standard output goes into this file, created anew (or
    // truncated, never through a link: a link there fails the start with
    // kOutputFile); NULL or "" for none. Opened by the caller before the start.
    const char* outputFile = nullptr;
    // Nobody will wait for this child (browser, servers): it is handed to
    // the system at once, so it never stays behind as a zombie; wait(),
    // exitCode() and terminate() are not available for it.
    bool orphan = false;
    // For code that shares its process with others (a library in a host
    // that may ignore SIGCHLD or reap children it did not start): the child
    // is started by a small waiting process of the caller's own, which
    // alone waits for it and hands its exit status over through a pipe, so
    // that the status arrives whatever the process does with its children.
    // terminate() asks the waiter to end the child. (Not with orphan.)
    // The waiter, like an orphan's middle process, keeps none of the
    // caller's descriptors but its pipes and the child's standard handles,
    // so the caller's files, sockets, locks and pipes are released while
    // the child runs just as they would be without it.
    bool ownWaiter = false;
};

// One child process, as a process handle of CreateProcess.
//
// The child is known by a process descriptor (pidfd) where the system has
// them, taken before the child can have ended: it is waited for and
// signalled through that, so a signal never reaches another process that
// got the child's pid after it. A child that something else in the process
// reaped first (a host's SIGCHLD handler, or SIGCHLD ignored) has ended
// without a known exit code; started with ownWaiter, its code is known all
// the same.
class Process {
public:
    enum StartError {
        kStarted = 0,
        kNoProgram,    // the command line is empty, or findProgram found nothing
        kCannotStart,  // the program was found but could not be run (permission, format, directory)
        kOutputFile,   // the output file could not be created; no child ran
        kSystem,       // the system refused a process or a pipe
    };
    enum WaitResult { kSignalled, kTimeout, kFailed };
    static constexpr long kInfinite = -1;

    Process() = default;
    // Releases the handle; a child that has ended is reaped. A child that is
    // still running keeps running (started with orphan, it leaves nothing
    // behind; else the caller should have waited for it).
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts the command line with the given options. Returns true when the
    // program runs; false when it could not be started, with startError()
    // saying why and startFailure() the system's reason. A failed start is known
    // here, at once: it is never reported as a child that exited.
    bool start(const char* commandLine, const ProcessOptions& options);
    StartError startError() const { return startError_; }
    const SystemError& startFailure() const { return startFailure_; }
    // The child's process id; 0 before a successful start.
    int pid() const { return pid_; }

    // Waits for the child to end: without a limit (kInfinite), or for at
    // most the given milliseconds (kTimeout when it is still running).
    // kSignalled when it has ended; kFailed without a waitable child.
    WaitResult wait(long milliseconds = kInfinite);
    // GetExitCodeProcess: the exit status byte of a child that has ended and
    // was waited for (exit(-1) reads 255, exit(3040) reads 224); a child
    // ended by a signal reads 128 + the signal number. False while the child
    // runs, when there is none, or when its status was taken by another.
    bool exitCode(int& code) const;
    // TerminateProcess: ends the child at once. False when there is no
    // running child to end. The child must still be waited for.
    bool terminate();

private:
    // A start that failed: false, the reason kept.
    bool failStart(RuntimeError runtimeError, int posixErrno);
    void release();
    WaitResult waitDirect(long milliseconds);
    WaitResult waitThroughWaiter(long milliseconds);
    // Lets the waiter end and reaps it.
    void finishWaiter();

    int pid_ = 0;
    int pidfd_ = -1;  // the child's (or an orphan's middle process's)
    bool orphan_ = false;
    bool ended_ = false;
    bool statusKnown_ = false;
    int status_ = 0;
    // With ownWaiter: the waiter, its status pipe and its control pipe.
    int waiterPid_ = 0;
    int waiterPidfd_ = -1;
    int statusFd_ = -1;
    int controlFd_ = -1;
    StartError startError_ = kStarted;
    SystemError startFailure_;
};

// One entry of the process list.
struct ProcessEntry {
    int pid = 0;
    // The executable's base name ("websrvl"); for a script, the script's
    // name as the system records it (at most 15 characters).
    std::string name;
    bool ownUser = false;  // runs under the caller's user
};

// The running processes (zombies left out), in no particular order.
std::vector<ProcessEntry> listProcesses();
// Ends the process with this id at once. False when it does not exist, may
// not be ended by the caller, or the id is not a single process (<= 0).
bool terminateProcess(int pid);
// Ends the process of a list entry, if it is still that process: the pid is
// held through a process descriptor (where the system has them) and its
// name looked at again before the signal, so a process that got the pid
// since the list was read is never signalled. False otherwise, as above.
bool terminateProcess(const ProcessEntry& entry);

}  // namespace platform

#endif
