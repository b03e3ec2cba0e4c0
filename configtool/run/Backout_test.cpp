/*
 * Runs the back-out against files on disk and compares three things: the text on standard output,
 * what is left in the test directory, and the log of the search commands that were run. Tests fill
 * the run's records through the tool's publication and recordRegisteredIndex, then call a back-out
 * function directly. The last test goes through runBackedOut instead, so that an exception picks
 * the handler. Expected output is compared whole, so the order of the walks and the message before
 * and after them are part of what is checked.
 */
#include "configtool/run/Backout.h"

#include <sys/stat.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/files/IOException.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "platform/failure.h"
#include "tests/support/StandinTest.h"

namespace {

// The write-failure message for one file. backOut prints it before and after the walks, so
// expectations use it twice.
const std::string kFailed(const std::string& file) {
    return "\nInsufficient disk space or unwritable directory while trying to write:\n " + file +
           ". \nFree some space and try again.\n";
}

class Backout : public StandinTest {
protected:
    // A tool object made as kohcfg makes it; its start-up prepares the records.
    void makeTool(std::vector<std::string> args) {
        // Inserted before the pointers below are taken, since the insertion can move the strings
        // and leave earlier pointers dangling. {"renindex"} becomes two arguments, "kohcfg" and
        // "renindex".
        args.insert(args.begin(), "kohcfg");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        // On a second call the new tool is built before reset destroys the old one.
        tool.reset(new ConfigTool(static_cast<int>(argv.size()), argv.data()));
        tool->fromDirectory = dir.c_str();
        tool->messages.setLogFile(nullptr);  // messages on the console, captured
    }
    // False for a missing path as well as for something that is not a directory.
    bool isDir(const std::string& rel) {
        struct stat st;
        return stat((dir + "/" + rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    std::unique_ptr<ConfigTool> tool;
};

TEST_F(Backout, CreatedFilesGoReplacedFilesComeBackDirectoriesInReverse) {
    makeTool({"renindex"});
    // Must exist before the run writes to it, so that the run replaces it and has earlier contents
    // to give back.
    put("old.toc", "before the run");
    std::string kept = dir + "/kept", a = dir + "/a", ab = dir + "/a/b";
    ASSERT_TRUE(tool->publication.makeDirectory(a.c_str()));
    ASSERT_TRUE(tool->publication.makeDirectory(ab.c_str()));
    ASSERT_TRUE(tool->publication.makeDirectory(kept.c_str()));
    put("kept/inside.txt", "from elsewhere");  // not the run's: the directory stays

    std::string made = dir + "/a/b/new.toc", old = dir + "/old.toc";
    const std::string written = "written by the run", rewritten = "rewritten";
    tool->publication.writeText(made.c_str(), written.c_str(), written.size());
    tool->publication.writeText(old.c_str(), rewritten.c_str(), rewritten.size());
    // Shows the new text in place first; otherwise finding the old text after the back-out would
    // prove nothing.
    ASSERT_EQ(get("old.toc"), rewritten);

    std::string out = captureStdout([&] { EXPECT_EQ(backOutAfterFailedWrite(IOException(old.c_str()), *tool), 8); });
    // Files come in recording order, directories in reverse: made as a, a/b, kept, they go as
    // kept, a/b, a. The directory kept is named although it stays, because the warning is printed
    // before the removal is tried.
    EXPECT_EQ(out, kFailed(old) + "Backing out creation of file " + made + "\nBacking out creation of file " + old +
                       "\nBacking out creation of directory " + kept + "\nBacking out creation of directory " + ab +
                       "\nBacking out creation of directory " + a + "\n" + kFailed(old));
    EXPECT_EQ(get("old.toc"), "before the run");
    EXPECT_FALSE(isDir("a"));
    EXPECT_EQ(get("kept/inside.txt"), "from elsewhere");
    // Only what was there before is left.
    EXPECT_EQ(slurp(standinLog), "[sxrss] [start] [server] cwd=[" + dir + "] SXRINSTSRV=[" + dir + "]\n");
}

TEST_F(Backout, IndexesAreDeletedWithTheToolsOfTheLanguage) {
    // No /lang gives the same tools as en_US. JA_jp shows that letter case does not matter, ko
    // that a country is not needed, and xja that ja counts only at the start of the name.
    struct Case {
        std::vector<std::string> args;
        const char* start;
        const char* del;
    } cases[] = {
        {{"install"}, "[sxrss] [start] [server]", "[sxrixdel]"},
        {{"install", "/lang", "en_US"}, "[sxrss] [start] [server]", "[sxrixdel]"},
        {{"install", "/lang", "JA_jp"}, "[sxwss] [-start] [dbcshelp]", "[sxwixdel]"},
        {{"install", "/lang", "zh_TW"}, "[sxwss] [-start] [dbcshelp]", "[sxwixdel]"},
        {{"install", "/lang", "ko"}, "[sxwss] [-start] [dbcshelp]", "[sxwixdel]"},
        {{"install", "/lang", "xja"}, "[sxrss] [start] [server]", "[sxrixdel]"},
    };
    setenv("SXRINSTSRV", "/srv/sxr", 1);  // plays no part in the back-out
    const std::string where = " cwd=[" + dir + "] SXRINSTSRV=[/srv/sxr]\n";
    for (const Case& c : cases) {
        // Commands add their lines to the log, so the lines of the previous case would spoil the
        // exact comparison below.
        unlink(standinLog.c_str());
        makeTool(c.args);
        recordRegisteredIndex(*tool, "HLPA0001");
        recordRegisteredIndex(*tool, "HLPB0002");
        std::string out = captureStdout([&] { backOutIndexes(*tool); });
        EXPECT_EQ(out, "Backing out registration of index HLPA0001\nBacking out registration of index HLPB0002\n");
        // Three lines for two indexes: the server start once, then one deletion for each name in
        // the order recorded.
        EXPECT_EQ(slurp(standinLog),
                  std::string(c.start) + where + c.del + " [HLPA0001]" + where + c.del + " [HLPB0002]" + where)
            << c.args.back();
    }
}

TEST_F(Backout, TheStartCommandRunsAlsoWithoutIndexesAndQuietHidesWarnings) {
    makeTool({"renindex", "/quiet"});
    std::string made = dir + "/new.toc";
    tool->publication.writeText(made.c_str(), "x", 1);
    std::string out = captureStdout([&] { backOutAfterFailedWrite(IOException(made.c_str()), *tool); });
    // The warning naming the file is hidden, but the error still appears twice; the file is
    // removed all the same.
    EXPECT_EQ(out, kFailed(made) + kFailed(made));
    EXPECT_FALSE(fileExists(diskFiles(), made.c_str()));
    // backOutIndexes runs the start command before its loop, so an empty list still logs this one
    // line.
    EXPECT_EQ(slurp(standinLog), "[sxrss] [start] [server] cwd=[" + dir + "] SXRINSTSRV=[" + dir + "]\n");
}

TEST_F(Backout, RegisteredIndexesAreKeptInOrderPastTheFirstHundreds) {
    makeTool({"install"});
    EXPECT_TRUE(tool->registeredIndexes.empty());
    // The temporary string ends with the statement, so the list must hold its own copy for the
    // comparison below to work.
    for (int i = 0; i < 1200; ++i) recordRegisteredIndex(*tool, ("IX" + std::to_string(i)).c_str());
    recordRegisteredIndex(*tool, "");
    recordRegisteredIndex(*tool, nullptr);
    // Still 1200, as the empty and the null name are not recorded.
    ASSERT_EQ(tool->registeredIndexes.size(), 1200u);
    for (size_t n = 0; n < tool->registeredIndexes.size(); ++n)
        EXPECT_EQ(tool->registeredIndexes[n], "IX" + std::to_string(n));
    // A new start-up begins with an empty list.
    makeTool({"install"});
    EXPECT_TRUE(tool->registeredIndexes.empty());
}

// Two edits at one offset: the "Insertion Error" page comes first, then the
// back-out as after a failed write.
TEST_F(Backout, AnInsertionErrorPrintsItsPageBeforeTheBackOut) {
    makeTool({"renindex", "/quiet"});
    // Nothing was recorded, yet the message comes twice: only kMsgDiskFull and
    // kMsgReadOnlyFileSystem are cut to one. The page appears despite /quiet, with the new text
    // before the recorded one.
    std::string out = captureStdout(
        [&] { EXPECT_EQ(backOutAfterFailedWrite(InsertionError("control/nav.htm", "two", "one"), *tool), 8); });
    EXPECT_EQ(out,
              "<html><head><title>Insertion Error</title></head><body bgcolor=\"#FFFFFF\"><p>"
              "Two substitutions were mapped to the same target:<br><plaintext>two\nand\none" +
                  kFailed("control/nav.htm") + kFailed("control/nav.htm"));
}

// An exception of any other kind backs out what the run already put in
// place (a directory it made, an index it registered, a file it staged), as a
// failed write does, and names what happened.
TEST_F(Backout, AnyOtherExceptionBacksOutTheRunAndNamesWhatHappened) {
    // The text expected in the message, and the throw that leads to it. The int is no
    // std::exception, so it reaches the catch-all handler and its fixed text.
    struct Case {
        const char* what;
        std::function<void()> raise;
    } cases[] = {
        {"std::bad_alloc", [] { throw std::bad_alloc(); }},
        {"program fault: a read-only node database is not edited",
         [] { throw platform::ProgramFault("a read-only node database is not edited"); }},
        {"a component archive is not written as a database: x.zip", [] { throw ArchiveDatabaseRefused("x.zip"); }},
        {"an exception of no known kind", [] { throw 7; }},
    };
    for (const Case& c : cases) {
        unlink(standinLog.c_str());
        makeTool({"install"});
        std::string made = dir + "/made", file = dir + "/made/new.toc";
        // Starts as success, so the check below fails unless runBackedOut really returned
        // kExitFailed.
        ExitStatus status = kExitOk;
        std::string out = captureStdout([&] {
            status = runBackedOut(*tool, (dir + "/kohelp.cfg").c_str(), [&] {
                EXPECT_TRUE(tool->publication.makeDirectory(made.c_str()));
                tool->publication.writeText(file.c_str(), "x", 1);
                recordRegisteredIndex(*tool, "HLPA0001");
                // Throws after all three records are made, so the command never returns and
                // run.publish() is not reached.
                c.raise();
                return kExitOk;
            });
        });
        EXPECT_EQ(status, kExitFailed) << c.what;
        const std::string frame = std::string("\nThe run stopped on an unexpected failure (") + c.what +
                                  "): everything it changed is put back.\n";
        // The walks in full order: files, directories, then indexes. The file must go first, as a
        // directory is removed only when empty.
        EXPECT_EQ(out, "Unidentified exception caught\n" + frame + "Backing out creation of file " + file +
                           "\nBacking out creation of directory " + made +
                           "\nBacking out registration of index HLPA0001\n" + frame)
            << c.what;
        EXPECT_FALSE(isDir("made")) << c.what;
        EXPECT_FALSE(fileExists(diskFiles(), "kohelp.jnl")) << c.what;
        EXPECT_NE(slurp(standinLog).find("[sxrixdel] [HLPA0001]"), std::string::npos) << c.what;
    }
}

}  // namespace
