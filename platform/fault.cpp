/*
 * Counts the file layer's events against a list of rules and answers which must fail, which write
 * is cut short and when a signal is sent. Each on... function passes its event to countEvent,
 * which runs Registry::count under the lock, sends a due signal after releasing it and hands the
 * result back. Rules come from the setters or from KOH_FAULTS, parsed at the first event unless a
 * setter, traceTo or clear ran earlier. The process shares one registry, and each rule keeps its
 * own count there.
 */
#include "platform/fault.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ascii.h"
#include "platform/immortal.h"
#include "platform/kernel_posix.h"
#include "platform/signals.h"

namespace platform {
namespace fault {
namespace {

// Every kind of event, the calls in the order of Call after the first three.
enum class Event {
    kOpen,
    kWrite,
    kRename,
    kRead,
    kSync,
    kDirectorySync,
    kLink,
    kUnlink,
    kMakeDirectory,
    kStat,
    kClose,
    kLock,
    kSeek,
    kFlush
};
// Indexed by Event, so the order must be that of the enumerators; eventNamed also turns an index
// here back into an Event.
const char* const kEventNames[] = {"open",   "write", "rename", "read",  "fsync", "dirsync", "link",
                                   "unlink", "mkdir", "stat",   "close", "lock",  "seek",    "flush"};
constexpr int kEventCount = sizeof kEventNames / sizeof kEventNames[0];

// The first Call lands on kRead: kLink is 3 in Call, and 3 + 3 gives 6, which is Event::kLink.
Event eventOf(Call call) { return static_cast<Event>(static_cast<int>(Event::kRead) + static_cast<int>(call)); }

// The event of a word of KOH_FAULTS; false for none.
bool eventNamed(const std::string& word, Event& out) {
    for (int i = 0; i < kEventCount; ++i) {
        if (word == kEventNames[i]) {
            out = static_cast<Event>(i);
            return true;
        }
    }
    return false;
}

struct Rule {
    enum Kind { kFail, kShortWrite, kSignal } kind;
    Event event;       // kFail: the events that fail
    std::string name;  // lower case, "/" separators
    int nth;
    int error;    // kFail: the runtime error; kSignal: the signal
    int count;    // kFail: how many fail from the nth on, 0 = every later one
    size_t keep;  // kShortWrite
    // Counted per rule from the moment it is added, so two rules on one file do not disturb each
    // other and earlier events do not count.
    int seen = 0;

    // Whether the rule counts events of this kind.
    bool counts(Event e) const {
        switch (kind) {
        case kFail: return e == event;
        case kShortWrite: return e == Event::kWrite;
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
    std::string name = r.name;
    // A final "*" stands for the rest of the last component (the random
    // part of a name made anew in each run).
    if (!name.empty() && name.back() == '*') {
        // The path is cut right after the stem, so that the suffix test below can finish the work:
        // for "main.toc.kohbak*", "/d/main.toc.kohbak1x" becomes "/d/main.toc.kohbak" and matches.
        // A lone "*" leaves an empty stem and matches every path.
        name.pop_back();
        size_t nameSlash = name.find_last_of('/');
        std::string stem = nameSlash == std::string::npos ? name : name.substr(nameSlash + 1);
        size_t slash = p.find_last_of('/');
        size_t last = slash == std::string::npos ? 0 : slash + 1;
        if (p.compare(last, stem.size(), stem) != 0) return false;
        p.resize(last + stem.size());
    }
    if (p.size() < name.size() || p.compare(p.size() - name.size(), name.size(), name) != 0) return false;
    // The name must start at a component boundary.
    size_t at = p.size() - name.size();
    // Without this "toc" would match "/d/main.toc": there the character before the match is a dot,
    // not a separator.
    return at == 0 || p[at - 1] == '/' || name[0] == '/';
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (true) {
        size_t j = s.find(sep, i);
        // Empty fields are kept, so later ones hold their index, and an empty string gives one
        // empty part.
        parts.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) break;
        i = j + 1;
    }
    return parts;
}

Rule makeRule(Rule::Kind kind, Event event, const std::string& name, int nth, int error, int count, size_t keep) {
    // The name is normalised once here; matches relies on that and normalises only the path.
    return Rule{kind, event, normalise(name), nth, error, count, keep, 0};
}

struct Registry {
    std::mutex lock;
    std::vector<Rule> rules;
    bool loaded = false;
    bool pauseEach = false;  // stop at every event
    struct Closer {
        // The owner's own close.
        void operator()(std::FILE* f) const { std::fclose(f); }  // NOLINT(cppcoreguidelines-owning-memory)
    };
    std::unique_ptr<std::FILE, Closer> trace;

    void startTrace(const std::string& path) {
        // Append mode lets several processes write one trace. A file that cannot be opened leaves
        // trace null, and note then does nothing.
        trace.reset(path.empty() ? nullptr : std::fopen(path.c_str(), "ae"));  // "e": close-on-exec
    }
    void note(const char* what, const std::string& path) {
        if (!trace) return;
        std::fprintf(trace.get(), "%s %s\n", what, path.c_str());
        // Flushed line by line, so that the event is in the file before a signal stops or ends the
        // process.
        std::fflush(trace.get());
    }

    void loadEnvironment() {
        if (loaded) return;
        loaded = true;
        const char* env = std::getenv("KOH_FAULTS");
        if (!env) return;
        for (const std::string& entry : split(env, ';')) {
            std::vector<std::string> f = split(entry, ':');
            auto number = [&](size_t i, int otherwise) { return f.size() > i ? std::atoi(f[i].c_str()) : otherwise; };
            Event event;
            if (entry == "pause") {
                pauseEach = true;
            } else if (f.size() >= 2 && f[0] == "trace") {
                // Taken from the whole entry and not from f[1], so that a colon in the file name
                // survives the split.
                startTrace(entry.substr(entry.find(':') + 1));
            } else if (f.size() >= 3 && f[0] == "write") {
                // Handled before eventNamed, which knows "write" too; otherwise the entry would
                // become a failing call instead of a short write.
                rules.push_back(makeRule(Rule::kShortWrite, Event::kWrite, f[1], number(2, 0), 0, 1,
                                         f.size() > 3 ? static_cast<size_t>(std::atol(f[3].c_str())) : 0));
            } else if (f.size() >= 4 && f[0] == "signal") {
                // The event is only a filler, since a signal rule counts every kind, and the
                // signal's number travels in the error field.
                rules.push_back(makeRule(Rule::kSignal, Event::kOpen, f[1], number(2, 0),
                                         signals::signalNumber(f[3].c_str()), 1, 0));
            } else if (f.size() >= 3 && eventNamed(f[0], event)) {
                // open and rename name their error; the calls fail with an I/O error unless told.
                if ((event == Event::kOpen || event == Event::kRename) && f.size() < 4) continue;
                // "read:main.toc:2" gives error 60 and count 1, so just the second read fails. A
                // rename fails once, whatever a fifth field says.
                rules.push_back(makeRule(Rule::kFail, event, f[1], number(2, 0), number(3, kErrSystem),
                                         event == Event::kRename ? 1 : number(4, 1), 0));
            }
        }
    }

    // Counts the event against every rule that counts its kind and names
    // path; the result of the rules that fire: an error, the bytes to keep
    // (write) and a signal to send.
    struct Outcome {
        int error = 0;
        size_t allowed;
        int signal = 0;
    };
    Outcome count(Event e, const std::string& path, size_t bytes, const char* traced) {
        loadEnvironment();
        note(traced ? traced : kEventNames[static_cast<int>(e)], path);
        Outcome out;
        out.allowed = bytes;
        for (Rule& rule : rules) {
            if (!rule.counts(e) || !matches(rule, path)) continue;
            // Counted even when another rule has already fired for this event, so the numbering of
            // a rule does not depend on its neighbours.
            int n = ++rule.seen;
            switch (rule.kind) {
            case Rule::kFail:
                // With nth 2 and count 3, events 2, 3 and 4 fail; with count 0, every one from 2
                // on. When several rules fire, the last one's error stands.
                if (n >= rule.nth && (rule.count == 0 || n < rule.nth + rule.count)) out.error = rule.error;
                break;
            case Rule::kShortWrite:
                // Only ever lowers the limit, so the smallest keep wins and a keep larger than the
                // write changes nothing.
                if (n == rule.nth && rule.keep < out.allowed) out.allowed = rule.keep;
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
    // Keeps a later event from reading KOH_FAULTS, so that rules made in code are not mixed with
    // those of the environment.
    r.loaded = true;
    r.rules.push_back(rule);
}

Registry::Outcome countEvent(Event e, const std::string& path, size_t bytes, const char* traced = nullptr) {
    Registry& r = registry();
    Registry::Outcome out;
    {
        std::lock_guard<std::mutex> g(r.lock);
        out = r.count(e, path, bytes, traced);
        // A signal chosen by a rule takes precedence over the pause. After SIGCONT the function
        // returns and the caller's operation goes on.
        if (r.pauseEach && !out.signal) out.signal = SIGSTOP;
    }
    // Sent outside the lock: a signal that ends the process leaves nothing held.
    if (out.signal) signals::raiseSignal(out.signal);
    return out;
}

}  // namespace

void failOpen(const std::string& name, int nth, int error, int count) {
    addRule(makeRule(Rule::kFail, Event::kOpen, name, nth, error, count, 0));
}

void shortWrite(const std::string& name, int nth, size_t keep) {
    addRule(makeRule(Rule::kShortWrite, Event::kWrite, name, nth, 0, 1, keep));
}

void failRename(const std::string& name, int nth, int error) {
    addRule(makeRule(Rule::kFail, Event::kRename, name, nth, error, 1, 0));
}

void failCall(Call call, const std::string& name, int nth, int error, int count) {
    addRule(makeRule(Rule::kFail, eventOf(call), name, nth, error, count, 0));
}

void signalAt(const std::string& name, int nth, int signal) {
    addRule(makeRule(Rule::kSignal, Event::kOpen, name, nth, signal, 1, 0));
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
    r.pauseEach = false;
    r.startTrace("");
    // Clearing before the first event also means that KOH_FAULTS is not read afterwards.
    r.loaded = true;
}

int onOpen(const std::string& path) { return countEvent(Event::kOpen, path, 0).error; }

int onCreate(const std::string& path) { return countEvent(Event::kOpen, path, 0, "create").error; }

size_t onWrite(const std::string& path, size_t bytes) { return countEvent(Event::kWrite, path, bytes).allowed; }

int onRename(const std::string& path) { return countEvent(Event::kRename, path, 0).error; }

int onCall(Call call, const std::string& path) { return countEvent(eventOf(call), path, 0).error; }

int errnoOf(int runtimeError) {
    switch (runtimeError) {
    case kErrLocked: return EACCES;
    case kErrNoFile: return ENOENT;
    case kErrTooManyFiles: return EMFILE;
    case kSeamDiskFull: return ENOSPC;
    case kSeamReadOnly: return EROFS;
    // Covers kErrSystem, the default of failCall, and any number without a case of its own.
    default: return EIO;
    }
}

}  // namespace fault

// A mutex held by another thread at the fork stays locked in the child, so this goes to the holder
// and does not take the registry's lock.
void renewFaultsAfterFork() { fault::registryHolder().renew(); }

}  // namespace platform
