#include "helpclient/InstanceConfig.h"

#include <cstring>
#include <memory>

#include "helpclient/LineReader.h"
#include "platform/file.h"

namespace {

constexpr size_t kLineBuffer = 1024;  // one read takes at most 1023 characters

}  // namespace

InstanceConfig::InstanceConfig(const char* fileName) {
    std::unique_ptr<platform::File> file;
    if (fileName) file = platform::File::open(fileName, "r");
    if (!file) return;
    LineRead read = readLines(*file, kLineBuffer, [this](const std::string& line, bool complete) {
        // The read that meets the end of the file before a line end fails:
        // that last line is not taken, and reading stops.
        if (!complete) return false;
        if (line.empty() || line[0] == '#') return true;
        size_t eq = line.find('=');
        if (eq != std::string::npos) entries_.push_back(InstanceEntry{line.substr(0, eq), line.substr(eq + 1)});
        return true;
    });
    if (read == LineRead::kTooLarge) {
        // Refused whole: as a file that could not be opened.
        entries_.clear();
        tooLarge_ = true;
        return;
    }
    open_ = true;
}

const char* InstanceConfig::value(const char* name) const {
    if (!name) return nullptr;
    for (auto e = entries_.rbegin(); e != entries_.rend(); ++e)
        if (std::strcmp(e->name.c_str(), name) == 0) return e->value.c_str();
    return nullptr;
}
