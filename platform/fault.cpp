#include "platform/fault.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/ascii.h"
#include "platform/immortal.h"

namespace platform {
namespace fault {
namespace {

struct Rule {
    bool isWrite;
    std::string name;  // lower case, "/" separators
    int nth;
    int error;         // open rules
    int count;         // open rules: 0 = every later open
    size_t keep;       // write rules
    int seen = 0;
};

std::string normalise(const std::string& s) {
    std::string out(s);
    for (char& c : out) {
        if (c == '\\') c = '/';
        else c = asciiLower(c);
    }
    return out;
}

bool matches(const Rule& r, const std::string& path) {
    std::string p = normalise(path);
    if (p.size() < r.name.size() || p.compare(p.size() - r.name.size(), r.name.size(), r.name) != 0) return false;
    // The name must start at a component boundary.
    size_t at = p.size() - r.name.size();
    return at == 0 || p[at - 1] == '/' || r.name[0] == '/';
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (true) {
        size_t j = s.find(sep, i);
        parts.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) break;
        i = j + 1;
    }
    return parts;
}

struct Registry {
    std::mutex lock;
    std::vector<Rule> rules;
    bool loaded = false;
    std::FILE* trace = nullptr;

    void startTrace(const std::string& path) {
        if (trace) std::fclose(trace);
        trace = path.empty() ? nullptr : std::fopen(path.c_str(), "ae");  // "e": close-on-exec
    }
    void note(const char* what, const std::string& path) {
        if (!trace) return;
        std::fprintf(trace, "%s %s\n", what, path.c_str());
        std::fflush(trace);
    }

    void loadEnvironment() {
        if (loaded) return;
        loaded = true;
        const char* env = std::getenv("KOH_FAULTS");
        if (!env) return;
        for (const std::string& entry : split(env, ';')) {
            std::vector<std::string> f = split(entry, ':');
            if (f.size() >= 4 && f[0] == "open") {
                rules.push_back({false, normalise(f[1]), std::atoi(f[2].c_str()), std::atoi(f[3].c_str()),
                                 f.size() > 4 ? std::atoi(f[4].c_str()) : 1, 0});
            } else if (f.size() >= 3 && f[0] == "write") {
                rules.push_back({true, normalise(f[1]), std::atoi(f[2].c_str()), 0, 1,
                                 f.size() > 3 ? static_cast<size_t>(std::atol(f[3].c_str())) : 0});
            } else if (f.size() >= 2 && f[0] == "trace") {
                startTrace(entry.substr(6));
            }
        }
    }
};

Registry& registry() {
    static Immortal<Registry> r;  // usable from any static destructor
    return r.get();
}

}  // namespace

void failOpen(const std::string& name, int nth, int error, int count) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.loaded = true;
    r.rules.push_back({false, normalise(name), nth, error, count, 0});
}

void shortWrite(const std::string& name, int nth, size_t keep) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.loaded = true;
    r.rules.push_back({true, normalise(name), nth, 0, 1, keep});
}

void traceTo(const std::string& path) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.loaded = true;
    r.startTrace(path);
}

void clear() {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.rules.clear();
    r.startTrace("");
    r.loaded = true;
}

int onOpen(const std::string& path) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.loadEnvironment();
    r.note("open", path);
    int error = 0;
    for (Rule& rule : r.rules) {
        if (rule.isWrite || !matches(rule, path)) continue;
        int n = ++rule.seen;
        if (n >= rule.nth && (rule.count == 0 || n < rule.nth + rule.count)) error = rule.error;
    }
    return error;
}

size_t onWrite(const std::string& path, size_t bytes) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.loadEnvironment();
    r.note("write", path);
    size_t allowed = bytes;
    for (Rule& rule : r.rules) {
        if (!rule.isWrite || !matches(rule, path)) continue;
        if (++rule.seen == rule.nth && rule.keep < allowed) allowed = rule.keep;
    }
    return allowed;
}

}  // namespace fault
}  // namespace platform
