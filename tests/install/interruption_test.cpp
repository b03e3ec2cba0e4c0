// A regen interrupted at chosen steps: SIGTERM, SIGINT and SIGHUP back the
// run out (status 8, the files as they were); SIGKILL leaves a journal that
// the next command rolls back; a journal that is damaged, or names files
// outside the directory, touches nothing that it does not rightly name; a
// journal that another kohcfg holds is left to it. The steps are the fault
// seam's events (opens, writes and renames), counted by a traced run.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>

#include "helpdata/publish/Journal.h"
#include "tests/install/InstallTest.h"
#include "tests/support/NavigationProduct.h"

namespace {

using namespace installtest;

// One event of the trace: the seam's name of the file and its count.
struct Step {
    std::string kind;
    std::string name;  // the last component, lower case
    int nth;           // this name's nth event (all kinds together)
    size_t index;      // in the trace
};

const char kInterrupted[] = "The run was interrupted by ";
const char kRolledBack[] = "An interrupted run of kohcfg regen was rolled back";
const char kFinishedBefore[] = "An interrupted run of kohcfg regen had put all its changes in place";
const char kLocked[] = "Unable to find component directory - kohelp.cfg may be locked or missing.\n";

class Interruption : public KohcfgTest {
protected:
    void SetUp() override {
        // A product of a main component (an index, a search form, an
        // update file) and eight components of many shapes.
        const int n = 8;
        std::vector<std::string> pages = navproduct::productPages(n + 1), order = {"main"};
        for (int i = 0; i < n + 1; ++i) order.push_back("c" + std::to_string(i));
        mainComponent("w/main.zip", order);
        for (int i = 0; i < n; ++i) archive("w/c" + std::to_string(i) + ".zip", {{"control/nav.htm", pages[i]}});
        temp();
        ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/quiet"}).status, 0);
        // The regen changes a component, adds one and drops one.
        archive("w/c3.zip", {{"control/nav.htm", pages[5]}});
        archive("w/c8.zip", {{"control/nav.htm", pages[8]}});
        std::remove(dir.file("w/c6.zip").c_str());
        setUnusualModes();
        standinLog();
        saveTo(saved);
        before = state();

        std::string trace = traced.file("trace");
        RunResult r = regen("trace:" + trace);
        ASSERT_EQ(r.status, 0) << r.out;
        after = state();
        ASSERT_NE(after, before);
        std::map<std::string, int> seen;
        std::ifstream in(trace);
        for (std::string kind, path; in >> kind && std::getline(in >> std::ws, path);) {
            std::string name = path.substr(path.find_last_of("/\\") + 1);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            steps.push_back({kind, name, ++seen[name], steps.size()});
            if (kind == "rename") lastRename = steps.size() - 1;
            if (kind == "unlink" && name == "kohelp.jnl") journalRemoved = steps.size() - 1;
        }
        ASSERT_GT(steps.size(), 50u);
        ASSERT_GT(journalRemoved, lastRename);
        restore();
    }
    RunResult regen(const std::string& faults) { return kohcfg({"regen", "/prod", "prod"}, {{"KOH_FAULTS", faults}}); }
    void restore() { restoreFrom(saved); }
    std::string rule(const Step& s, const char* signal) const {
        return "signal:" + s.name + ":" + std::to_string(s.nth) + ":" + signal;
    }
    // A temporary's name ("main.tim" and six characters), another in every run.
    static bool randomName(const std::string& name) {
        static const std::regex tail("\\.[a-z]+[a-z0-9]{6}$|^kohixl");
        return name.find(".koh") != std::string::npos || std::regex_search(name, tail);
    }
    // count steps spread evenly over [from, to), each of a name that is the
    // same in every run.
    std::vector<Step> spread(size_t from, size_t to, size_t count) const {
        std::vector<Step> out;
        for (size_t k = 0; k < count; ++k) {
            size_t i = from + (to - from) * k / count;
            while (i < to && randomName(steps[i].name)) ++i;
            if (i < to) out.push_back(steps[i]);
        }
        return out;
    }
    // Up to count of the renames before the last one (files put in place).
    std::vector<Step> renames(size_t count) const {
        std::vector<Step> all, out;
        for (size_t i = 0; i < lastRename; ++i)
            if (steps[i].kind == "rename") all.push_back(steps[i]);
        for (size_t k = 0; k < count && k < all.size(); ++k) out.push_back(all[all.size() * k / count]);
        return out;
    }
    // The journal a killed run left, the tree as it left it.
    void killAt(const Step& s) {
        RunResult r = regen(rule(s, "KILL"));
        ASSERT_EQ(r.status, -1) << s.name << " " << s.nth << "\n" << r.out;
    }
    testsupport::TempDir saved, traced;
    std::map<std::string, std::string> before, after;
    std::vector<Step> steps;
    size_t lastRename = 0;
    size_t journalRemoved = 0;  // the run's last step but the journal's own
};

TEST_F(Interruption, ASignalAtAnyStepBacksTheRunOut) {
    // Every step before the last rename is followed by a safe point.
    const char* const signals[] = {"TERM", "INT", "HUP"};
    int k = 0;
    std::vector<Step> points = spread(0, lastRename, 7), more = renames(2);
    points.insert(points.end(), more.begin(), more.end());
    ASSERT_GE(points.size(), 8u);
    for (const Step& s : points) {
        const char* signal = signals[k++ % 3];
        RunResult r = regen(rule(s, signal));
        std::string where = s.kind + " " + s.name + " " + std::to_string(s.nth) + " " + signal;
        EXPECT_EQ(r.status, 8) << where << "\n" << r.out << r.err;
        std::string message =
            std::string("\n") + kInterrupted + "SIG" + signal + ": everything it changed is put back.\n";
        size_t first = r.out.find(message);
        EXPECT_NE(first, std::string::npos) << where << "\n" << r.out;
        // The frame closes the output; between, the back-out's lines.
        EXPECT_EQ(r.out.rfind(message), r.out.size() - message.size()) << where << "\n" << r.out;
        EXPECT_EQ(r.out.find("Regeneration completed"), std::string::npos) << where;
        std::map<std::string, std::string> now = state();
        EXPECT_EQ(now, before) << where << "\n" << r.out;
        if (now != before) restore();
    }
}

// A signal that kohcfg was started with ignored (nohup, a service manager)
// stays ignored: the run finishes; the signals it did not ignore still back
// it out.
TEST_F(Interruption, ASignalIgnoredAtTheStartIsIgnoredByTheRun) {
    std::vector<Step> middle = spread(lastRename / 2, lastRename, 1);
    ASSERT_EQ(middle.size(), 1u);
    const std::vector<std::string> plain, nohup = {"/usr/bin/nohup"};
    auto ignoring = [](const char* signal) {
        return std::vector<std::string>{"/usr/bin/env", std::string("--ignore-signal=") + signal};
    };
    const struct {
        std::vector<std::string> through;
        const char* signal;
        int status;
    } cases[] = {
        // Ignored from the start: the run finishes.
        {nohup, "HUP", 0},
        {ignoring("HUP"), "HUP", 0},
        {ignoring("INT"), "INT", 0},
        {ignoring("TERM"), "TERM", 0},
        // Started plainly, or with another signal ignored: backed out.
        {plain, "HUP", 8},
        {plain, "INT", 8},
        {plain, "TERM", 8},
        {nohup, "TERM", 8},
        {ignoring("INT"), "HUP", 8},
    };
    for (const auto& c : cases) {
        std::string where = (c.through.empty() ? "kohcfg" : c.through.back()) + " " + c.signal;
        RunResult r = kohcfgThrough(c.through, {"regen", "/prod", "prod"}, {{"KOH_FAULTS", rule(middle[0], c.signal)}});
        EXPECT_EQ(r.status, c.status) << where << "\n" << r.out << r.err;
        bool finished = c.status == 0;
        EXPECT_EQ(r.out.find("Regeneration completed") != std::string::npos, finished) << where << "\n" << r.out;
        EXPECT_EQ(r.out.find(kInterrupted) == std::string::npos, finished) << where << "\n" << r.out;
        EXPECT_EQ(state(), finished ? after : before) << where << "\n" << r.out;
        restore();
    }
}

// The regen of the set-up (traced) put every file in place whole: one it
// rewrote keeps its mode, one it made has the mode the umask gives.
TEST_F(Interruption, AFileRewrittenKeepsItsModeAndANewOneGetsTheUmasks) {
    mode_t mask = umask(0);
    umask(mask);
    const std::string made = " mode " + std::to_string(0666 & ~mask);
    int rewritten = 0;
    for (const auto& entry : after) {
        if (entry.second.compare(0, 5, "<dir>") == 0) continue;
        auto old = before.find(entry.first);
        std::string mode = entry.second.substr(entry.second.rfind(" mode "));
        if (old == before.end()) {
            EXPECT_EQ(mode, made) << entry.first;
        } else {
            EXPECT_EQ(mode, " mode 416") << entry.first;  // 0640
            if (old->second != entry.second) ++rewritten;
        }
    }
    EXPECT_GT(rewritten, 3);
    EXPECT_TRUE(after.count("w/c8.toc"));
    EXPECT_FALSE(after.count("w/c6.toc"));
}

TEST_F(Interruption, ASearchToolThatHangsIsEndedAndTheRunBacksOut) {
    RunResult r = kohcfg({"regen", "/prod", "prod"}, {{"KOH_STANDIN_INTERRUPT_sxrmtupd", std::to_string(SIGTERM)}});
    EXPECT_EQ(r.status, 8) << r.out;
    EXPECT_NE(r.out.find(std::string(kInterrupted) + "SIGTERM"), std::string::npos) << r.out;
    EXPECT_EQ(state(), before);
}

TEST_F(Interruption, AKilledRunIsRolledBackByTheNextCommand) {
    std::vector<Step> points = spread(0, steps.size(), 6), more = renames(2);
    points.insert(points.end(), more.begin(), more.end());
    points.push_back(steps[lastRename]);
    points.push_back(steps.back());
    int rolledBack = 0;
    for (const Step& s : points) {
        std::string where = s.kind + " " + s.name + " " + std::to_string(s.nth);
        killAt(s);
        RunResult next = kohcfg({"list"});
        EXPECT_EQ(next.status, 0) << where;
        // Rolled back, or (killed after its last change) finished; or killed
        // before it changed anything, or once its journal was gone.
        bool finished = next.out.find(kFinishedBefore) == 0 || s.index > journalRemoved;
        if (next.out.find(kRolledBack) == 0) ++rolledBack;
        EXPECT_NE(next.out.find("Product: prod"), std::string::npos) << where << "\n" << next.out;
        std::map<std::string, std::string> now = state();
        EXPECT_EQ(now, finished ? after : before) << where << "\n" << next.out;
        restore();
    }
    EXPECT_GE(rolledBack, 5);
}

class DamagedJournal : public Interruption {
protected:
    // The tree that a run killed in the middle of its publication left.
    void SetUp() override {
        Interruption::SetUp();
        if (HasFatalFailure()) return;
        killAt(steps[lastRename - 1]);
        killed = state();
        ASSERT_TRUE(killed.count("kohelp.jnl"));
        journal = dir.read("kohelp.jnl");
        saveTo(killedCopy);
    }
    // Every name of the tree that the journal text names (relative to the
    // tree, or absolute); the journal's own.
    std::set<std::string> namedBy(const std::string& text) const {
        std::set<std::string> names = {"kohelp.jnl"};
        for (const JournalRecord& r : readJournalText(text).records) {
            if (r.kind == JournalRecord::kBegin) continue;
            for (const std::string& p : {r.path, r.second}) {
                if (p.compare(0, dir.path().size() + 1, dir.path() + "/") == 0)
                    names.insert(p.substr(dir.path().size() + 1));
                else if (!p.empty() && p[0] != '/') names.insert(p);
            }
        }
        return names;
    }
    // Whatever the journal text did not name is as the killed run left it,
    // but for the files of the run's own forms (versions built aside, scratch
    // files) in the folders of the names it gives, or in those names, or, for
    // a journal, beside it: they go, whether or not their records were
    // written.
    void expectOnlyNamedTouched(const std::string& text, const std::string& what) {
        std::set<std::string> named = namedBy(text), folders;
        if (text.compare(0, 9, "KOHJNL 1\n") == 0) folders.insert("");
        for (const std::string& name : named) {
            if (name == "kohelp.jnl") continue;  // the journal's own: named by no record
            folders.insert(name);
            folders.insert(name.find('/') == std::string::npos ? "" : name.substr(0, name.rfind('/')));
        }
        static const std::regex own("^(.+\\.kohnew|[A-Za-z0-9]+\\.tim|up\\.htm|kohixl|nav|navhtm)[a-z0-9]{6}$");
        std::map<std::string, std::string> now = state();
        for (const auto& entry : killed) {
            if (named.count(entry.first)) continue;
            size_t slash = entry.first.rfind('/');
            std::string folder = slash == std::string::npos ? "" : entry.first.substr(0, slash);
            auto it = now.find(entry.first);
            if (folders.count(folder) && std::regex_match(entry.first.substr(slash + 1), own)) {
                EXPECT_TRUE(it == now.end()) << what << ": " << entry.first << " stayed";
                continue;
            }
            EXPECT_TRUE(it != now.end() && it->second == entry.second) << what << ": " << entry.first;
        }
        EXPECT_FALSE(dir.exists("kohelp.jnl")) << what;
    }
    testsupport::TempDir killedCopy;
    std::map<std::string, std::string> killed;
    std::string journal;
};

TEST_F(DamagedJournal, ATruncatedJournalRollsBackOnlyWhatItStillSays) {
    ASSERT_GT(journal.size(), 200u);
    size_t header = std::string("KOHJNL 1\n").size();
    for (size_t length : {size_t(0), size_t(4), header, header + 7, journal.size() / 2, journal.size() - 1}) {
        restoreFrom(killedCopy);
        std::string text = journal.substr(0, length);
        dir.write("kohelp.jnl", text);
        RunResult r = kohcfg({"list"});
        std::string what = "truncated at " + std::to_string(length);
        EXPECT_EQ(r.status, 0) << what;
        if (length == 0)  // its run recorded nothing (or has just made it): nothing to say
            EXPECT_EQ(r.out.find("Product: prod"), 0u) << what << "\n" << r.out;
        else if (length < header)
            EXPECT_EQ(r.out.find("The file @/kohelp.jnl is not a journal of kohcfg"), 0u) << what << "\n" << r.out;
        else if (length == header)  // made, nothing recorded yet: nothing to do
            EXPECT_EQ(r.out.find("An interrupted run of kohcfg (unknown) was rolled back"), 0u) << what << "\n"
                                                                                                << r.out;
        else
            EXPECT_EQ(r.out.find("The journal @/kohelp.jnl of an interrupted run is damaged: only its first"), 0u)
                << what << "\n"
                << r.out;
        expectOnlyNamedTouched(text, what);
    }
    // The whole journal, for comparison, takes everything back.
    restoreFrom(killedCopy);
    RunResult r = kohcfg({"list"});
    EXPECT_EQ(r.out.find(kRolledBack), 0u) << r.out;
    EXPECT_EQ(state(), before);
}

TEST_F(DamagedJournal, GarbageIsReportedAndTouchesNothing) {
    std::string garbage;
    for (int i = 0; i < 3000; ++i) garbage += static_cast<char>((i * 7919) % 251);
    for (const std::string& text :
         {garbage, "KOHJNL 1\n" + garbage, std::string("KOHJNL 1\nkeep 3:abc 3:def 0000zzzz\n")}) {
        restoreFrom(killedCopy);
        dir.write("kohelp.jnl", text);
        RunResult r = kohcfg({"list"});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.find("is not a journal of kohcfg") != std::string::npos ||
                    r.out.find("is damaged: only its first 0 records") != std::string::npos)
            << r.out;
        expectOnlyNamedTouched(text, "garbage");
    }
}

TEST_F(DamagedJournal, NamesOutsideTheTreeOrNotItsOwnAreRefused) {
    testsupport::TempDir outside;
    outside.write("victim", "outside");
    outside.write("victim.kohbakabc123", "outside copy");
    outside.write("x.kohnewabc123", "outside temp");
    ASSERT_EQ(symlink(outside.path().c_str(), dir.file("w/link").c_str()), 0);
    const std::string root = dir.path();
    const std::vector<JournalRecord> records = {
        {JournalRecord::kBegin, "regen", ""},
        {JournalRecord::kCreate, outside.file("victim"), ""},
        {JournalRecord::kFile, outside.file("x.kohnewabc123"), ""},
        {JournalRecord::kKeep, outside.file("victim"), outside.file("victim.kohbakabc123")},
        {JournalRecord::kKeep, root + "/w/main.toc", outside.file("victim.kohbakabc123")},
        {JournalRecord::kCreate, root + "/w/../../" + outside.path().substr(5) + "/victim", ""},
        {JournalRecord::kCreate, root + "/w/link/victim", ""},
        {JournalRecord::kFile, root + "/w/main.toc", ""},  // not a name the run makes
        {JournalRecord::kKeep, root + "/w/main.toc", root + "/w/c1.toc"},
        {JournalRecord::kMove, root + "/w/prodmain", outside.file("victim")},
        {JournalRecord::kCreate, root + "/kohelp.jnl", ""},
    };
    std::string text = "KOHJNL 1\n";
    for (const JournalRecord& r : records) text += encodeJournalRecord(r);
    restoreFrom(killedCopy);
    ASSERT_EQ(symlink(outside.path().c_str(), dir.file("w/link").c_str()), 0);
    std::map<std::string, std::string> start = state();
    dir.write("kohelp.jnl", text);
    RunResult r = kohcfg({"list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("The journal @/kohelp.jnl names "), 0u) << r.out;
    EXPECT_NE(r.out.find("An interrupted run of kohcfg regen was rolled back"), std::string::npos) << r.out;
    // Every record above is refused: nothing changed but the journal gone,
    // and the killed run's own files beside it (versions built aside).
    EXPECT_EQ(outside.read("victim"), "outside");
    EXPECT_EQ(outside.read("victim.kohbakabc123"), "outside copy");
    EXPECT_EQ(outside.read("x.kohnewabc123"), "outside temp");
    start.erase("kohelp.jnl");
    static const std::regex own("^[^/]+\\.kohnew[a-z0-9]{6}$");
    size_t beside = 0;
    for (auto it = start.begin(); it != start.end();)
        it = std::regex_match(it->first, own) ? (++beside, start.erase(it)) : std::next(it);
    EXPECT_EQ(beside, 1u);
    EXPECT_EQ(differences(start, state()), "") << r.out;
}

// Names near the forms of the run's own files are a user's: the roll-back
// leaves them, in the folders its journal names as anywhere; the files of
// its forms there go.
TEST_F(DamagedJournal, NamesNearTheRunsOwnFormsSurviveTheRollBack) {
    const std::vector<std::string> users = {"w/main.toc.kohnew",
                                            "w/main.toc.kohnewABC123",
                                            "w/main.toc.kohnewabc12",
                                            "w/main.toc.kohnewabc1234",
                                            "w/.kohnewabc123",
                                            "w/up.htm",
                                            "w/up.htmabc12",
                                            "w/myup.htmabc123",
                                            "w/x.tim",
                                            "w/x-y.timabc123",
                                            "w/.timabc123",
                                            "w/x.timabc123.htm",
                                            "w/kohixl",
                                            "w/mynavabc123",
                                            "w/navhtm",
                                            "main.toc.kohnew",
                                            "w/sub/main.toc.kohnewabc123"};
    const std::vector<std::string> own = {"w/c1.toc.kohnewabc123", "w/up.htmzz9zz9", "w/c2.timabc123",
                                          "kohelp.cfg.kohnewabc123"};
    restoreFrom(killedCopy);
    for (const std::string& name : users) dir.write(name, "a user's " + name);
    for (const std::string& name : own) dir.write(name, "left by a run");
    // A folder and a link of an own form are not the run's files either.
    ASSERT_EQ(mkdir(dir.file("w/navabc123").c_str(), 0755), 0);
    ASSERT_EQ(symlink(dir.file("w/x.tim").c_str(), dir.file("w/up.htmabc123").c_str()), 0);
    RunResult r = kohcfg({"list"});
    EXPECT_EQ(r.out.find(kRolledBack), 0u) << r.out;
    for (const std::string& name : users) EXPECT_EQ(dir.read(name), "a user's " + name) << name;
    for (const std::string& name : own) EXPECT_FALSE(dir.exists(name)) << name;
    struct stat st;
    EXPECT_EQ(lstat(dir.file("w/navabc123").c_str(), &st) == 0 && S_ISDIR(st.st_mode), true);
    EXPECT_EQ(lstat(dir.file("w/up.htmabc123").c_str(), &st) == 0 && S_ISLNK(st.st_mode), true);
}

// The journal as a power loss leaves it: the records written up to its
// last fsync (one write each, the header the first) in the trace of the run.
std::string durableJournal(const std::string& journal, const std::string& trace) {
    size_t writes = 0, durable = 0;
    std::ifstream in(trace);
    for (std::string kind, path; in >> kind && std::getline(in >> std::ws, path);) {
        if (path.size() < 10 || path.compare(path.size() - 10, 10, "kohelp.jnl") != 0) continue;
        if (kind == "write") ++writes;
        if (kind == "fsync") durable = writes;
    }
    size_t end = 0;
    for (size_t line = 0; line < durable && end != std::string::npos; ++line) {
        end = journal.find('\n', end);
        if (end != std::string::npos) ++end;
    }
    return journal.substr(0, end == std::string::npos ? journal.size() : end);
}

// A run killed just after it made a version aside or a scratch file: the
// next command leaves no stray, with the journal as a power loss leaves it,
// and with the file's record lost (a journal of a build that made the file
// before its record was durable).
TEST_F(Interruption, AFileMadeJustBeforeAPowerLossIsTakenBack) {
    std::vector<const Step*> made;
    for (const char* form : {".kohnew", ".tim"}) {
        const Step* last = nullptr;
        for (size_t i = 0; i < lastRename; ++i)
            if (steps[i].kind == "create" && steps[i].name.size() > std::strlen(form) &&
                steps[i].name.compare(steps[i].name.size() - std::strlen(form), std::strlen(form), form) == 0)
                last = &steps[i];
        ASSERT_NE(last, nullptr) << form;
        made.push_back(last);
    }
    for (const Step* s : made) {
        for (bool recordLost : {false, true}) {
            std::string where = s->name + (recordLost ? " without its record" : "");
            std::string trace = traced.file("killed");
            std::remove(trace.c_str());
            // Its next event comes once it is made.
            RunResult k = regen("signal:" + s->name + ":" + std::to_string(s->nth + 1) + ":KILL;trace:" + trace);
            ASSERT_EQ(k.status, -1) << where << "\n" << k.out;
            std::string journal = durableJournal(dir.read("kohelp.jnl"), trace);
            JournalReading reading = readJournalText(journal);
            ASSERT_FALSE(reading.records.empty()) << where;
            ASSERT_EQ(reading.records.back().kind, JournalRecord::kFile) << where;
            size_t stray = 0;
            for (const auto& entry : state()) stray += entry.first.find(s->name) != std::string::npos;
            ASSERT_EQ(stray, 1u) << where;
            if (recordLost) journal = journal.substr(0, journal.rfind('\n', journal.size() - 2) + 1);
            dir.write("kohelp.jnl", journal);
            RunResult next = kohcfg({"list"});
            EXPECT_EQ(next.out.find(kRolledBack), 0u) << where << "\n" << next.out;
            EXPECT_EQ(differences(before, state()), "") << where;
            restore();
        }
    }
}

// remove /i keeps the index folder: moved aside while the engine deletes
// the index, moved back after. Killed between the two moves, or just after
// the second, with the journal as a power loss leaves it, the next command
// has the folder under its own name, and nothing else changed.
class KeptIndexFolder : public KohcfgTest {
protected:
    void SetUp() override {
        mainComponent("w/main.zip");
        temp();
        ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/quiet"}).status, 0);
        standinLog();
        before = state();
        ASSERT_TRUE(before.count("w/prodmain/m.ixd"));
    }
    RunResult remove(const std::string& faults) {
        return kohcfg({"remove", "/prod", "prod", "/i"}, {{"KOH_FAULTS", faults}, {"SXRINSTSRV", dir.path()}});
    }
    std::map<std::string, std::string> before;
    testsupport::TempDir traced;
};

TEST_F(KeptIndexFolder, ARemoveKilledBetweenItsMovesHasTheFolderBack) {
    std::string trace = traced.file("trace");
    ASSERT_EQ(remove("trace:" + trace).status, 0);
    // Each event as a rule names it: its file's last component and count.
    std::vector<std::pair<std::string, int>> events;
    std::map<std::string, int> seen;
    size_t back = 0;
    std::ifstream in(trace);
    for (std::string kind, path; in >> kind && std::getline(in >> std::ws, path);) {
        std::string name = path.substr(path.find_last_of("/\\") + 1);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (kind == "rename" && name == "prodmain") back = events.size();
        events.push_back({name, ++seen[name]});
    }
    ASSERT_GT(back, 0u);
    ASSERT_LT(back + 1, events.size());
    const std::string fresh = "rm -rf '" + dir.path() + "' && mkdir '" + dir.path() + "'";
    for (size_t at : {back, back + 1}) {
        ASSERT_EQ(std::system(fresh.c_str()), 0);
        SetUp();
        std::string where = events[at].first + " " + std::to_string(events[at].second);
        std::string killed = traced.file("killed");
        std::remove(killed.c_str());
        RunResult k =
            remove("signal:" + events[at].first + ":" + std::to_string(events[at].second) + ":KILL;trace:" + killed);
        ASSERT_EQ(k.status, -1) << where << "\n" << k.out;
        EXPECT_EQ(dir.exists("w/prodmain.save"), at == back) << where;
        std::string journal = durableJournal(dir.read("kohelp.jnl"), killed);
        // The move back is a step of the run, on the disk before it is made.
        EXPECT_NE(journal.find(encodeJournalRecord({JournalRecord::kMove, "w/prodmain.save", "w/prodmain"})),
                  std::string::npos)
            << where << "\n"
            << journal;
        dir.write("kohelp.jnl", journal);
        RunResult next = kohcfg({"list"});
        EXPECT_EQ(next.out.find("An interrupted run of kohcfg remove was rolled back"), 0u) << where << "\n"
                                                                                            << next.out;
        EXPECT_EQ(differences(before, state()), "") << where;
    }
}

TEST_F(Interruption, AJournalThatAnotherRunHoldsIsLeftToIt) {
    dir.write("kohelp.jnl", "KOHJNL 1\n" + encodeJournalRecord({JournalRecord::kBegin, "regen", ""}));
    int fd = open(dir.file("kohelp.jnl").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    std::map<std::string, std::string> start = state();
    RunResult r = regen("");
    EXPECT_EQ(r.status, 2) << r.out;  // as for a kohelp.cfg that cannot be opened
    EXPECT_NE(r.out.find(kLocked), std::string::npos) << r.out;
    EXPECT_EQ(kohcfg({"list"}).out.find("Product: prod"), 0u);
    EXPECT_EQ(state(), start);
    close(fd);
    // Its writer gone, the next command takes it back (nothing to do).
    EXPECT_EQ(kohcfg({"list"}).out.find(kRolledBack), 0u);
    EXPECT_FALSE(dir.exists("kohelp.jnl"));
}

}  // namespace

// A journal that cannot be read is no journal to act on: it stays as it
// is, nothing is touched, and the command refuses, whatever it was; the
// next command that reads it takes the run back.
TEST_F(DamagedJournal, AJournalThatCannotBeReadIsKeptAndTheCommandRefuses) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list"}, std::vector<std::string>{"regen", "/prod", "prod"}}) {
        RunResult r = kohcfg(command, {{"KOH_FAULTS", "read:kohelp.jnl:1"}});
        EXPECT_NE(r.status, 0) << command[0] << "\n" << r.out;
        EXPECT_EQ(r.out.find(kRolledBack), std::string::npos) << command[0] << "\n" << r.out;
        EXPECT_NE(r.out.find("kohelp.jnl"), std::string::npos) << command[0] << "\n" << r.out;
        EXPECT_EQ(r.out.find("Product: prod"), std::string::npos) << command[0] << "\n" << r.out;
        EXPECT_EQ(dir.read("kohelp.jnl"), journal) << command[0];
        EXPECT_TRUE(state() == killed) << command[0] << "\n" << r.out;
    }
    RunResult next = kohcfg({"list"});
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_EQ(next.out.find(kRolledBack), 0u) << next.out;
    EXPECT_EQ(state(), before);
}
