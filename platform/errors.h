// Error numbers of the runtime library, as the help system's code tests them.
// The POSIX implementation maps errno onto these; see file.h.
#ifndef KOH_PLATFORM_ERRORS_H
#define KOH_PLATFORM_ERRORS_H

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

}  // namespace platform

#endif
