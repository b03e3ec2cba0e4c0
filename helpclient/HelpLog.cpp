#include "helpclient/HelpLog.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/file.h"
#include "platform/thread.h"

namespace {

constexpr const char kLineFormat[] = "HLP CLNT %s %04d:%04d %s\n";

}  // namespace

HelpLog::HelpLog() = default;
HelpLog::~HelpLog() = default;

void HelpLog::open(const char* directory) {
    std::lock_guard<std::mutex> held(lock_);
    if (file_) return;
    std::string name = platform::makeTempFile(directory, "HTML");
    if (!name.empty()) file_ = platform::File::open(name.c_str(), "w");
}

bool HelpLog::isOpen() {
    std::lock_guard<std::mutex> held(lock_);
    return file_ != nullptr;
}

int HelpLog::write(const RString& text) {
    std::lock_guard<std::mutex> held(lock_);
    if (!file_) return 1;
    char when[128];
    std::time_t now = std::time(nullptr);
    std::strftime(when, sizeof when, "%Y/%m/%d %X", std::localtime(&now));  // under the lock
    int pid = static_cast<int>(platform::currentProcessId());
    int tid = static_cast<int>(platform::currentThreadId());
    int needed = std::snprintf(nullptr, 0, kLineFormat, when, pid, tid, text.text());
    if (needed < 0) return 1;
    std::string line(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(&line[0], line.size(), kLineFormat, when, pid, tid, text.text());
    line.resize(static_cast<size_t>(needed));
    file_->write(line.data(), line.size());
    file_->flush();
    return 1;
}

void HelpLog::close() {
    std::lock_guard<std::mutex> held(lock_);
    if (!file_) return;
    file_->close();
    file_.reset();
}
