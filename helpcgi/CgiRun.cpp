#include "helpcgi/CgiRun.h"

#include <cstring>

#include "helpcgi/HelpRequest.h"
#include "helpcgi/Response.h"
#include "platform/environment.h"

CgiRun::CgiRun() = default;

CgiRun::~CgiRun() {
    if (catalog) platform::catalogClose(catalog);
}

namespace {
std::unique_ptr<CgiRun> current;
VariableLookup variableLookup = nullptr;
}  // namespace

void setCgiVariableLookup(VariableLookup lookup) { variableLookup = lookup; }

const char* cgiVariable(const char* name) {
    if (!name) return nullptr;
    if (current && current->requestQuery && std::strcmp(name, "QUERY_STRING") == 0)
        return current->requestQuery->c_str();
    return variableLookup ? variableLookup(name) : platform::getEnvironment(name);
}

CgiRun& cgiRun() {
    if (!current) current = std::make_unique<CgiRun>();
    return *current;
}

void resetCgiRun() { current = std::make_unique<CgiRun>(); }

void endRun(int code) {
    flushResponse();
    throw RunEnded{code};
}
