// Every call of the file layer that a command makes, failed one at a time:
// each command that changes the help directory (install fresh and over an
// existing product, regen, addcomp, remcomp, remove, renindex and the
// per-entry commands) is run once with the fault seam's trace, which lists
// its opens, writes, renames, reads, fsyncs, directory syncs, links,
// unlinks, mkdirs, stats, closes of written files, locks, seeks and the
// flushes of standard output, each by file; then
// once for every one of them with that call failing (an open: that one and
// every later open of the file; a write: coming up short; any other call:
// that one, with an I/O error).
//
// Every such run either fails whole or is done whole (or, when a copy or
// temporary of its own could not be removed, names it and fails, the next
// command removing it). Failed: the reason
// said (message 80, or the message of a full disk, around the back-out,
// with status 8, or message 47 when
// the run could not begin), no closing message, and every file of the directory as it
// was, byte for byte and mode for mode, with no file of the run's own left
// once the next command has run. Done: status 0, the closing message, and
// the files of a run without a fault, also once the next command has run.
// An open fails with an I/O error, which is never taken for a file that is
// not there: a run that succeeds is the run without a fault. Only a failed
// open may end with the command's own status (2 for "kohelp.cfg", 4 for no
// usable archive, 8 for a missing component), and it still leaves
// everything as it was.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/install/InstallTest.h"

namespace {

using namespace installtest;

struct FaultCase {
    const char* name;
    std::vector<std::vector<std::string>> setup;  // commands that make the state the command starts from
    std::vector<std::string> command;
    const char* closing;  // the closing message of a run that succeeds (renindex has none)
    // install, regen and addcomp: a failed open may end the run with the
    // command's own status and message. A failed run still leaves
    // everything as it was.
    bool ownOutcomes = false;
    // Files made before the setup (relative name and bytes).
    std::vector<std::pair<std::string, std::string>> files = {};
    // The second component's archive changed after the setup, so that the
    // command has something to change.
    bool changed = false;
};

// The case by its name in the test's name.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// Which calls a test of the table fails: the reads and stats (the most
// numerous), or all the others; two tests of each command, so that they
// spread over the cores.
enum class Calls { kReadsAndStats, kOthers };

void PrintTo(Calls calls, std::ostream* out) {
    *out << (calls == Calls::kReadsAndStats ? "reads and stats" : "other calls");
}

bool failsIn(Calls calls, const std::string& kind) {
    return (kind == "read" || kind == "stat") == (calls == Calls::kReadsAndStats);
}

// The kinds of the trace, in the order the table fails them.
const char* const kKinds[] = {"open",   "write", "rename", "read",  "fsync", "dirsync", "link",
                              "unlink", "mkdir", "stat",   "close", "lock",  "seek",    "flush"};

// The calls whose failure no run may pass over: the journal's writes and
// fsyncs, every file's fsync and every directory's sync.
bool mustBeSeen(const std::string& kind, const std::string& file) {
    return kind == "fsync" || kind == "dirsync" || (kind == "write" && file == "kohelp.jnl");
}

// The rule that fails the nth call of kind on the seam's name.
std::string ruleFor(const std::string& kind, const std::string& name, int n) {
    std::string at = kind + ":" + name + ":" + std::to_string(n);
    if (kind == "open") return at + ":60:0";  // that open and every later one
    if (kind == "rename") return at + ":60";
    return at;  // a write comes up short; any other call fails once
}

// The fault seam's name of a traced path: its last component, in lower
// case; a name made anew in each run ("main.toc.kohbak" and six random
// characters) ends in "*" in place of its random part.
std::string seamName(const std::string& path) {
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    static const std::regex random("^(.*\\.[a-z]+|kohixl)[a-z0-9]{6}$");
    std::smatch m;
    if (std::regex_match(name, m, random)) return m[1].str() + "*";
    return name;
}

const char kLeftBehind[] = "\nkohcfg could not remove its file ";
const char kUnableToOpen[] = "Unable to find component directory - kohelp.cfg may be locked or missing.\n";

bool endsWith(const std::string& out, const std::string& end) {
    return out.size() >= end.size() && out.compare(out.size() - end.size(), std::string::npos, end) == 0;
}

// The frames a back-out ends with: a message naming a file or directory
// (its text before and after the name), printed before and after the
// back-out's lines. Message 80 for a failed write; for a file the system
// refused to put in place, the message that names it with the system's
// reason; for a disk that takes no more (a short write is one), the message
// that says so.
struct Frame {
    const char* head;
    const char* tail;
    bool disk;  // said once when nothing was backed out
};
const Frame kFrames[] = {
    {"\nInsufficient disk space or unwritable directory while trying to write:\n ",
     ". \nFree some space and try again.\n", false},
    {"\nkohcfg could not put ", ".\n", false},
    {"\nThe disk that holds the directory ",
     " is full: kohcfg could not write there.\nFree some space and try again.\n", true},
    {"\nThe directory ", " is on a read-only file system: kohcfg could not write there.\n", true},
};

// Whether a failed run says why at its end: message 47 alone (the run could
// not begin), or a frame, the back-out's lines and the frame again with the
// same name (whatever the run said before); a full or read-only disk's
// frame alone when nothing was backed out.
enum class Reason { kNone, kCannotBegin, kBackedOut };
Reason reasonGiven(const std::string& out) {
    if (endsWith(out, kUnableToOpen)) return Reason::kCannotBegin;
    for (const Frame& f : kFrames) {
        const std::string head = f.head;
        size_t last = out.rfind(head);
        if (last == std::string::npos) continue;
        size_t nameEnd = out.find(f.tail, last + head.size());
        if (nameEnd == std::string::npos) continue;
        std::string frame = head + out.substr(last + head.size(), nameEnd - last - head.size()) + f.tail;
        if (!endsWith(out, frame)) continue;
        // A full or read-only disk with nothing backed out is said once.
        if (f.disk && out.find(frame) == out.size() - frame.size() && out.find("Backing out ") == std::string::npos)
            return Reason::kBackedOut;
        if (out.size() < 2 * frame.size()) continue;
        size_t first = out.rfind(frame, out.size() - frame.size() - 1);
        if (first == std::string::npos || first + frame.size() > out.size() - frame.size()) continue;
        std::istringstream between(out.substr(first + frame.size(), out.size() - frame.size() - first - frame.size()));
        bool onlyBackOut = true;
        for (std::string line; std::getline(between, line);)
            if (line.rfind("Backing out ", 0) != 0) onlyBackOut = false;
        if (onlyBackOut) return Reason::kBackedOut;
    }
    return Reason::kNone;
}

class FaultTable : public KohcfgTest, public ::testing::WithParamInterface<std::tuple<FaultCase, Calls>> {
protected:
    const FaultCase& theCase() const { return std::get<0>(GetParam()); }
    void SetUp() override {
        // A small product: a main component with an index, an update file
        // and a search form, and a second component; the same in a
        // language's directory for addcomp and remcomp; another product
        // for installing beside one.
        mainComponent("w/main.zip", {"main", "extra"});
        component("w/extra.zip", "Extra", "", {{"extra/x.htm", "X", {}}});
        mainComponent("w/en_US/main.zip");  // for addcomp and remcomp (a language's directory)
        component("o/other.zip", "Other", "", {{"other/o.htm", "O", {}}},
                  {{"control/helpcfg.htm", description("oth: Another Product", {"other"})}});
        dir.write("samples/s.c", "int s;");
        for (const auto& file : theCase().files) dir.write(file.first, file.second);
        temp();  // the runs' temporary directory, there from the start
        for (const auto& args : theCase().setup) ASSERT_EQ(kohcfg(args).status, 0) << args[0];
        if (theCase().changed)
            component("w/extra.zip", "Extra", "", {{"extra/x.htm", "X", {}}, {"extra/y.htm", "Y", {}}});
        setUnusualModes();
        standinLog();
        saveTo(saved);
        before = state();
    }
    void restore() { restoreFrom(saved); }
    bool closes(const std::string& out) const {
        return !theCase().closing || out.find(theCase().closing) != std::string::npos;
    }
    // Per file of the seam and kind, how many calls the command makes; the
    // files it leaves.
    std::map<std::string, std::map<std::string, int>> counts() {
        std::string trace = traced.file("trace");
        RunResult r = kohcfg(theCase().command, {{"KOH_FAULTS", "trace:" + trace}});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(closes(r.out)) << r.out;
        clean = state();
        EXPECT_TRUE(clean != before);
        std::map<std::string, std::map<std::string, int>> result;
        std::ifstream in(trace);
        bool journalGone = false;
        for (std::string kind, path; in >> kind && std::getline(in >> std::ws, path);) {
            if (kind == "create") kind = "open";  // a file made anew: an open to the rules
            if (std::find(std::begin(kKinds), std::end(kKinds), kind) == std::end(kKinds))
                ADD_FAILURE() << "unknown event in the trace: " << kind;
            int n = ++result[seamName(path)][kind];
            // The sync after a journal's removal may fail unseen: at worst a
            // journal that says done comes back, and the next command
            // removes it.
            if (kind == "unlink" && seamName(path) == "kohelp.jnl") journalGone = true;
            if (journalGone && kind == "dirsync") afterJournal.insert(ruleFor(kind, seamName(path), n));
        }
        restore();
        return result;
    }
    // The state once the next command (list) has taken back or finished
    // what a run left in its journal.
    std::map<std::string, std::string> settled(const std::string& rule) {
        std::map<std::string, std::string> now = state();
        bool journal = false;
        for (const auto& entry : now) journal = journal || seamName(entry.first) == "kohelp.jnl";
        journalLeft = journal;
        if (!journal) return now;
        // In the command's from directory.
        std::vector<std::string> list = {"list"};
        const std::vector<std::string>& command = theCase().command;
        for (size_t i = 0; i + 1 < command.size(); ++i)
            if (command[i] == "/from") list.insert(list.end(), {"/from", command[i + 1]});
        RunResult next = kohcfg(list);
        EXPECT_EQ(next.status, 0) << rule << "\n" << next.out;
        EXPECT_NE(next.out.find("An interrupted run of kohcfg"), std::string::npos) << rule << "\n" << next.out;
        return state();
    }
    void expectWholeOutcome(const std::string& kind, const std::string& file, const std::string& rule) {
        ++runs;
        RunResult r = kohcfg(theCase().command, {{"KOH_FAULTS", rule}});
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << rule << "\n" << r.err;
        // Only a failed open may do without what it could not open.
        bool open = kind == "open";
        bool own = open && theCase().ownOutcomes;
        std::map<std::string, std::string> now = settled(rule);
        if (r.status == 0) {
            ++done;
            // What makes the run's changes durable cannot fail unseen: a run
            // that went on after the journal lost a record, or with a file or
            // a directory's entries not on the disk, could not be taken back
            // after a power loss.
            EXPECT_FALSE(mustBeSeen(kind, file) && !afterJournal.count(rule))
                << rule << " failed unseen: the run succeeded\n"
                << r.out;
            EXPECT_TRUE(closes(r.out)) << rule << "\n" << r.out;
            // A run that says it succeeded leaves no journal for the next
            // command to call it interrupted.
            EXPECT_FALSE(journalLeft) << rule << " succeeded and left its journal\n" << r.out;
            // An open that failed with an I/O error is no file that is not
            // there: a run that succeeds did without nothing.
            EXPECT_TRUE(now == clean) << rule << " succeeded with other files:\n" << differences(clean, now) << r.out;
        } else if (kind == "flush") {
            // Standard output that could not be written at the end: the run
            // is done whole, and its status says that its output was lost.
            ++done;
            EXPECT_EQ(r.status, 8) << rule << "\n" << r.out;
            EXPECT_TRUE(now == clean) << rule << " lost its output, and then other files:\n"
                                      << differences(clean, now) << r.out;
        } else if (r.out.find(kLeftBehind) != std::string::npos) {
            // A copy or temporary of the run it could not remove: named, the
            // command fails, and the next command removes it. The run itself
            // finished (its closing message) or was backed out.
            ++leftBehind;
            EXPECT_EQ(r.status, 8) << rule << "\n" << r.out;
            bool finished = theCase().closing ? closes(r.out) : reasonGiven(r.out) == Reason::kNone;
            EXPECT_TRUE(now == (finished ? clean : before)) << rule << " left a file, and then other files:\n"
                                                            << differences(finished ? clean : before, now) << r.out;
        } else {
            ++failed;
            if (!own) {
                // Backed out with status 8, or unable to begin (the command's own status).
                Reason why = reasonGiven(r.out);
                EXPECT_NE(why, Reason::kNone) << rule << "\n" << r.out;
                EXPECT_TRUE(why != Reason::kBackedOut || r.status == 8) << rule << ": status " << r.status << "\n"
                                                                        << r.out;
            }
            EXPECT_TRUE(!theCase().closing || !closes(r.out)) << rule << "\n" << r.out;
            EXPECT_TRUE(now == before) << rule << " failed and changed files:\n" << differences(before, now) << r.out;
        }
        if (now != before) restore();
    }
    testsupport::TempDir saved, traced;
    std::map<std::string, std::string> before, clean;
    bool journalLeft = false;            // the last run left a journal
    std::set<std::string> afterJournal;  // the rules of the syncs after a journal's removal
    int runs = 0, done = 0, failed = 0, leftBehind = 0;
};

TEST_P(FaultTable, EveryTracedCallFailedLeavesTheRunWholeOrUndone) {
    auto start = std::chrono::steady_clock::now();
    std::map<std::string, std::map<std::string, int>> seen = counts();
    ASSERT_FALSE(seen.empty());
    std::map<std::string, int> perKind;
    for (const char* kind : kKinds) {
        if (!failsIn(std::get<1>(GetParam()), kind)) continue;
        for (const auto& file : seen) {
            auto n = file.second.find(kind);
            if (n == file.second.end()) continue;
            for (int k = 1; k <= n->second; ++k) expectWholeOutcome(kind, file.first, ruleFor(kind, file.first, k));
            perKind[kind] += n->second;
        }
    }
    std::string summary;
    for (const auto& k : perKind) summary += " " + k.first + " " + std::to_string(k.second);
    long seconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
    std::printf("%s: %d faulted runs (%d done, %d failed, %d with a file left to the next command) in %ld s:%s\n",
                theCase().name, runs, done, failed, leftBehind, seconds, summary.c_str());
    RecordProperty("faulted_runs", runs);
}

const char kProductAdded[] = "A product entry was added";

// An index folder of files with the index's name in their fields (and a
// file more, when named).
std::vector<std::pair<std::string, std::string>> indexFolder(const char* more = nullptr) {
    std::string field("OLDIDX\0\0", 8);
    std::vector<std::pair<std::string, std::string>> files = {
        {"idx/oldidx/a.ixd", std::string(100, 'q') + field + std::string(5000, 'q') + field},
        {"idx/oldidx/sub/b.ixd", field + "tail"},
        {"idx/oldidx/c.ixd", "no name"}};
    if (more) files.push_back({more, "more"});
    return files;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FaultTable,
    ::testing::Combine(
        ::testing::Values(
            FaultCase{"installFresh", {}, {"install", "/wdir", "w"}, "Installation completed", true},
            FaultCase{"installBeside",
                      {{"install", "/wdir", "o", "/quiet"}},
                      {"install", "/wdir", "w"},
                      "Installation completed",
                      true},
            // After a first regen, which rewrites the search form as every later one does.
            FaultCase{"regen",
                      {{"install", "/wdir", "w", "/quiet"}, {"regen", "/prod", "prod", "/quiet"}},
                      {"regen", "/prod", "prod"},
                      "Regeneration completed",
                      true,
                      {},
                      true},
            FaultCase{"addprodCreating", {}, {"addprod", "/prod", "New", "/ostra"}, kProductAdded},
            FaultCase{"addprod",
                      {{"addprod", "/prod", "Other", "/ostra"}},
                      {"addprod", "/prod", "New", "/ostra"},
                      kProductAdded},
            FaultCase{"addlang",
                      {{"addprod", "/prod", "P", "/ostra"}},
                      {"addlang", "/prod", "P", "/lang", "en_US", "/wdir", "w", "/rdir", "r", "/ostra"},
                      "A language entry en_US was added"},
            FaultCase{"addsamp",
                      {{"addprod", "/prod", "P", "/ostra"}},
                      {"addsamp", "/prod", "P", "/rdir", "samples"},
                      "was updated with samples directory"},
            FaultCase{"addsampAgain",
                      {{"addprod", "/prod", "P", "/ostra"}, {"addsamp", "/prod", "P", "/rdir", "s"}},
                      {"addsamp", "/prod", "P", "/rdir", "samples"},
                      "was updated with samples directory"},
            FaultCase{"remsamp",
                      {{"addprod", "/prod", "P", "/ostra"}, {"addsamp", "/prod", "P", "/rdir", "samples"}},
                      {"remsamp", "/prod", "P"},
                      "The samples directory entry was removed"},
            FaultCase{"remprod",
                      {{"addprod", "/prod", "Other", "/ostra"}, {"addprod", "/prod", "P", "/ostra"}},
                      {"remprod", "/prod", "P", "/ostra"},
                      "The product P was removed"},
            FaultCase{"remlang",
                      {{"addprod", "/prod", "P", "/ostra"},
                       {"addlang", "/prod", "P", "/lang", "en_US", "/wdir", "w", "/ostra"},
                       {"addlang", "/prod", "P", "/lang", "de_DE", "/wdir", "w", "/ostra"}},
                      {"remlang", "/prod", "P", "/lang", "en_US", "/ostra"},
                      "The language entry en_US was removed"},
            FaultCase{"addcomp",
                      {{"addprod", "/prod", "prod", "/ostra"},
                       {"addlang", "/prod", "prod", "/lang", "en_US", "/wdir", "w", "/ostra"}},
                      {"addcomp", "/prod", "prod", "/lang", "en_US", "/comp", "main", "/ostra"},
                      "The component main was added",
                      true},
            FaultCase{"remcomp",
                      {{"addprod", "/prod", "prod", "/ostra"},
                       {"addlang", "/prod", "prod", "/lang", "en_US", "/wdir", "w", "/ostra"},
                       {"addcomp", "/prod", "prod", "/lang", "en_US", "/comp", "main", "/ostra"}},
                      {"remcomp", "/prod", "prod", "/lang", "en_US", "/comp", "main", "/ostra"},
                      "The component main was removed"},
            FaultCase{"remove",
                      {{"install", "/wdir", "w", "/quiet"}, {"addprod", "/prod", "other", "/ostra"}},
                      {"remove", "prod"},
                      "The product prod was removed"},
            FaultCase{"renindex", {}, {"renindex", "oldidx", "newidx", "idx/oldidx"}, nullptr, false, indexFolder()},
            // An index folder outside the help directory "help": journaled beside it.
            FaultCase{"renindexElsewhere",
                      {},
                      {"renindex", "oldidx", "newidx", "../idx/oldidx", "/from", "help"},
                      nullptr,
                      false,
                      indexFolder("help/readme.txt")}),
        ::testing::Values(Calls::kReadsAndStats, Calls::kOthers)),
    [](const ::testing::TestParamInfo<std::tuple<FaultCase, Calls>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Calls::kReadsAndStats ? "ReadsAndStats" : "OtherCalls");
    });

}  // namespace
