// Error numbers of the runtime library, as the help system's code tests them.
// The POSIX implementation maps errno onto these; see file.h.
#ifndef KOH_PLATFORM_ERRORS_H
#define KOH_PLATFORM_ERRORS_H

#include <string>

namespace platform {

enum RuntimeError {
    kErrNone = 0,
    kErrLocked = 9,   // held by another process, busy, or access denied
    kErrNoFile = 10,  // no such file or directory on the path
    kErrTooManyFiles = 24,
    kErrSystem = 60,  // any other system error (a directory opened as a file, a full disk, ...)
};

// Maps a POSIX errno value onto the runtime numbers above.
RuntimeError runtimeErrorFromErrno(int posixErrno);

// The disk's refusal to take anything more: a full disk (or quota), or a
// read-only file system (both kErrSystem).
enum class WriteRefusal { kNone, kDiskFull, kReadOnly };

// A failure of the system as the call that met it saw it: the runtime
// number and the system's own error (errno; 0 when the layer made the
// failure up). Every call that can fail gives it in its answer, so that a
// reason is never read later from somewhere another call has overwritten.
struct SystemError {
    RuntimeError runtime = kErrNone;
    int code = 0;
    // A FIFO or a device where only a regular file's bytes will do.
    bool notRegularFile = false;

    static SystemError fromErrno(int posixErrno);
    static SystemError notARegularFile();
    bool failed() const { return runtime != kErrNone; }
    // Nothing at the name (no such file, or no such directory on the way).
    bool absent() const { return runtime == kErrNoFile; }
    // The name is taken already (an exclusive create or link).
    bool nameTaken() const;
    // The system's description ("Input/output error").
    std::string text() const;
    WriteRefusal refusal() const;
};

// The answer of a call that is done or failed, with its own failure.
class Outcome {
public:
    Outcome() = default;  // done
    explicit Outcome(const SystemError& failure) : failure_(failure) {}
    explicit operator bool() const { return !failure_.failed(); }
    bool failed() const { return failure_.failed(); }
    const SystemError& error() const { return failure_; }

private:
    SystemError failure_;
};

}  // namespace platform

#endif
