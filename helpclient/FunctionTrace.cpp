#include "helpclient/FunctionTrace.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "helpclient/IHtmlHelpStatics.h"

namespace {

std::atomic<int> nesting{0};

void traceLine(int depth, const char* verb, const char* name) {
    char head[16];
    std::snprintf(head, sizeof head, "%03d %s ", depth, verb);
    htmlHelpMgr.writeLog(RString((std::string(head) + name).c_str()));
}

}  // namespace

FunctionTrace::FunctionTrace(const char* name) : name_(name), depth_(++nesting) { traceLine(depth_, "Enter", name_); }

FunctionTrace::~FunctionTrace() {
    traceLine(depth_, "Leave", name_);
    --nesting;
}
