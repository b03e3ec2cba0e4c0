// The library's diagnostic log: one file, made exclusively (mode 0600) under
// a new unique name beginning "HTML", opened at most once. Each line is
// "HLP CLNT %s %04d:%04d %s\n" with the local time ("%Y/%m/%d %X"), the
// process id, the calling thread's id and the text, written whole and
// flushed at once. Any thread may write; lines never interleave.
#ifndef KOH_HELPCLIENT_HELPLOG_H
#define KOH_HELPCLIENT_HELPLOG_H

#include <atomic>
#include <memory>
#include <mutex>

#include "string/RString.h"

namespace platform {
class File;
}

class HelpLog {
public:
    HelpLog();
    ~HelpLog();
    HelpLog(const HelpLog&) = delete;
    HelpLog& operator=(const HelpLog&) = delete;

    // Makes the log in the directory unless one is open; a log that cannot
    // be made leaves logging off.
    void open(const char* directory);
    bool isOpen();
    // One line while the log is open. Never throws: a line that cannot be
    // written (no memory, a failed write) is lost.
    void write(const RString& text) noexcept;
    void write(const char* text) noexcept;
    // Closes the log; logging is off until the next open.
    void close();

    // Around a fork of the host: held from just before the fork until the
    // parent goes on, so that no thread is writing a line (inside the C
    // library's time and stream functions, whose locks a child could never
    // take) when the child is made.
    void holdForFork() { lock_.lock(); }
    void releaseAfterFork() { lock_.unlock(); }

    // The nesting depth of the function traces (FunctionTrace.h): the new
    // depth on entering a traced function; leaving it goes back one.
    int enterTrace() { return ++traceDepth_; }
    void leaveTrace() { --traceDepth_; }

private:
    std::mutex lock_;
    std::unique_ptr<platform::File> file_;
    std::atomic<int> traceDepth_{0};
};

#endif
