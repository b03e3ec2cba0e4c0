#include "helpclient/InstanceConfig.h"

#include <cstring>
#include <memory>

#include "platform/file.h"

namespace {

constexpr size_t kLineBuffer = 1024;  // one read takes at most 1023 characters

}  // namespace

InstanceConfig::InstanceConfig(const char* fileName) {
    std::unique_ptr<platform::File> file = fileName ? platform::File::open(fileName, "r") : nullptr;
    if (!file) return;
    open_ = true;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = file->read(buf, sizeof buf)) > 0) text.append(buf, n);
    file.reset();

    size_t pos = 0;
    for (;;) {
        size_t lf = text.find('\n', pos);
        size_t available = (lf == std::string::npos ? text.size() : lf) - pos;
        std::string line;
        if (available >= kLineBuffer - 1) {
            // The buffer fills before the line end: this piece is a line.
            line = text.substr(pos, kLineBuffer - 1);
            pos += kLineBuffer - 1;
        } else if (lf == std::string::npos) {
            break;  // the end of the file came before a line end
        } else {
            line = text.substr(pos, available);
            pos = lf + 1;
        }
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        entries_.push_back(InstanceEntry{line.substr(0, eq), line.substr(eq + 1)});
    }
}

const char* InstanceConfig::value(const char* name) const {
    if (!name) return nullptr;
    for (auto e = entries_.rbegin(); e != entries_.rend(); ++e)
        if (std::strcmp(e->name.c_str(), name) == 0) return e->value.c_str();
    return nullptr;
}
