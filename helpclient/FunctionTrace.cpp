/*
 * Writes the Enter and Leave lines of a scope to the log, keeping the depth that enterTrace gave
 * so that both show the same number.
 */
#include "helpclient/FunctionTrace.h"

#include <cstdio>

#include "helpclient/HelpLog.h"

namespace {

// Never throws: the trace is made without allocating.
void traceLine(HelpLog& log, int depth, const char* verb, const char* name) noexcept {
    // snprintf cuts a longer line at 511 characters.
    char line[512];
    std::snprintf(line, sizeof line, "%03d %s %s", depth, verb, name);
    log.write(line);
}

}  // namespace

FunctionTrace::FunctionTrace(HelpLog& log, const char* name) noexcept
    : log_(log), name_(name), depth_(log.enterTrace()) {
    traceLine(log_, depth_, "Enter", name_);
}

FunctionTrace::~FunctionTrace() noexcept {
    traceLine(log_, depth_, "Leave", name_);
    log_.leaveTrace();
}
