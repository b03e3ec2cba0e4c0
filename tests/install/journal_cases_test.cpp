// What the journal promises, in the cases a user meets: a help directory
// reached through a symbolic link or with ".." in /from, a directory moved
// or copied between a killed run and the next command, a command that
// starts while a writer is between making its journal and locking it, a
// renindex killed between patching its files and renaming its folder, and
// a kill during the roll-back itself. Each ends with the directory as
// before the killed run or as after it, and the next command says which.
// The runs are killed at the fault seam's events, counted by a traced run.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/install/InstallTest.h"
#include "tests/support/NavigationProduct.h"

namespace {

using namespace installtest;

const char kRolledBack[] = "An interrupted run of kohcfg ";
const char kRolledBackTail[] = " was rolled back";
const char kFinishedTail[] = " had put all its changes in place";

// One event of a trace: its kind, the seam's name of its file (the last
// component, lower case) and the count of that name's events up to it.
struct Step {
    std::string kind;
    std::string name;
    int nth;
};

// A name made anew in each run ("main.toc.kohbak" and six random
// characters) is named with "*" in place of its random part.
std::vector<Step> readTrace(const std::string& path) {
    static const std::regex random("^(.*\\.[a-z]+|kohixl)[a-z0-9]{6}$");
    std::vector<Step> steps;
    std::map<std::string, int> seen;
    std::ifstream in(path);
    for (std::string kind, file; in >> kind && std::getline(in >> std::ws, file);) {
        std::string name = file.substr(file.find_last_of("/\\") + 1);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::smatch m;
        if (std::regex_match(name, m, random)) name = m[1].str() + "*";
        steps.push_back({kind, name, ++seen[name]});
    }
    return steps;
}

std::string killAt(const Step& s) { return "signal:" + s.name + ":" + std::to_string(s.nth) + ":KILL"; }

// The names whose entries differ between two trees.
std::string changes(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string out;
    for (const auto& e : a)
        if (!b.count(e.first) || b.at(e.first) != e.second) out += " " + e.first;
    for (const auto& e : b)
        if (!a.count(e.first)) out += " +" + e.first;
    return out;
}

class JournalCases : public KohcfgTest {
protected:
    void SetUp() override {
        // A product of a main component and four more in help/w.
        const int n = 4;
        std::vector<std::string> pages = navproduct::productPages(n + 1), order = {"main"};
        for (int i = 0; i < n; ++i) order.push_back("c" + std::to_string(i));
        mainComponent("help/w/main.zip", order);
        for (int i = 0; i < n; ++i) archive("help/w/c" + std::to_string(i) + ".zip", {{"control/nav.htm", pages[i]}});
        temp();
        ASSERT_EQ(in("help", {"install", "/wdir", "w", "/quiet"}).status, 0);
        // The regen changes a component and drops one.
        archive("help/w/c1.zip", {{"control/nav.htm", pages[n]}});
        std::remove(dir.file("help/w/c3.zip").c_str());
        setUnusualModes();
        standinLog();
        before = tree("help");
        saveTo(saved);
        std::string trace = traced.file("trace");
        RunResult r = in("help", {"regen", "/prod", "prod"}, "trace:" + trace);
        ASSERT_EQ(r.status, 0) << r.out;
        after = tree("help");
        ASSERT_NE(after, before);
        steps = readTrace(trace);
        std::remove(trace.c_str());
        for (const Step& s : steps)
            if (s.kind == "rename") renames.push_back(s);
        ASSERT_GE(renames.size(), 4u);
        restoreFrom(saved);
    }
    // kohcfg with /from the directory given (a path below the test's
    // directory, spelled as the test likes).
    RunResult in(const std::string& from, std::vector<std::string> args, const std::string& faults = "") {
        args.push_back("/from");
        args.push_back(dir.file(from));
        return kohcfg(args, faults.empty() ? std::map<std::string, std::string>{}
                                           : std::map<std::string, std::string>{{"KOH_FAULTS", faults}});
    }
    // The files below rel, named relative to it.
    std::map<std::string, std::string> tree(const std::string& rel) const {
        std::map<std::string, std::string> out;
        for (const auto& entry : state())
            if (entry.first.compare(0, rel.size() + 1, rel + "/") == 0)
                out[entry.first.substr(rel.size() + 1)] = entry.second;
        return out;
    }
    // A regen with /from from killed halfway through putting its files in place.
    void killRegen(const std::string& from) {
        RunResult r = in(from, {"regen", "/prod", "prod"}, killAt(renames[renames.size() / 2]));
        ASSERT_EQ(r.status, -1) << r.out;
        ASSERT_TRUE(dir.exists("help/kohelp.jnl"));
        ASSERT_NE(tree("help"), before);
    }
    // The next command said that it rolled the run back.
    static ::testing::AssertionResult saysRolledBack(const RunResult& r, const char* command = "regen") {
        std::string said = std::string(kRolledBack) + command + kRolledBackTail;
        if (r.status == 0 && r.out.find(said) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "status " << r.status << ":\n" << r.out;
    }
    testsupport::TempDir saved, traced;
    std::map<std::string, std::string> before, after;
    std::vector<Step> steps, renames;
};

TEST_F(JournalCases, AHelpDirectoryReachedThroughALinkOrWithDotDot) {
    struct Case {
        const char* killedFrom;
        const char* nextFrom;
    } cases[] = {
        {"link", "help"},
        {"help", "link"},
        {"link/../help", "link"},
        {"help/../help", "link/../link"},
    };
    for (const Case& c : cases) {
        restoreFrom(saved);
        ASSERT_EQ(symlink(dir.file("help").c_str(), dir.file("link").c_str()), 0);
        killRegen(c.killedFrom);
        RunResult next = in(c.nextFrom, {"list"});
        EXPECT_TRUE(saysRolledBack(next)) << c.killedFrom << " then " << c.nextFrom;
        EXPECT_EQ(tree("help"), before) << c.killedFrom << " then " << c.nextFrom;
        std::remove(dir.file("link").c_str());
    }
}

TEST_F(JournalCases, ADirectoryMovedOrCopiedAfterAKilledRunIsTakenBackWhereItIs) {
    killRegen("help");
    std::map<std::string, std::string> killed = tree("help");
    ASSERT_EQ(std::rename(dir.file("help").c_str(), dir.file("moved").c_str()), 0);
    RunResult next = in("moved", {"list"});
    EXPECT_TRUE(saysRolledBack(next));
    EXPECT_EQ(tree("moved"), before);

    restoreFrom(saved);
    killRegen("help");
    killed = tree("help");
    ASSERT_EQ(std::system(("cp -a '" + dir.file("help") + "' '" + dir.file("copy") + "'").c_str()), 0);
    next = in("copy", {"list"});
    EXPECT_TRUE(saysRolledBack(next));
    EXPECT_EQ(tree("copy"), before);
    // The original is the killed run's until a command runs there.
    EXPECT_TRUE(tree("help") == killed) << changes(killed, tree("help"));
    next = in("help", {"list"});
    EXPECT_TRUE(saysRolledBack(next));
    EXPECT_EQ(tree("help"), before);
}

// A regen stopped (SIGSTOP through the seam) after it made its journal and
// before it locks it. Another command that holds the lock for a moment
// makes it wait; one that takes the empty journal for one a killed run
// left, and removes it, makes it make its journal again. Either way the
// writer goes on and finishes, and the starting command says nothing.
TEST_F(JournalCases, ACommandThatStartsWhileAWriterMakesItsJournalLeavesTheWriterWhole) {
    const Step* lock = nullptr;
    for (const Step& s : steps)
        if (!lock && s.kind == "lock" && s.name == "kohelp.jnl") lock = &s;
    ASSERT_NE(lock, nullptr);
    for (bool reader : {false, true}) {
        restoreFrom(saved);
        std::string out = traced.file("writer.out");
        pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // The environment of the kohcfg runs above, and the stop.
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            if (chdir(dir.path().c_str()) != 0) _exit(126);
            const char* bin = std::getenv("KOH_BIN");
            setenv("PATH", (std::string(bin ? bin : ".") + "/../tests/standins/bin:" + std::getenv("PATH")).c_str(), 1);
            setenv("KOH_STANDIN_LOG", dir.file("standin.log").c_str(), 1);
            setenv("TEMP", dir.file(".temp").c_str(), 1);
            for (const char* name : {"KOHCFG_LOG", "SXRINSTSRV", "KOH_STANDIN_RC", "KOH_STANDIN_LIST", "OLDIMPORT"})
                unsetenv(name);
            setenv("KOH_FAULTS",
                   ("signal:kohelp.jnl:" + std::to_string(lock->nth) + ":" + std::to_string(SIGSTOP)).c_str(), 1);
            std::string program = testsupport::binPath("kohcfg"), from = dir.file("help");
            execl(program.c_str(), program.c_str(), "regen", "/prod", "prod", "/from", from.c_str(), (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, WUNTRACED), writer);
        ASSERT_TRUE(WIFSTOPPED(status));
        EXPECT_EQ(dir.read("help/kohelp.jnl"), "");  // made, not yet locked
        if (reader) {
            RunResult r = in("help", {"list"});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out.find("Product: prod"), 0u) << r.out;
            EXPECT_EQ(tree("help"), before);
            ASSERT_EQ(kill(writer, SIGCONT), 0);
        } else {
            int fd = open(dir.file("help/kohelp.jnl").c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
            ASSERT_EQ(kill(writer, SIGCONT), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            close(fd);
        }
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << reader << " " << status;
        std::ifstream said(out);
        std::string text((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("Regeneration completed"), std::string::npos) << reader << "\n" << text;
        EXPECT_EQ(tree("help"), after) << reader;
    }
}

// A kill while the next command rolls the killed run back, or while a run
// that was interrupted backs itself out: the command after takes the rest
// back.
TEST_F(JournalCases, AKillDuringTheRollBackLeavesTheRestToTheNextCommand) {
    killRegen("help");
    testsupport::TempDir killedCopy;
    saveTo(killedCopy);
    std::string trace = traced.file("recovery");
    RunResult traceRun = in("help", {"list"}, "trace:" + trace);
    ASSERT_TRUE(saysRolledBack(traceRun));
    std::vector<Step> recovery = readTrace(trace);
    std::remove(trace.c_str());
    std::vector<Step> points;
    for (const Step& s : recovery)
        if (s.kind == "rename" || s.kind == "unlink") points.push_back(s);
    ASSERT_GE(points.size(), 4u);
    for (size_t k : {size_t(0), points.size() / 3, points.size() / 2, points.size() - 1}) {
        restoreFrom(killedCopy);
        std::string where = points[k].kind + " " + points[k].name + " " + std::to_string(points[k].nth);
        EXPECT_EQ(in("help", {"list"}, killAt(points[k])).status, -1) << where;
        RunResult next = in("help", {"list"});
        EXPECT_TRUE(saysRolledBack(next)) << where;
        EXPECT_EQ(tree("help"), before) << where;
    }

    // Interrupted (SIGTERM at a rename), then killed while it backs out.
    restoreFrom(saved);
    const Step& term = renames[renames.size() / 2];
    std::string interrupt = "signal:" + term.name + ":" + std::to_string(term.nth) + ":TERM";
    trace = traced.file("backout");
    RunResult backedOut = in("help", {"regen", "/prod", "prod"}, interrupt + ";trace:" + trace);
    ASSERT_EQ(backedOut.status, 8) << backedOut.out;
    std::vector<Step> run = readTrace(trace);
    std::remove(trace.c_str());
    // The events after the interrupting one are the back-out's.
    size_t at = 0;
    while (at < run.size() && !(run[at].name == term.name && run[at].nth == term.nth)) ++at;
    std::vector<Step> backout;
    for (size_t i = at + 1; i < run.size(); ++i)
        if (run[i].kind == "rename" || run[i].kind == "unlink") backout.push_back(run[i]);
    ASSERT_GE(backout.size(), 3u);
    for (size_t k : {size_t(0), backout.size() / 2, backout.size() - 2}) {
        restoreFrom(saved);
        std::string where = backout[k].kind + " " + backout[k].name + " " + std::to_string(backout[k].nth);
        EXPECT_EQ(in("help", {"regen", "/prod", "prod"}, interrupt + ";" + killAt(backout[k])).status, -1) << where;
        RunResult next = in("help", {"list"});
        EXPECT_TRUE(saysRolledBack(next)) << where;
        EXPECT_EQ(tree("help"), before) << where;
    }
}

// renindex puts each patched file in place and then renames the folder,
// all of it one run: killed anywhere, it is taken back whole, or (killed
// once every change was in place) finished; also for a folder outside the
// help directory, whose changes are journaled beside it.
class RenindexJournal : public JournalCases {
protected:
    // Kills a renindex of the folder base/oldidx at each of its renames and
    // journal writes; the next command (list in the help directory) finds
    // base as before the run or as after it, and says which.
    void killedAtEachStep(const std::string& base, const std::string& folder) {
        std::string field("OLDIDX\0\0", 8);
        dir.write(base + "/oldidx/a.ixd", std::string(100, 'q') + field + std::string(5000, 'q') + field);
        dir.write(base + "/oldidx/b.ixd", field + "tail");
        setUnusualModes();
        std::map<std::string, std::string> start = tree(base), help = tree("help");
        testsupport::TempDir indexCopy;
        saveTo(indexCopy);
        std::string trace = traced.file("renindex");
        std::vector<std::string> renindex = {"renindex", "oldidx", "newidx", folder};
        RunResult r = in("help", renindex, "trace:" + trace);
        ASSERT_EQ(r.status, 0) << r.out;
        std::map<std::string, std::string> renamed = tree(base);
        ASSERT_TRUE(renamed.count("newidx/a.ixd"));
        ASSERT_FALSE(renamed.count("kohelp.jnl"));
        int rolledBack = 0;
        for (const Step& s : readTrace(trace)) {
            if (s.kind != "rename" && !(s.kind == "write" && s.name == "kohelp.jnl")) continue;
            restoreFrom(indexCopy);
            std::string where = s.kind + " " + s.name + " " + std::to_string(s.nth);
            ASSERT_EQ(in("help", renindex, killAt(s)).status, -1) << where;
            RunResult next = in("help", {"list"});
            EXPECT_EQ(next.status, 0) << where;
            // The command word is "(unknown)" when it was killed before it
            // recorded it; killed before it recorded anything, nothing is said.
            bool said = next.out.find(kRolledBack) == 0;
            bool back = said && next.out.find(kRolledBackTail) != std::string::npos;
            bool finished = said && !back && next.out.find(kFinishedTail) != std::string::npos;
            EXPECT_TRUE(said || next.out.find("Product:") == 0) << where << "\n" << next.out;
            EXPECT_TRUE(tree(base) == (finished ? renamed : start))
                << where << ":" << changes(finished ? renamed : start, tree(base)) << "\n"
                << next.out;
            EXPECT_TRUE(tree("help") == help) << where << ":" << changes(help, tree("help"));
            rolledBack += back;
        }
        EXPECT_GE(rolledBack, 4);
    }
};

TEST_F(RenindexJournal, KilledBetweenPatchingItsFilesAndRenamingItsFolder) {
    killedAtEachStep("help/idx", "idx\\oldidx");
}

TEST_F(RenindexJournal, KilledWorkingOnAFolderOutsideTheHelpDirectory) {
    killedAtEachStep("elsewhere", dir.file("elsewhere/oldidx"));
}

}  // namespace
