// kohcfg renindex run as a user runs it, and the back-out after a write that
// comes up short (through the KOH_FAULTS seam), with the search-engine
// stand-ins first on PATH.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

namespace {

using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;

const size_t kBlock = 4096;
const std::string kUsage =
    "Error in kohcfg command\n\n"
    "   kohcfg renindex oldname newname path\n       Renames the index specified by oldname to newname.  Scans all "
    "files\n       in the PATH directory for occurrences of OLDNAME and changes them to\n       NEWNAME.  If the path "
    "contains oldname, it gets renamed to contain\n       newname.\n";

std::string failed(const std::string& file) {
    return "\nInsufficient disk space or unwritable directory while trying to write:\n " + file +
           ". \nFree some space and try again.\n";
}

// size bytes of filler with the name at the given offsets.
std::string image(size_t size, const std::vector<size_t>& offsets, const std::string& name) {
    std::string bytes(size, 'q');
    for (size_t at : offsets) bytes.replace(at, name.size(), name);
    return bytes;
}

// Every regular file under dir (relative name -> bytes).
std::map<std::string, std::string> snapshot(const TempDir& dir, const std::string& rel = "") {
    std::map<std::string, std::string> files;
    DIR* d = opendir(dir.file(rel).c_str());
    if (!d) return files;
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string child = rel.empty() ? name : rel + "/" + name;
        if (e->d_type == DT_DIR) {
            for (auto& f : snapshot(dir, child)) files.insert(f);
        } else {
            files[child] = dir.read(child);
        }
    }
    closedir(d);
    return files;
}

RunResult runIn(const TempDir& dir, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {}, const std::string& cwd = "") {
    RunOptions o;
    o.cwd = cwd.empty() ? dir.path() : dir.file(cwd);
    o.unsetEnv = {"KOHCFG_LOG", "SXRINSTSRV", "KOH_FAULTS"};
    const char* bin = std::getenv("KOH_BIN");
    o.setEnv["PATH"] = std::string(bin ? bin : ".") + "/../tests/standins/bin:" + std::getenv("PATH");
    o.setEnv["KOH_STANDIN_LOG"] = dir.file("standin.log");
    for (auto& e : env) o.setEnv[e.first] = e.second;
    std::vector<std::string> argv{"renindex"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::runProgram(testsupport::binPath("kohcfg"), argv, o);
}

// An index folder "indexes/helpidx1" with files of the folder, one in a
// subdirectory, and the name at block boundaries.
void makeIndex(const TempDir& dir) {
    dir.write("indexes/helpidx1/a.ixd", image(2 * kBlock, {0, kBlock - 3}, "HELPIDX1"));
    dir.write("indexes/helpidx1/b.ixd", image(3 * kBlock, {kBlock - 5, 2 * kBlock + 100}, "HELPIDX1"));
    dir.write("indexes/helpidx1/c.ixd", "no name here");
    dir.write("indexes/helpidx1/part/d.ixd", image(kBlock + 8, {kBlock}, "HELPIDX1"));
}

const std::string kNewName = "NEWIDX" + std::string(2, '\0');

class Renindex : public ::testing::Test {
protected:
    void SetUp() override { makeIndex(dir); }
    RunResult run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
        return runIn(dir, args, env);
    }
    TempDir dir;
};

TEST_F(Renindex, PatchesEveryFileAndRenamesTheFolder) {
    RunResult r = run({"helpidx1", "newidx", "indexes\\helpidx1"});
    const std::string f = "indexes\\helpidx1\\";
    EXPECT_EQ(r.out, "Updating " + f + "a.ixd..Updating " + f + "b.ixd..Updating " + f + "c.ixdUpdating " + f +
                         "part\\d.ixd.");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(dir.exists("indexes/helpidx1"));
    EXPECT_EQ(dir.read("indexes/newidx/a.ixd"), image(2 * kBlock, {0, kBlock - 3}, kNewName));
    EXPECT_EQ(dir.read("indexes/newidx/b.ixd"), image(3 * kBlock, {kBlock - 5, 2 * kBlock + 100}, kNewName));
    EXPECT_EQ(dir.read("indexes/newidx/c.ixd"), "no name here");
    EXPECT_EQ(dir.read("indexes/newidx/part/d.ixd"), image(kBlock + 8, {kBlock}, kNewName));
    // No tool ran, and no backup copy is left behind.
    EXPECT_FALSE(dir.exists("standin.log"));
    EXPECT_EQ(snapshot(dir).size(), 4u);
}

TEST(RenindexFolder, RenamedOnlyWhenNamedAfterTheOldNameAsTyped) {
    struct Case {
        const char* oldName;
        const char* folder;      // relative to the run's directory
        const char* onDisk;      // the index folder's name before the run
        const char* afterwards;  // and after it
    } cases[] = {
        {"helpidx1", "indexes\\helpidx1", "helpidx1", "newidx"},
        {"helpidx1", "indexes/HelpIdx1", "HelpIdx1", "newidx"},       // lower-cased before the comparison
        {"HELPIDX1", "indexes\\helpidx1", "helpidx1", "helpidx1"},    // typed with capitals: never matches
        {"helpidx1", "indexes\\helpidx1\\", "helpidx1", "helpidx1"},  // an empty last component
    };
    for (const Case& c : cases) {
        TempDir dir;
        makeIndex(dir);
        if (std::string(c.onDisk) != "helpidx1")
            std::rename(dir.file("indexes/helpidx1").c_str(), dir.file(std::string("indexes/") + c.onDisk).c_str());
        RunResult r = runIn(dir, {c.oldName, "newidx", c.folder});
        EXPECT_EQ(r.status, 0) << c.folder;
        // The files are patched either way.
        EXPECT_EQ(dir.read(std::string("indexes/") + c.afterwards + "/part/d.ixd"),
                  image(kBlock + 8, {kBlock}, kNewName))
            << c.folder;
    }
}

TEST_F(Renindex, RefusalsAndEmptyFolders) {
    dir.write("emptyidx/sub/.keep", "");
    std::remove(dir.file("emptyidx/sub/.keep").c_str());  // a folder that holds only an empty folder
    auto before = snapshot(dir);
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{}, kUsage, 9},
        {{"helpidx1", "newidx"}, kUsage, 9},
        {{"helpidx1", "newidx", "nothere"}, "No index files could be found to rename in nothere.\n", 20},
        {{"helpidx1", "newidx", "emptyidx"}, "No index files could be found to rename in emptyidx.\n", 20},
        {{"helpidx1", "newindex9", "indexes\\helpidx1"},
         "Index names must not exceed 8 characters, and must be alphanumeric. \nIndex name newindex9 is ignored.\n",
         8},
        {{"helpidx12", "newidx", "indexes\\helpidx1"},
         "Index names must not exceed 8 characters, and must be alphanumeric. \nIndex name helpidx12 is ignored.\n",
         8},
    };
    for (const Case& c : cases) {
        RunResult r = run(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(snapshot(dir), before);
    }
}

// A file of the index that is there but cannot be opened would keep the old
// name inside a renamed index: the run fails and is taken back whole.
TEST_F(Renindex, AFileThatCannotBeOpenedFailsTheRunWhole) {
    auto before = snapshot(dir);
    const std::string f = "indexes\\helpidx1\\";
    // Every open of b.ixd fails as if another process held it.
    RunResult r = run({"helpidx1", "newidx", "indexes\\helpidx1"}, {{"KOH_FAULTS", "open:b.ixd:1:9:0"}});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.out, "Updating " + f + "a.ixd..Updating " + f + "b.ixd" + failed(f + "b.ixd") +
                         "Backing out creation of file " + f + "a.ixd\n" + failed(f + "b.ixd"));
    auto after = snapshot(dir);
    after.erase("standin.log");
    EXPECT_EQ(after, before);
}

TEST_F(Renindex, AShortWriteBacksOutEverythingAndLeavesTheFilesAsTheyWere) {
    dir.write("kohwebx.txt", "an unrelated file");
    auto before = snapshot(dir);
    const std::string f = "indexes\\helpidx1\\";
    // The second block written back to b.ixd keeps only 100 bytes.
    RunResult r = run({"helpidx1", "newidx", "indexes\\helpidx1"}, {{"KOH_FAULTS", "write:b.ixd:2:100"}});
    EXPECT_EQ(r.out, "Updating " + f + "a.ixd..Updating " + f + "b.ixd.." + failed(f + "b.ixd") +
                         "Backing out creation of file " + f + "a.ixd\nBacking out creation of file " + f + "b.ixd\n" +
                         failed(f + "b.ixd"));
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(dir.read("standin.log"),
              "[sxrss] [start] [server] cwd=[" + dir.path() + "] SXRINSTSRV=[" + dir.path() + "]\n");
    // Every file that was there is byte for byte as before, the folder kept
    // its name, and nothing was added but the stand-in's log.
    auto after = snapshot(dir);
    after.erase("standin.log");
    EXPECT_EQ(after, before);
}

TEST_F(Renindex, TheBackOutIsLoggedWithItsCommand) {
    RunResult r =
        run({"helpidx1", "newidx", "indexes\\helpidx1", "/quiet"},
            {{"KOH_FAULTS", "write:a.ixd:1"}, {"KOHCFG_LOG", dir.file("kohcfg.log")}, {"SXRINSTSRV", "/srv/sxr"}});
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.out, "Output will be written to log file " + dir.file("kohcfg.log") +
                         "\n(specified by KOHCFG_LOG environment variable)\n");
    const std::string f = "indexes\\helpidx1\\";
    EXPECT_EQ(dir.read("kohcfg.log"), "Updating " + f + "a.ixd." + failed(f + "a.ixd") +
                                          "Backing out creation of file " + f + "a.ixd\n" +
                                          "Trying command:[sxrss start server]\nRc was 0\n" + failed(f + "a.ixd"));
    EXPECT_EQ(dir.read("standin.log"), "[sxrss] [start] [server] cwd=[" + dir.path() + "] SXRINSTSRV=[/srv/sxr]\n");
    EXPECT_EQ(dir.read("indexes/helpidx1/a.ixd"), image(2 * kBlock, {0, kBlock - 3}, "HELPIDX1"));
}

// The help directory's own index files: the run journals inside the help
// directory, as every command does, never in its parent (there a journal
// that cannot be made, here a folder of that name, failed the run).
TEST(RenindexHelpDirectory, JournalsInsideTheHelpDirectory) {
    TempDir dir;
    dir.write("help/a.ixd", image(kBlock, {10}, "HELPIDX1"));
    ASSERT_EQ(mkdir(dir.file("kohelp.jnl").c_str(), 0755), 0);
    for (const std::string& folder : {dir.file("help"), std::string(".")}) {
        RunResult r = runIn(dir, {"helpidx1", "newidx", folder}, {}, "help");
        EXPECT_EQ(r.status, 0) << folder << "\n" << r.out;
        EXPECT_EQ(dir.read("help/a.ixd"), image(kBlock, {10}, kNewName)) << folder;
        EXPECT_FALSE(dir.exists("help/kohelp.jnl")) << folder;
        dir.write("help/a.ixd", image(kBlock, {10}, "HELPIDX1"));
    }
    struct stat st;
    EXPECT_TRUE(stat(dir.file("kohelp.jnl").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// An index renamed to its own name (or to it in other case, which names
// the same folder here) changes nothing: every file keeps its bytes and is
// the same file, the folder keeps its name, and the run succeeds with the
// messages of a rename.
TEST_F(Renindex, RenamedToItsOwnNameChangesNothing) {
    auto before = snapshot(dir);
    struct stat was;
    ASSERT_EQ(stat(dir.file("indexes/helpidx1/a.ixd").c_str(), &was), 0);
    const std::string f = "indexes\\helpidx1\\";
    for (const char* newName : {"helpidx1", "HELPIDX1", "HelpIdx1"}) {
        RunResult r = run({"helpidx1", newName, "indexes\\helpidx1"});
        EXPECT_EQ(r.status, 0) << newName << "\n" << r.out;
        EXPECT_EQ(r.out, "Updating " + f + "a.ixd..Updating " + f + "b.ixd..Updating " + f + "c.ixdUpdating " + f +
                             "part\\d.ixd.")
            << newName;
        EXPECT_EQ(snapshot(dir), before) << newName;
        struct stat now;
        ASSERT_EQ(stat(dir.file("indexes/helpidx1/a.ixd").c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino) << newName;
    }
}

}  // namespace
