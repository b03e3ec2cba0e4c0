// The response: everything kohwebx writes goes to standard output (binary)
// through here. Texts are collected and written in pieces of 64 KB (a piece
// of 64 KB or more is written as it comes, after what was collected); an
// edit buffer is written to responseStream(), which collects its writes too.
//
// Response shape: an error page's "Status: <code> <reason>\n", then
// "Content-type: <type>\n", "Content-Length: <bytes>\n" where the length is
// known before the body (a file or page of Extract, a file of View), "\n"
// (the header at most once per run), then the page or file bytes. Lines end
// in a single line feed.
//
// A response whose bytes did not all reach the stream, or that a handler
// could not finish (a read failed after the header went out), is
// incomplete: the run then ends with kExitIncompleteResponse, whatever its
// handler answered.
#ifndef KOH_HELPCGI_RESPONSE_H
#define KOH_HELPCGI_RESPONSE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "helpdata/files/FileStream.h"

// The HTTP statuses of error pages (kNone: no "Status:" line, 200).
enum class ResponseStatus : int { kNone = 0, kBadRequest = 400, kNotFound = 404, kHelpDataFailure = 500 };

// The response of one run (CgiRun::response): the pending text, where it
// goes, and what has been written of the header.
class Response {
public:
    Response();
    Response(const Response&) = delete;
    Response& operator=(const Response&) = delete;

    void respondBytes(const char* data, size_t n);
    // Writes what is pending and the pieces (data, bytes) after it, straight
    // from where they lie (one write of the system where it takes them all).
    void respondPieces(const std::pair<const char*, size_t>* pieces, size_t count);
    bool flush();
    // Writes what is pending and flushes the stream: true when the whole
    // response reached it.
    bool finish();
    // The response cannot be finished: the client must not take it for whole.
    void markIncomplete() { incomplete_ = true; }
    // Whether every byte reached the stream and nothing was left out.
    bool complete() const { return !incomplete_; }
    // The run answered with a page of its own (an error page) or cut its
    // response short for good: its handler's answer is that.
    void markAnswered() { answered_ = true; }
    bool answered() const { return answered_; }
    // Drops what is pending, the header and a status included, so that
    // the response can begin again; false (nothing dropped) once a byte
    // reached the stream.
    bool discardUnsent();
    FileStream& stream() { return pendingStream_; }
    void setTarget(FileStream* target);
    // length: the bytes of the body, -1 when not known before it.
    void printContentType(const char* type, int64_t length = -1);
    void setStatus(ResponseStatus status);

private:
    // Counts what reached the stream; a short write makes the response
    // incomplete.
    void sent(size_t written, size_t expected);

    // The response as a stream: what is written joins the pending text.
    class PendingStream : public FileStream {
    public:
        explicit PendingStream(Response& response) : response_(response) {}
        size_t write(const void* buffer, size_t itemSize, size_t count) override;
        bool flush() override { return true; }
        bool isStdout() override { return true; }

    private:
        Response& response_;
    };

    FileStream& target() { return target_ ? *target_ : standardOutput_; }

    std::string pending_;
    FileStream* target_ = nullptr;  // not owned; NULL: standard output
    FileStream standardOutput_;
    PendingStream pendingStream_{*this};
    bool headerPrinted_ = false;
    bool answered_ = false;
    // Whether the header was the first thing written, how many bytes reached
    // the stream, and a "Status:" line to put before the header.
    bool headerFirst_ = false;
    size_t bytesSent_ = 0;
    std::string statusLine_;
    bool incomplete_ = false;
};

// The run's response (cgiRun().response; defined with the run).
Response& response();
void respond(const char* text);
void respond(const std::string& text);
void respondBytes(const char* data, size_t n);
// printf-style text.
void respondf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sends what is pending; true when everything reached the stream.
bool flushResponse();
// The response as a stream (edit buffers write to it): its writes join the
// pending text.
FileStream& responseStream();
// Sends the response somewhere else (the fuzz target discards it); NULL
// restores standard output. The stream is not owned.
void setResponseStream(FileStream* stream);

// Prints "Content-type: <type>\n" (text/html for NULL), with length (not
// -1) "Content-Length: <length>\n", and "\n", unless a header was printed
// already in this run; a status set before goes first.
void printContentType(const char* type, int64_t length = -1);
// Response::respondPieces of the run's response.
void respondPieces(const std::pair<const char*, size_t>* pieces, size_t count);
// A CGI "Status:" line for the response: printed before the header, or put
// in front of a header that is still the only thing written and has not
// reached the stream; later than that it is dropped. kNone sets nothing.
void setResponseStatus(ResponseStatus status);

#endif
