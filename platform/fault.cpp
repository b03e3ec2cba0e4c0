#include "platform/fault.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/ascii.h"
#include "platform/immortal.h"
#include "platform/kernel_posix.h"
#include "platform/signals.h"

namespace platform {
namespace fault {
namespace {

enum class Event { kOpen, kWrite, kRename };

struct Rule {
    enum Kind { kFailOpen, kShortWrite, kFailRename, kSignal } kind;
    std::string name;  // lower case, "/" separators
    int nth;
    int error;         // open and rename rules; the signal of a signal rule
    int count;         // open rules: 0 = every later open
    size_t keep;       // write rules
    int seen = 0;

    // Whether the rule counts events of this kind.
    bool counts(Event e) const {
        switch (kind) {
        case kFailOpen: return e == Event::kOpen;
        case kShortWrite: return e == Event::kWrite;
        case kFailRename: return e == Event::kRename;
        case kSignal: return true;
        }
        return false;
    }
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

Rule makeRule(Rule::Kind kind, const std::string& name, int nth, int error, int count, size_t keep) {
    return Rule{kind, normalise(name), nth, error, count, keep, 0};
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
                rules.push_back(makeRule(Rule::kFailOpen, f[1], std::atoi(f[2].c_str()), std::atoi(f[3].c_str()),
                                         f.size() > 4 ? std::atoi(f[4].c_str()) : 1, 0));
            } else if (f.size() >= 3 && f[0] == "write") {
                rules.push_back(makeRule(Rule::kShortWrite, f[1], std::atoi(f[2].c_str()), 0, 1,
                                         f.size() > 3 ? static_cast<size_t>(std::atol(f[3].c_str())) : 0));
            } else if (f.size() >= 4 && f[0] == "rename") {
                rules.push_back(
                    makeRule(Rule::kFailRename, f[1], std::atoi(f[2].c_str()), std::atoi(f[3].c_str()), 1, 0));
            } else if (f.size() >= 4 && f[0] == "signal") {
                rules.push_back(makeRule(Rule::kSignal, f[1], std::atoi(f[2].c_str()),
                                         signals::signalNumber(f[3].c_str()), 1, 0));
            } else if (f.size() >= 2 && f[0] == "trace") {
                startTrace(entry.substr(6));
            }
        }
    }

    // Counts the event against every rule of its kind that names path; the
    // result of the rules that fire: an error (open, rename), the bytes to
    // keep (write) and a signal to send.
    struct Outcome {
        int error = 0;
        size_t allowed;
        int signal = 0;
    };
    Outcome count(Event e, const std::string& path, size_t bytes) {
        static const char* const kNames[] = {"open", "write", "rename"};
        loadEnvironment();
        note(kNames[static_cast<int>(e)], path);
        Outcome out;
        out.allowed = bytes;
        for (Rule& rule : rules) {
            if (!rule.counts(e) || !matches(rule, path)) continue;
            int n = ++rule.seen;
            switch (rule.kind) {
            case Rule::kFailOpen:
                if (n >= rule.nth && (rule.count == 0 || n < rule.nth + rule.count)) out.error = rule.error;
                break;
            case Rule::kShortWrite:
                if (n == rule.nth && rule.keep < out.allowed) out.allowed = rule.keep;
                break;
            case Rule::kFailRename:
                if (n == rule.nth) out.error = rule.error;
                break;
            case Rule::kSignal:
                if (n == rule.nth) out.signal = rule.error;
                break;
            }
        }
        return out;
    }
};

Immortal<Registry>& registryHolder() {
    static Immortal<Registry> r;  // usable from any static destructor
    return r;
}

Registry& registry() { return registryHolder().get(); }

void addRule(const Rule& rule) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.loaded = true;
    r.rules.push_back(rule);
}

Registry::Outcome countEvent(Event e, const std::string& path, size_t bytes) {
    Registry& r = registry();
    Registry::Outcome out;
    {
        std::lock_guard<std::mutex> g(r.lock);
        out = r.count(e, path, bytes);
    }
    // Sent outside the lock: a signal that ends the process leaves nothing held.
    if (out.signal) signals::raiseSignal(out.signal);
    return out;
}

}  // namespace

void failOpen(const std::string& name, int nth, int error, int count) {
    addRule(makeRule(Rule::kFailOpen, name, nth, error, count, 0));
}

void shortWrite(const std::string& name, int nth, size_t keep) {
    addRule(makeRule(Rule::kShortWrite, name, nth, 0, 1, keep));
}

void failRename(const std::string& name, int nth, int error) {
    addRule(makeRule(Rule::kFailRename, name, nth, error, 1, 0));
}

void signalAt(const std::string& name, int nth, int signal) {
    addRule(makeRule(Rule::kSignal, name, nth, signal, 1, 0));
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

int onOpen(const std::string& path) { return countEvent(Event::kOpen, path, 0).error; }

size_t onWrite(const std::string& path, size_t bytes) { return countEvent(Event::kWrite, path, bytes).allowed; }

int onRename(const std::string& path) { return countEvent(Event::kRename, path, 0).error; }

}  // namespace fault

void renewFaultsAfterFork() { fault::registryHolder().renew(); }

}  // namespace platform
