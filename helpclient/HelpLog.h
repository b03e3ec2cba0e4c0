// The library's diagnostic log: one file, made exclusively (mode 0600) under
// a new unique name beginning "HTML", opened at most once. Each line is
// "HLP CLNT %s %04d:%04d %s\n" with the local time ("%Y/%m/%d %X"), the
// process id, the calling thread's id and the text, written whole and
// flushed at once. Any thread may write; lines never interleave.
#ifndef KOH_HELPCLIENT_HELPLOG_H
#define KOH_HELPCLIENT_HELPLOG_H

#include <mutex>

#include "string/RString.h"

namespace platform {
class File;
}

class HelpLog {
public:
    HelpLog() = default;
    HelpLog(const HelpLog&) = delete;
    HelpLog& operator=(const HelpLog&) = delete;

    // Makes the log in the directory unless one is open; a log that cannot
    // be made leaves logging off.
    void open(const char* directory);
    bool isOpen();
    // One line while the log is open; 1 in any case.
    int write(const RString& text);
    // Closes the log; logging is off until the next open.
    void close();

private:
    std::mutex lock_;
    platform::File* file_ = nullptr;
};

#endif
