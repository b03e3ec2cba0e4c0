/*
 * Keeps the client log: open creates a temporary file, write adds stamped lines to it and close
 * lets it go. These and isOpen take lock_, so lines of several threads do not mix and no file is
 * closed during a write. Without an open file, write does nothing; after close, open makes a new
 * file.
 */
#include "helpclient/HelpLog.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/file.h"
#include "platform/thread.h"

namespace {

// The two numbers are the process and thread ids, padded to four digits but never cut.
constexpr const char kLineFormat[] = "HLP CLNT %s %04d:%04d %s\n";

}  // namespace

HelpLog::HelpLog() = default;
HelpLog::~HelpLog() = default;

void HelpLog::open(const char* directory) {
    std::lock_guard<std::mutex> held(lock_);
    // A second open keeps the file in use.
    if (file_) return;
    std::string name = platform::makeTempFile(directory, "HTML");
    if (!name.empty()) file_ = platform::File::open(name.c_str(), "w");
}

bool HelpLog::isOpen() {
    std::lock_guard<std::mutex> held(lock_);
    return file_ != nullptr;
}

void HelpLog::write(const RString& text) noexcept { write(text.text()); }

void HelpLog::write(const char* text) noexcept {
    try {
        std::lock_guard<std::mutex> held(lock_);
        if (!file_) return;
        char when[128];
        std::time_t now = std::time(nullptr);
        // The host's own localtime calls share localtime's buffer.
        std::tm local{};
        if (localtime_r(&now, &local) == nullptr) return;
        std::strftime(when, sizeof when, "%Y/%m/%d %X", &local);
        int pid = static_cast<int>(platform::currentProcessId());
        int tid = static_cast<int>(platform::currentThreadId());
        const char* body = text ? text : "";
        // Short lines are made without allocating, so that they are still
        // written when memory runs out.
        char small[1024];
        // snprintf returns the full length without the NUL: 1023 characters still fit in small,
        // 1024 take the branch that allocates.
        int needed = std::snprintf(small, sizeof small, kLineFormat, when, pid, tid, body);
        if (needed < 0) return;
        if (static_cast<size_t>(needed) < sizeof small) {
            file_->write(small, static_cast<size_t>(needed));
        } else {
            // The extra byte takes snprintf's NUL, which is not written to the file.
            std::string line(static_cast<size_t>(needed) + 1, '\0');
            std::snprintf(&line[0], line.size(), kLineFormat, when, pid, tid, body);
            file_->write(line.data(), static_cast<size_t>(needed));
        }
        file_->flush();
    } catch (...) {
        // A line that cannot be written is lost; the caller goes on.
    }
}

void HelpLog::close() {
    std::lock_guard<std::mutex> held(lock_);
    if (!file_) return;
    file_->close();
    file_.reset();
}
