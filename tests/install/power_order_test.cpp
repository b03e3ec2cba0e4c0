// The order of a writing command's calls, read from the fault seam's trace,
// against the rules that let it survive a power loss at any moment:
// - a record is durable before the change it describes: at every create,
//   rename, link, unlink and mkdir below a journal's directory, that
//   journal has no write since its last fsync, and its own name is synced
//   into its directory;
// - new data is durable before its rename: a file written since its last
//   fsync is not renamed;
// - every directory in which a name changed is synced after that change
//   and before "done" (the journal's last write) is written;
// - "done" is durable before the journal goes: an fsync of the journal
//   between its last write and its removal.
// Each command is traced once; then each rule is shown to be checked: the
// same trace without the events that keep it at one place reports it.
#include <fstream>
#include <functional>
#include <set>

#include "tests/install/InstallTest.h"

namespace {

using namespace installtest;

struct Event {
    std::string kind;
    std::string path;
};

// The trace's names with "/" separators, absolute (a relative name is
// taken in base, the run's from directory) and without "." or "..".
std::vector<Event> readTrace(const std::string& file, const std::string& base) {
    std::vector<Event> events;
    std::ifstream in(file);
    for (std::string kind, path; in >> kind && std::getline(in >> std::ws, path);)
        events.push_back({kind, tracedPath(path, base)});
    return events;
}

std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

bool isJournal(const std::string& path) {
    const std::string name = "/kohelp.jnl";
    return path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0;
}

bool below(const std::string& dir, const std::string& path) {
    return path.size() > dir.size() + 1 && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

// The rules, named as the faults the checker reports.
const char kRecordFirst[] = "record not durable before";
const char kDataFirst[] = "data not durable before its rename";
const char kDirectoryFirst[] = "directory not synced before done";
const char kDoneFirst[] = "done not durable before the journal goes";

// The faults of a trace, one line each (empty: every rule kept).
std::vector<std::string> orderFaults(const std::vector<Event>& trace) {
    struct Journal {
        std::string path, dir;
        bool unsynced = false, nameSynced = false, removed = false;
        size_t done = 0;                        // index of its last write before its removal
        std::map<std::string, size_t> changed;  // directory -> last change
    };
    std::vector<Journal> journals;
    std::vector<std::string> faults;
    auto fault = [&](const std::string& what, size_t i) {
        faults.push_back(what + ": " + trace[i].kind + " " + trace[i].path + " (line " + std::to_string(i + 1) + ")");
    };
    // The done of each journal: its last write before it goes.
    std::map<std::string, size_t> lastWrite;
    std::map<std::string, size_t> doneAt;
    for (size_t i = 0; i < trace.size(); ++i) {
        const Event& e = trace[i];
        if (!isJournal(e.path)) continue;
        if (e.kind == "write") lastWrite[e.path] = i;
        if (e.kind == "unlink" && lastWrite.count(e.path)) doneAt[e.path] = lastWrite[e.path];
    }
    auto covering = [&](const std::string& path) -> Journal* {
        Journal* best = nullptr;
        for (Journal& j : journals)
            if (!j.removed && (below(j.dir, path)) && (!best || j.dir.size() > best->dir.size())) best = &j;
        return best;
    };
    std::map<std::string, size_t> written, synced;  // data: last write, last fsync
    std::map<std::string, std::vector<size_t>> dirSynced;
    for (size_t i = 0; i < trace.size(); ++i) {
        const Event& e = trace[i];
        bool change =
            e.kind == "create" || e.kind == "rename" || e.kind == "link" || e.kind == "unlink" || e.kind == "mkdir";
        if (isJournal(e.path)) {
            Journal* j = nullptr;
            for (Journal& k : journals)
                if (k.path == e.path && !k.removed) j = &k;
            if (e.kind == "create") {
                Journal made;
                made.path = e.path;
                made.dir = parentOf(e.path);
                journals.push_back(made);
                journals.back().changed[parentOf(e.path)] = i;
                if (doneAt.count(e.path)) journals.back().done = doneAt[e.path];
                continue;
            }
            if (!j) continue;
            if (e.kind == "write") j->unsynced = true;
            if (e.kind == "fsync") j->unsynced = false;
            if (e.kind == "unlink") {
                // Done is durable: no write since the last fsync.
                if (j->unsynced) fault(kDoneFirst, i);
                // Every directory changed before done was synced after its
                // change and before done.
                for (const auto& d : j->changed) {
                    if (d.second > j->done) continue;
                    const std::vector<size_t>& syncs = dirSynced[d.first];
                    bool between = false;
                    for (size_t at : syncs) between = between || (at > d.second && at < j->done);
                    if (!between) fault(std::string(kDirectoryFirst) + " (" + d.first + ")", j->done);
                }
                j->removed = true;
            }
            continue;
        }
        if (e.kind == "write") written[e.path] = i;
        if (e.kind == "fsync") synced[e.path] = i;
        if (e.kind == "dirsync") {
            dirSynced[e.path].push_back(i);
            for (Journal& j : journals)
                if (e.path == j.dir) j.nameSynced = true;
        }
        if (!change) continue;
        if (e.kind == "rename" && written.count(e.path) && (!synced.count(e.path) || synced[e.path] < written[e.path]))
            fault(kDataFirst, i);
        Journal* j = covering(e.path);
        if (!j) continue;
        if (j->unsynced || !j->nameSynced) fault(std::string(kRecordFirst) + " the change", i);
        // What changes after done (the kept copies going) is not asked to
        // be synced before it.
        if (j->done != 0 && i > j->done) continue;
        j->changed[parentOf(e.path)] = i;
        // A folder made or moved is itself a directory whose entries count.
        if (e.kind == "mkdir" || e.kind == "rename") j->changed.erase(e.path);
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "  " + l + "\n";
    return out;
}

struct Command {
    const char* name;
    std::vector<std::vector<std::string>> setup;
    std::vector<std::string> command;
    std::vector<std::pair<std::string, std::string>> files = {};
    bool changed = false;  // the second component changed after the setup
};

void PrintTo(const Command& c, std::ostream* out) { *out << c.name; }

std::vector<std::pair<std::string, std::string>> indexFolder(const std::string& at) {
    std::string field("OLDIDX\0\0", 8);
    return {{at + "/oldidx/a.ixd", std::string(100, 'q') + field + std::string(5000, 'q') + field},
            {at + "/oldidx/b.ixd", field + "tail"}};
}

class PowerOrder : public KohcfgTest, public ::testing::WithParamInterface<Command> {
protected:
    void SetUp() override {
        mainComponent("w/main.zip", {"main", "extra"});
        component("w/extra.zip", "Extra", "", {{"extra/x.htm", "X", {}}});
        mainComponent("w/en_US/main.zip");
        component("o/other.zip", "Other", "", {{"other/o.htm", "O", {}}},
                  {{"control/helpcfg.htm", description("oth: Another Product", {"other"})}});
        for (const auto& file : GetParam().files) dir.write(file.first, file.second);
        temp();
        for (const auto& args : GetParam().setup) ASSERT_EQ(kohcfg(args).status, 0) << args[0];
        if (GetParam().changed)
            component("w/extra.zip", "Extra", "", {{"extra/x.htm", "X", {}}, {"extra/y.htm", "Y", {}}});
    }
    std::vector<Event> traced() {
        std::string trace = traces.file("trace");
        RunResult r = kohcfg(
            GetParam().command,
            {{"KOH_FAULTS", "trace:" + trace}, {"SXRINSTSRV", dir.path()}, {"KOH_STANDIN_LIST", dir.file("listing")}});
        EXPECT_EQ(r.status, 0) << r.out;
        const std::vector<std::string>& args = GetParam().command;
        std::string from = dir.path();
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "/from") from = dir.file(args[i + 1]);
        return readTrace(trace, from);
    }
    testsupport::TempDir traces;
};

TEST_P(PowerOrder, EveryChangeWaitsForItsRecordAndEveryJournalForItsChanges) {
    std::vector<Event> trace = traced();
    size_t journalWrites = 0;
    for (const Event& e : trace) journalWrites += isJournal(e.path) && e.kind == "write";
    ASSERT_GE(journalWrites, 2u);
    std::vector<std::string> faults = orderFaults(trace);
    EXPECT_TRUE(faults.empty()) << GetParam().name << ":\n" << joined(faults);
    if (!faults.empty()) return;

    // Each rule is checked: the trace without the events that keep it at
    // one place reports that rule.
    auto reports = [](const std::vector<Event>& t, const char* rule) {
        for (const std::string& f : orderFaults(t))
            if (f.find(rule) == 0) return true;
        return false;
    };
    auto dropped = [&](const std::function<bool(size_t)>& drop) {
        std::vector<Event> t;
        for (size_t i = 0; i < trace.size(); ++i)
            if (!drop(i)) t.push_back(trace[i]);
        return t;
    };
    auto isChange = [](const Event& e) {
        return e.kind == "create" || e.kind == "rename" || e.kind == "link" || e.kind == "unlink" || e.kind == "mkdir";
    };
    auto journalEvent = [&](size_t i, const char* kind) { return isJournal(trace[i].path) && trace[i].kind == kind; };
    // done: the last journal write; the first change below a journal made
    // before it, and that journal.
    size_t done = 0, firstChange = trace.size();
    std::string journal;
    for (size_t i = 0; i < trace.size(); ++i) {
        if (journalEvent(i, "write")) done = i;
        if (firstChange != trace.size() || isJournal(trace[i].path) || !isChange(trace[i])) continue;
        for (size_t k = 0; k < i; ++k)
            if (journalEvent(k, "create") && below(parentOf(trace[k].path), trace[i].path) &&
                parentOf(trace[k].path).size() >= parentOf(journal).size()) {
                journal = trace[k].path;
                firstChange = i;
            }
    }
    ASSERT_LT(firstChange, done) << GetParam().name;
    // Record first: that journal's fsyncs since its last write before the change.
    size_t lastRecord = 0;
    for (size_t i = 0; i < firstChange; ++i)
        if (trace[i].path == journal && trace[i].kind == "write") lastRecord = i;
    EXPECT_TRUE(reports(dropped([&](size_t i) {
                            return i > lastRecord && i < firstChange && trace[i].path == journal &&
                                   trace[i].kind == "fsync";
                        }),
                        kRecordFirst))
        << GetParam().name;
    // Done first: the journal's fsyncs after done.
    EXPECT_TRUE(reports(dropped([&](size_t i) { return i > done && journalEvent(i, "fsync"); }), kDoneFirst))
        << GetParam().name;
    // Directory first: the syncs, between its last change and done, of the
    // last directory synced before done after a change in it under that name.
    std::string synced;
    size_t lastChange = 0;
    for (size_t i = done; i-- > 0 && synced.empty();) {
        if (trace[i].kind != "dirsync") continue;
        for (size_t k = 0; k < i; ++k)
            if (isChange(trace[k]) && !isJournal(trace[k].path) && parentOf(trace[k].path) == trace[i].path) {
                synced = trace[i].path;
                lastChange = k;
            }
    }
    ASSERT_FALSE(synced.empty()) << GetParam().name;
    EXPECT_TRUE(reports(dropped([&](size_t i) {
                            return i > lastChange && i < done && trace[i].kind == "dirsync" && trace[i].path == synced;
                        }),
                        kDirectoryFirst))
        << GetParam().name << " " << synced;
    // Data first: the fsyncs of a file renamed, between its last write
    // before the rename and the rename.
    for (size_t r = 0; r < trace.size(); ++r) {
        if (trace[r].kind != "rename") continue;
        size_t write = trace.size();
        for (size_t i = 0; i < r; ++i)
            if (trace[i].kind == "write" && trace[i].path == trace[r].path) write = i;
        if (write == trace.size()) continue;
        EXPECT_TRUE(reports(dropped([&](size_t i) {
                                return i > write && i < r && trace[i].kind == "fsync" && trace[i].path == trace[r].path;
                            }),
                            kDataFirst))
            << GetParam().name << " " << trace[r].path;
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PowerOrder,
    ::testing::Values(
        Command{"installFirst", {}, {"install", "/wdir", "w"}},
        Command{"installSecond", {{"install", "/wdir", "o", "/quiet"}}, {"install", "/wdir", "w"}},
        Command{"regen",
                {{"install", "/wdir", "w", "/quiet"}, {"regen", "/prod", "prod", "/quiet"}},
                {"regen", "/prod", "prod"},
                {},
                true},
        Command{"removeKeepingIndexes", {{"install", "/wdir", "w", "/quiet"}}, {"remove", "/prod", "prod", "/i"}},
        Command{"remove", {{"install", "/wdir", "w", "/quiet"}}, {"remove", "prod"}},
        Command{"addprod", {}, {"addprod", "/prod", "New", "/ostra"}},
        Command{"addlang",
                {{"addprod", "/prod", "P", "/ostra"}},
                {"addlang", "/prod", "P", "/lang", "en_US", "/wdir", "w", "/rdir", "r", "/ostra"}},
        Command{"addcomp",
                {{"addprod", "/prod", "prod", "/ostra"},
                 {"addlang", "/prod", "prod", "/lang", "en_US", "/wdir", "w", "/ostra"}},
                {"addcomp", "/prod", "prod", "/lang", "en_US", "/comp", "main", "/ostra"}},
        Command{"remcomp",
                {{"addprod", "/prod", "prod", "/ostra"},
                 {"addlang", "/prod", "prod", "/lang", "en_US", "/wdir", "w", "/ostra"},
                 {"addcomp", "/prod", "prod", "/lang", "en_US", "/comp", "main", "/ostra"}},
                {"remcomp", "/prod", "prod", "/lang", "en_US", "/comp", "main", "/ostra"}},
        Command{"renindex", {}, {"renindex", "oldidx", "newidx", "idx/oldidx"}, indexFolder("idx")},
        Command{"renindexOfTheHelpDirectory",
                {},
                {"renindex", "oldidx", "newidx", "../help", "/from", "help"},
                {{"help/a.ixd", std::string("OLDIDX\0\0", 8) + "tail"}}},
        Command{"renindexElsewhere",
                {},
                {"renindex", "oldidx", "newidx", "../idx/oldidx", "/from", "help"},
                {{"help/readme.txt", "more"}, indexFolder("idx")[0], indexFolder("idx")[1]}},
        // The engine lists an index of the product: install and regen
        // unregister it, its folder moved aside and back.
        Command{"regenUnregistering",
                {{"install", "/wdir", "w", "/quiet"}},
                {"regen", "/prod", "prod", "/i"},
                {{"listing", "prodmain\n"}}}),
    [](const ::testing::TestParamInfo<Command>& info) { return std::string(info.param.name); });

}  // namespace
