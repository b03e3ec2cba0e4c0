#include "helpcgi/Response.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "helpcgi/CgiRun.h"
#include "helpdata/FileStream.h"

namespace {

const size_t kFlushSize = 65536;

std::string pending;
FileStream* target = nullptr;

FileStream& standardOutput() {
    static FileStream* out = [] {
        FileStream* f = new FileStream;
        f->attachStdout();
        return f;
    }();
    return *out;
}

FileStream& stream() { return target ? *target : standardOutput(); }

// The response as a stream (for edit buffers): what is written joins the
// pending text, which goes out in large pieces.
class PendingStream : public FileStream {
public:
    size_t write(const void* buffer, size_t itemSize, size_t count) override {
        respondBytes(static_cast<const char*>(buffer), itemSize * count);
        return count;
    }
    int flush() override { return 0; }
    bool isStdout() override { return true; }
};

}  // namespace

void respondBytes(const char* data, size_t n) {
    pending.append(data, n);
    if (pending.size() >= kFlushSize) flushResponse();
}

void respond(const char* text) {
    if (text) respondBytes(text, std::char_traits<char>::length(text));
}

void respond(const std::string& text) { respondBytes(text.data(), text.size()); }

void respondf(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        respondBytes(small, static_cast<size_t>(n));
        return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    respondBytes(big.data(), static_cast<size_t>(n));
}

bool flushResponse() {
    if (pending.empty()) return true;
    size_t n = stream().write(pending.data(), 1, pending.size());
    cgiRun().bytesSent += n;
    bool whole = n == pending.size();
    pending.clear();
    return whole;
}

FileStream& responseStream() {
    static PendingStream* pendingStream = new PendingStream;
    return *pendingStream;
}

void setResponseStream(FileStream* s) {
    flushResponse();
    target = s;
}

void printContentType(const char* type) {
    CgiRun& run = cgiRun();
    if (run.headerPrinted) return;
    run.headerPrinted = true;
    run.headerFirst = run.bytesSent == 0 && pending.empty();
    respond(run.statusLine);
    respond("Content-type: ");
    respond(type ? type : "text/html");
    respond("\n\n");
}

namespace {

const char* reasonOf(ResponseStatus status) {
    switch (status) {
    case ResponseStatus::kBadRequest: return "Bad Request";
    case ResponseStatus::kNotFound: return "Not Found";
    case ResponseStatus::kHelpDataFailure: return "Internal Server Error";
    case ResponseStatus::kNone: break;
    }
    return nullptr;
}

}  // namespace

void setResponseStatus(ResponseStatus status) {
    const char* reason = reasonOf(status);
    if (!reason) return;
    std::string line = "Status: " + std::to_string(static_cast<int>(status)) + " " + reason + "\n";
    CgiRun& run = cgiRun();
    if (!run.headerPrinted) {
        run.statusLine = line;
    } else if (run.headerFirst && run.bytesSent == 0 && run.statusLine.empty()) {
        run.statusLine = line;
        pending.insert(0, line);
    }
}
