// The exception of a write that came up short, or of a copy that failed.
// The writer has already closed (and, where it created it, deleted) the file.
// A run that refuses to go on for another reason (a symbolic link on the
// way to a file) says which message names the failure.
#ifndef KOH_HELPDATA_FILES_IOEXCEPTION_H
#define KOH_HELPDATA_FILES_IOEXCEPTION_H

#include "platform/failure.h"
#include "platform/file.h"

#include <string>

// Its code is message(); what() is the file's name ("I/O failure" when
// none was at hand).
class IOException : public platform::Failure {
public:
    explicit IOException(const char* fileName, int message = 0, platform::SystemError reason = {})
        : platform::Failure(message, fileName && *fileName ? fileName : "I/O failure"),
          hasName_(fileName != nullptr),
          name_(fileName ? fileName : ""),
          reason_(reason) {}
    // The file's name, or NULL when none was at hand.
    const char* name() const { return hasName_ ? name_.c_str() : nullptr; }
    // The number of the message that names the failure (set 4, a
    // ToolMessage); 0 for a write that failed.
    int message() const { return code(); }
    // The failing call's own reason, when the thrower had it.
    const platform::SystemError& reason() const { return reason_; }

private:
    bool hasName_;
    std::string name_;
    platform::SystemError reason_;
};

// A file that could not be put in place (renamed over its live name, or
// removed) for the system's reason.
class NotPutInPlace : public IOException {
public:
    NotPutInPlace(const char* fileName, platform::SystemError reason) : IOException(fileName, 0, reason) {}
};

#endif
