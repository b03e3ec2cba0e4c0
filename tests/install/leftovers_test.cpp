// What a command leaves when the disk refuses it: a copy or temporary of
// the run that cannot be removed (or put back) is named, the command does
// not succeed, and the next command removes it; a full disk or a read-only
// file system, when the journal or a new file is made, is said plainly with
// the directory's name. The refusals come from the fault seam.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "helpdata/publish/Journal.h"
#include "tests/install/InstallTest.h"

namespace {

using namespace installtest;

const char kLeftBehind[] = "\nkohcfg could not remove its file ";
const char kLocked[] = "Unable to find component directory - kohelp.cfg may be locked or missing.";

// The names below the directory that a run makes for itself.
std::set<std::string> runsOwn(const std::map<std::string, std::string>& files) {
    std::set<std::string> own;
    for (const auto& f : files)
        for (const char* tag : {".kohbak", ".kohnew", ".kohcopy", "kohelp.jnl"})
            if (f.first.find(tag) != std::string::npos) own.insert(f.first);
    return own;
}

class Leftovers : public KohcfgTest {
protected:
    void SetUp() override {
        mainComponent("w/main.zip", {"main", "extra"});
        component("w/extra.zip", "Extra", "", {{"extra/x.htm", "X", {}}});
        temp();
        ASSERT_EQ(kohcfg({"install", "/wdir", "w", "/quiet"}).status, 0);
        component("w/extra.zip", "Extra", "", {{"extra/x.htm", "X", {}}, {"extra/y.htm", "Y", {}}});
        standinLog();
        before = state();
        saveTo(saved);
    }
    testsupport::TempDir saved;
    std::map<std::string, std::string> before;
};

// Each case refuses, every time, the removal or putting back of a file
// that the run keeps or makes; the command names it and fails, and the
// next command, the refusal gone, leaves the directory as a whole run would
// (finished) or as it was (backed out), with nothing of the run's own.
TEST_F(Leftovers, AFileTheRunCouldNotRemoveIsNamedFailsTheCommandAndGoesWithTheNext) {
    struct Case {
        const char* what;
        std::vector<std::string> command;
        std::string faults;
        std::string leftName;  // the start of the copy's name, relative to the directory
        bool finished;         // the command's changes stay
    } cases[] = {
        {"a regen's copy of a database",
         {"regen", "/prod", "prod"},
         "unlink:main.toc.kohbak*:1:9:0",
         "w/main.toc.kohbak",
         true},
        {"a remove's kept index folder it cannot empty",
         {"remove", "prod"},
         "unlink:m.ixd:1:9:0",
         "w/prodmain.kohbak",
         true},
        // kohelp.cfg goes in place after the databases: its refusal backs the
        // run out, and main.toc cannot be put back (neither by its own
        // back-out nor by the roll-back after it).
        {"a backed-out regen's copy it cannot put back",
         {"regen", "/prod", "prod"},
         "rename:kohelp.cfg:1:60;rename:main.toc:2:9;rename:main.toc:3:9",
         "w/main.toc.kohbak",
         false},
        // Everything in place, then the journal itself stays: the run does
        // not say it succeeded.
        {"a regen's journal it cannot remove", {"regen", "/prod", "prod"}, "unlink:kohelp.jnl:1:9", "kohelp.jnl", true},
        {"a regen's journal, its removals not on the disk", {"regen", "/prod", "prod"}, "", "kohelp.jnl", true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        restoreFrom(saved);
        // No rule: the last sync of the copies' removals, before the
        // journal goes, fails.
        if (c.faults.empty()) {
            std::string trace = dir.file("trace");
            ASSERT_EQ(kohcfg(c.command, {{"KOH_FAULTS", "trace:" + trace}}).status, 0);
            std::map<std::string, int> seen;
            std::ifstream in(trace);
            for (std::string kind, path; in >> kind && std::getline(in >> std::ws, path);) {
                std::string name = path.substr(path.find_last_of("/\\") + 1);
                if (kind == "unlink" && name == "kohelp.jnl") break;
                if (kind == "dirsync") c.faults = "dirsync:" + name + ":" + std::to_string(++seen[name]);
            }
            std::remove(trace.c_str());
            restoreFrom(saved);
        }
        RunResult clean = kohcfg(c.command);
        ASSERT_EQ(clean.status, 0) << clean.out;
        std::map<std::string, std::string> whole = state();
        restoreFrom(saved);

        RunResult r = kohcfg(c.command, {{"KOH_FAULTS", c.faults}});
        EXPECT_EQ(r.status, 8) << r.out;
        std::string named = kLeftBehind + ("@/" + c.leftName);
        EXPECT_NE(r.out.find(named), std::string::npos) << r.out;
        std::set<std::string> own = runsOwn(state());
        EXPECT_TRUE(own.count("kohelp.jnl")) << r.out;
        bool copyThere = false;
        for (const std::string& name : own) copyThere = copyThere || name.rfind(c.leftName, 0) == 0;
        EXPECT_TRUE(copyThere) << r.out;

        RunResult next = kohcfg({"list"});
        EXPECT_EQ(next.status, 0) << next.out;
        EXPECT_EQ(next.out.find(kLeftBehind), std::string::npos) << next.out;
        std::map<std::string, std::string> now = state();
        EXPECT_TRUE(runsOwn(now).empty()) << next.out;
        EXPECT_TRUE(now == (c.finished ? whole : before)) << next.out;
    }
}

// The reason given is that of the removal that failed, not of a later call:
// a killed run's temporary inside a folder it made, which cannot be
// removed, is named with the refusal of its own removal, not with the
// folder's "Directory not empty".
TEST_F(Leftovers, AFileLeftIsNamedWithItsOwnRemovalsReason) {
    ASSERT_EQ(mkdir(dir.file("w/made").c_str(), 0755), 0);
    dir.write("w/made/c1.toc.kohnewabc123", "left by a run");
    std::string text = "KOHJNL 1\n";
    for (const JournalRecord& r : std::vector<JournalRecord>{{JournalRecord::kBegin, "regen", ""},
                                                             {JournalRecord::kDirectory, "w/made", ""},
                                                             {JournalRecord::kFile, "w/made/c1.toc.kohnewabc123", ""}})
        text += encodeJournalRecord(r);
    dir.write("kohelp.jnl", text);
    RunResult r = kohcfg({"list"}, {{"KOH_FAULTS", "unlink:c1.toc.kohnew*:1:9"}});
    EXPECT_EQ(r.status, 8) << r.out;
    EXPECT_NE(r.out.find(std::string(kLeftBehind) + "@/w/made/c1.toc.kohnewabc123: Permission denied.\n"),
              std::string::npos)
        << r.out;
    RunResult next = kohcfg({"list"});
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_FALSE(dir.exists("w/made/c1.toc.kohnewabc123")) << next.out;
    EXPECT_FALSE(dir.exists("kohelp.jnl")) << next.out;
}

// A journal or a new file that the disk refuses to take (full, or a
// read-only file system) is said so, naming the directory, never as a
// kohelp.cfg that is locked or missing; a file the system refuses to put
// in place is named with the system's reason; nothing changes.
TEST_F(Leftovers, WhatTheDiskRefusesIsSaidPlainly) {
    struct Case {
        const char* what;
        std::vector<std::string> command;
        std::string faults;
        std::string said;
    } cases[] = {
        {"journal, full disk",
         {"regen", "/prod", "prod"},
         "open:kohelp.jnl:1:28",
         "\nThe disk that holds the directory @ is full: kohcfg could not write there.\nFree some space and try "
         "again.\n"},
        {"journal, read-only",
         {"install", "/wdir", "o"},
         "open:kohelp.jnl:1:30",
         "\nThe directory @ is on a read-only file system: kohcfg could not write there.\n"},
        {"journal, read-only, remove",
         {"remove", "prod"},
         "open:kohelp.jnl:1:30",
         "\nThe directory @ is on a read-only file system: kohcfg could not write there.\n"},
        // The journal made, its first record refused: the record's own reason.
        {"journal's first record, full disk",
         {"regen", "/prod", "prod"},
         "write:kohelp.jnl:2",
         "\nThe disk that holds the directory @ is full: kohcfg could not write there.\nFree some space and try "
         "again.\n"},
        {"journal's first sync, read-only",
         {"remove", "prod"},
         "fsync:kohelp.jnl:1:30",
         "\nThe directory @ is on a read-only file system: kohcfg could not write there.\n"},
        {"a database's new version, full disk",
         {"regen", "/prod", "prod"},
         "open:main.toc.kohnew:1:28:0",
         "\nThe disk that holds the directory w is full: kohcfg could not write there.\nFree some space and try "
         "again.\n"},
        {"an update file's new version, read-only",
         {"regen", "/prod", "prod"},
         "open:news.htm:1:30:0",
         "\nThe directory w is on a read-only file system: kohcfg could not write there.\n"},
        // A file the system refuses to replace (an immutable one, a refused
        // access) is no disk to free space on: named with the system's reason.
        {"kohelp.cfg refused in place",
         {"regen", "/prod", "prod"},
         "rename:kohelp.cfg:1:9",
         "\nkohcfg could not put @/kohelp.cfg in place: Permission denied.\n"},
    };
    component("o/other.zip", "Other", "", {{"other/o.htm", "O", {}}},
              {{"control/helpcfg.htm", description("oth: Another Product", {"other"})}});
    before = state();
    saveTo(saved);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restoreFrom(saved);
        RunResult r = kohcfg(c.command, {{"KOH_FAULTS", c.faults}});
        std::string out = withoutDir(r.out);
        EXPECT_EQ(r.status, 8) << out;
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        // Said twice only around the back-out's lines.
        bool backedOut = out.find("Backing out ") != std::string::npos;
        EXPECT_EQ(out.find(c.said) != out.rfind(c.said), backedOut) << out;
        EXPECT_EQ(out.find(kLocked), std::string::npos) << out;
        EXPECT_EQ(out.find("Insufficient disk space"), std::string::npos) << out;
        EXPECT_TRUE(state() == before) << out;
    }
}

}  // namespace
