#include "helpclient/InstanceConfig.h"

#include <cstring>
#include <string>

#include "platform/file.h"

namespace {

char* copyOf(const std::string& s) {
    char* p = new char[s.size() + 1];
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

constexpr size_t kLineBuffer = 1024;  // one read takes at most 1023 characters

}  // namespace

InstanceConfig::InstanceConfig(const char* fileName) {
    platform::File* file = fileName ? platform::File::open(fileName, "r") : nullptr;
    if (!file) return;
    open_ = true;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = file->read(buf, sizeof buf)) > 0) text.append(buf, n);
    delete file;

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
        head_ = new InstanceEntry{copyOf(line.substr(0, eq)), copyOf(line.substr(eq + 1)), head_};
    }
}

InstanceConfig::~InstanceConfig() {
    while (head_) {
        InstanceEntry* next = head_->next;
        delete[] head_->name;
        delete[] head_->value;
        delete head_;
        head_ = next;
    }
}

const char* InstanceConfig::value(const char* name) const {
    if (!name) return nullptr;
    for (InstanceEntry* e = head_; e; e = e->next)
        if (std::strcmp(e->name, name) == 0) return e->value;
    return nullptr;
}
