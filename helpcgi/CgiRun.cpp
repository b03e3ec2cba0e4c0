#include "helpcgi/CgiRun.h"

#include "helpcgi/HelpRequest.h"
#include "helpcgi/Response.h"

CgiRun::CgiRun() = default;

CgiRun::~CgiRun() {
    if (catalog) platform::catalogClose(catalog);
}

namespace {
std::unique_ptr<CgiRun> current;
}

CgiRun& cgiRun() {
    if (!current) current.reset(new CgiRun);
    return *current;
}

void resetCgiRun() { current.reset(new CgiRun); }

void endRun(int code) {
    flushResponse();
    throw RunEnded{code};
}
