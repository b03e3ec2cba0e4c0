/*
 * Keeps the state of one CGI run in a single object for the process, made on first use and shared
 * by the accessors here. CgiFiles remembers the first file failure it is told of, and variable
 * lookups can be redirected away from the environment.
 */
#include "helpcgi/CgiRun.h"

#include <cstring>

#include "helpcgi/Response.h"
#include "platform/environment.h"
#include "platform/file.h"

platform::Opened CgiFiles::open(const char* name, const char* mode) { return platform::File::open(name, mode); }

void CgiFiles::archiveUnreadable(const char* path, const std::string& systemText) { keep(path, systemText); }

void CgiFiles::readFailed(const char* path, const platform::SystemError& error) { keep(path, error.text()); }

void CgiFiles::keep(const char* path, const std::string& text) {
    // The first failure is kept, since later ones may just follow from it.
    if (failed_) return;
    failed_ = true;
    failedPath_ = path ? path : "";
    failureText_ = text;
}

CgiRun::CgiRun() = default;

CgiRun::~CgiRun() {
    if (catalog) platform::catalogClose(catalog);
}

namespace {
// The run of this process.
std::unique_ptr<CgiRun> current;
}  // namespace

void setCgiVariableLookup(VariableLookup lookup) { cgiRun().variableLookup = lookup; }

const char* cgiVariable(const CgiRun& run, const char* name) {
    if (!name) return nullptr;
    // A stored query overrides both the lookup function and the environment.
    if (run.requestQuery && std::strcmp(name, "QUERY_STRING") == 0) return run.requestQuery->c_str();
    return run.variableLookup ? run.variableLookup(name) : platform::getEnvironment(name);
}

CgiRun& cgiRun() {
    if (!current) current = std::make_unique<CgiRun>();
    return *current;
}

// The old run is destroyed, so references obtained earlier from cgiRun() or response() are no
// longer valid, and its variable lookup is gone too.
void resetCgiRun() { current = std::make_unique<CgiRun>(); }

Response& response() { return cgiRun().response; }
