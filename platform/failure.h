// The root of the system's exceptions: a failure carries the number its
// callers and logs know it by and a text for people. Each kind (the I/O
// failure, the client library's errors) derives from it, so a caller that
// only reports can catch `const platform::Failure&` and still read the code.
#ifndef KOH_PLATFORM_FAILURE_H
#define KOH_PLATFORM_FAILURE_H

#include <exception>
#include <string>
#include <utility>

namespace platform {

class Failure : public std::exception {
public:
    // An empty text reads as "failure CODE".
    explicit Failure(int code, std::string what = {})
        : code_(code), what_(what.empty() ? "failure " + std::to_string(code) : std::move(what)) {}

    int code() const noexcept { return code_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int code_;
    std::string what_;
};

// A call the program's own rules forbid (a read-only database edited, a
// scratch file of a form recovery would not know): a fault in the code, not
// in its input or its disk.
class ProgramFault : public Failure {
public:
    explicit ProgramFault(const std::string& what) : Failure(0, "program fault: " + what) {}
};

}  // namespace platform

#endif
