#include "helpclient/FunctionTrace.h"

#include <cstdio>
#include <string>

#include "helpclient/HelpLog.h"

namespace {

void traceLine(HelpLog& log, int depth, const char* verb, const char* name) {
    char head[16];
    std::snprintf(head, sizeof head, "%03d %s ", depth, verb);
    log.write(RString((std::string(head) + name).c_str()));
}

}  // namespace

FunctionTrace::FunctionTrace(HelpLog& log, const char* name) : log_(log), name_(name), depth_(log.enterTrace()) {
    traceLine(log_, depth_, "Enter", name_);
}

FunctionTrace::~FunctionTrace() {
    traceLine(log_, depth_, "Leave", name_);
    log_.leaveTrace();
}
