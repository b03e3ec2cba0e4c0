/*
 * Collects the output of a run and passes it on in large writes, while keeping count of what
 * arrived. The free functions forward to the run's Response, and writes to its stream join the
 * same pending text, so the order of calls is the order of the output. The header and a status can
 * still be changed or dropped while nothing has reached the target. A short write is remembered
 * until the end, where finish() reports it.
 */
#include "helpcgi/Response.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/file.h"

namespace {

const size_t kFlushSize = 65536;

// Null for kNone, which setStatus takes as nothing to print.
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

Response::Response() { standardOutput_.attachStdout(); }

size_t Response::PendingStream::write(const void* buffer, size_t itemSize, size_t count) {
    response_.respondBytes(static_cast<const char*>(buffer), itemSize * count);
    // Reports every item as taken, since the bytes are only collected here; a short write to the
    // target shows in complete() instead.
    return count;
}

void Response::respondBytes(const char* data, size_t n) {
    if (n < kFlushSize) {
        pending_.append(data, n);
        // Both sizes are below 64 KB before the append, so the pending text stays under 128 KB.
        if (pending_.size() >= kFlushSize) flush();
        return;
    }
    // A piece of that size goes out as it is, after what is pending.
    flush();
    sent(target().write(data, 1, n), n);
}

void Response::respondPieces(const std::pair<const char*, size_t>* pieces, size_t count) {
    if (target_) {
        // Another stream (tests, the fuzz target) takes them one by one.
        for (size_t i = 0; i < count; ++i) respondBytes(pieces[i].first, pieces[i].second);
        return;
    }
    std::vector<platform::File::Piece> all;
    all.reserve(count + 1);
    // This piece points into pending_, which therefore must stay unchanged until writePieces has
    // returned.
    if (!pending_.empty()) all.push_back({pending_.data(), pending_.size()});
    size_t total = pending_.size();
    for (size_t i = 0; i < count; ++i) {
        if (pieces[i].second == 0) continue;
        all.push_back({pieces[i].first, pieces[i].second});
        total += pieces[i].second;
    }
    if (total == 0) return;
    sent(platform::File::standardOutput().writePieces(all.data(), all.size()), total);
    pending_.clear();
}

void Response::sent(size_t written, size_t expected) {
    bytesSent_ += written;
    // Nothing in this class sets the flag back, so later successful writes cannot hide a gap.
    if (written < expected) incomplete_ = true;
}

bool Response::flush() {
    if (pending_.empty()) return true;
    size_t n = target().write(pending_.data(), 1, pending_.size());
    sent(n, pending_.size());
    bool whole = n == pending_.size();
    // Cleared after a short write too: the rest is not sent again, and the response stays marked
    // incomplete.
    pending_.clear();
    return whole;
}

bool Response::discardUnsent() {
    if (bytesSent_ > 0) return false;
    pending_.clear();
    statusLine_.clear();
    // With the header flags down, printContentType prints again for the new response.
    headerPrinted_ = headerFirst_ = false;
    return true;
}

bool Response::finish() {
    if (!flush() || !target().flush()) incomplete_ = true;
    return !incomplete_;
}

void Response::setTarget(FileStream* target) {
    // What was collected so far belongs to the old target, so it goes there before the switch.
    flush();
    target_ = target;
}

void Response::printContentType(const char* type, int64_t length) {
    if (headerPrinted_) return;
    headerPrinted_ = true;
    // Must be worked out before the header is appended, because pending_ is no longer empty
    // afterwards.
    headerFirst_ = bytesSent_ == 0 && pending_.empty();
    std::string header = statusLine_ + "Content-type: " + (type ? type : "text/html") + "\n";
    if (length >= 0) header += "Content-Length: " + std::to_string(length) + "\n";
    header += "\n";
    respondBytes(header.data(), header.size());
}

void Response::setStatus(ResponseStatus status) {
    const char* reason = reasonOf(status);
    if (!reason) return;
    std::string line = "Status: " + std::to_string(static_cast<int>(status)) + " " + reason + "\n";
    // Before the header, a later status replaces an earlier one. After it, the line can only go in
    // front while the header leads the pending text and no status was printed, so there is at most
    // one "Status:" line, such as "Status: 404 Not Found".
    if (!headerPrinted_) {
        statusLine_ = line;
    } else if (headerFirst_ && bytesSent_ == 0 && statusLine_.empty()) {
        statusLine_ = line;
        pending_.insert(0, line);
    }
}

void respondBytes(const char* data, size_t n) { response().respondBytes(data, n); }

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
    // vsnprintf returns the length without the NUL: 511 characters still fit the 512 bytes, 512
    // take the second pass.
    if (static_cast<size_t>(n) < sizeof small) {
        respondBytes(small, static_cast<size_t>(n));
        return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    // The first pass used up the argument list, so it has to be started again.
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    respondBytes(big.data(), static_cast<size_t>(n));
}

bool flushResponse() { return response().flush(); }

FileStream& responseStream() { return response().stream(); }

void setResponseStream(FileStream* s) { response().setTarget(s); }

void printContentType(const char* type, int64_t length) { response().printContentType(type, length); }

void respondPieces(const std::pair<const char*, size_t>* pieces, size_t count) {
    response().respondPieces(pieces, count);
}

void setResponseStatus(ResponseStatus status) { response().setStatus(status); }
