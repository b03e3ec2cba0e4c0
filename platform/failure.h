// Failure: the base of the system's exceptions. Each carries a code (what
// the code means is the thrower's: a message number, an error number) and
// a text for what().
#ifndef KOH_PLATFORM_FAILURE_H
#define KOH_PLATFORM_FAILURE_H

#include <exception>
#include <string>
#include <utility>

class Failure : public std::exception {
public:
    explicit Failure(int code, std::string what = {}) : code_(code), what_(std::move(what)) {}
    int code() const noexcept { return code_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int code_;
    std::string what_;
};

#endif
