// The one writer of a kohcfg run: what it stages, finishes, drops,
// publishes and takes back, seen through the files on the disk and through
// the run's own view.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "helpdata/files/FileStream.h"
#include "helpdata/files/IOException.h"
#include "helpdata/publish/Publication.h"
#include "platform/errors.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "tests/support/TestRun.h"

namespace {

class PublicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kohpubXXXXXX";
        dir = mkdtemp(tmpl);
        platform::fault::clear();
    }
    void TearDown() override {
        platform::fault::clear();
        run.publication.end();
        (void)std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string path(const std::string& rel) { return dir + "/" + rel; }
    void put(const std::string& rel, const std::string& bytes) { std::ofstream(path(rel), std::ios::binary) << bytes; }
    std::string get(const std::string& rel) {
        std::ifstream in(path(rel), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The file as the run reads it; "(missing)" when it cannot be opened.
    std::string seen(const std::string& rel) {
        FileStream in(run.publication, path(rel).c_str(), "rb", -1);
        if (!in.isOpen()) return "(missing)";
        std::string bytes(static_cast<size_t>(in.size()), '\0');
        bytes.resize(in.read(&bytes[0], 1, bytes.size()));
        return bytes;
    }
    std::set<std::string> names() {
        std::set<std::string> out;
        platform::DirReader reader;
        if (!reader.open(dir.c_str())) return out;
        platform::DirItem item;
        while (reader.next(item))
            if (item.name != "." && item.name != "..") out.insert(item.name);
        return out;
    }
    unsigned modeOf(const std::string& rel) {
        struct stat st;
        return stat(path(rel).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // Begins a run whose "kohelp.cfg" is in the scratch directory.
    void begin() { ASSERT_EQ(run.publication.begin(path("kohelp.cfg").c_str()), Publication::RunStart::kBegun); }
    void writeWhole(const std::string& rel, const std::string& bytes) {
        std::unique_ptr<WrittenFile> out = run.publication.create(path(rel).c_str());
        ASSERT_NE(out, nullptr);
        out->write(bytes.data(), bytes.size());
        out->finish();
    }

    std::string dir;
    TestRun run;
};

TEST_F(PublicationTest, ABegunRunPublishesOnlyWhenItSucceeds) {
    put("old.toc", "before");
    begin();
    writeWhole("old.toc", "after");
    writeWhole("new.toc", "fresh");
    run.publication.remove(path("gone.htm").c_str());  // not there: nothing to do
    put("gone.htm", "x");
    run.publication.remove(path("gone.htm").c_str());
    // Nothing a reader opens has changed; the run sees its own changes.
    EXPECT_EQ(get("old.toc"), "before");
    EXPECT_FALSE(platform::fileExists(path("new.toc").c_str()));
    EXPECT_EQ(get("gone.htm"), "x");
    EXPECT_EQ(seen("old.toc"), "after");
    EXPECT_EQ(seen("new.toc"), "fresh");
    EXPECT_EQ(seen("gone.htm"), "(missing)");
    EXPECT_TRUE(run.publication.exists(path("new.toc").c_str()));
    EXPECT_FALSE(run.publication.exists(path("gone.htm").c_str()));

    EXPECT_TRUE(run.publication.publish());
    EXPECT_FALSE(run.publication.publish());  // once
    EXPECT_EQ(get("old.toc"), "after");
    EXPECT_EQ(get("new.toc"), "fresh");
    EXPECT_FALSE(platform::fileExists(path("gone.htm").c_str()));
    run.publication.end();
    EXPECT_EQ(names(), (std::set<std::string>{"old.toc", "new.toc"}));
}

TEST_F(PublicationTest, ARolledBackRunLeavesEveryFileAsItWas) {
    put("old.toc", "before");
    ASSERT_EQ(chmod(path("old.toc").c_str(), 0604), 0);
    put("gone.htm", "x");
    ASSERT_EQ(mkdir(path("tree").c_str(), 0777), 0);
    put("tree/in.htm", "inside");
    begin();
    writeWhole("old.toc", "after");
    writeWhole("new.toc", "fresh");
    run.publication.remove(path("gone.htm").c_str());
    run.publication.removeTree(path("tree").c_str());
    ASSERT_TRUE(run.publication.makeDirectory(path("made").c_str()));
    std::unique_ptr<WrittenFile> scratch = run.publication.scratch(path("nav"), nullptr, true);
    ASSERT_NE(scratch, nullptr);
    scratch->finish();
    EXPECT_EQ(run.publication.createdDirectories().count(), 1);
    EXPECT_TRUE(run.publication.createdFiles().contains(path("new.toc").c_str()));
    EXPECT_TRUE(run.publication.createdFiles().contains(scratch->name().c_str()));

    run.publication.rollBack();
    platform::removeDirectory(path("made").c_str());  // the back-out's walk over the directories
    run.publication.end();
    EXPECT_EQ(get("old.toc"), "before");
    EXPECT_EQ(modeOf("old.toc"), 0604u);
    EXPECT_EQ(get("gone.htm"), "x");
    EXPECT_EQ(get("tree/in.htm"), "inside");
    EXPECT_EQ(names(), (std::set<std::string>{"old.toc", "gone.htm", "tree"}));
}

TEST_F(PublicationTest, ChangeCopiesTheFileAsTheRunSeesIt) {
    put("db", "abcd");
    begin();
    std::unique_ptr<WrittenFile> first = run.publication.change(path("db").c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->stream().seek(1, SEEK_SET));
    first->write("XY", 2);
    first->finish();
    // A second change opens the run's own version again.
    std::unique_ptr<WrittenFile> second = run.publication.change(path("db").c_str());
    ASSERT_NE(second, nullptr);
    char bytes[4];
    ASSERT_EQ(second->stream().read(bytes, 1, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), "aXYd");
    second->finish();
    EXPECT_EQ(get("db"), "abcd");
    run.publication.publish();
    EXPECT_EQ(get("db"), "aXYd");
    // A file the run removes cannot be changed.
    run.publication.remove(path("db").c_str());
    EXPECT_EQ(run.publication.change(path("db").c_str()), nullptr);
}

TEST_F(PublicationTest, ADroppedOrFailedVersionLeavesTheFile) {
    put("keep", "kept");
    begin();
    std::unique_ptr<WrittenFile> out = run.publication.create(path("keep").c_str());
    ASSERT_NE(out, nullptr);
    out->write("partial", 7);
    out->drop();
    EXPECT_EQ(seen("keep"), "kept");
    // A short write drops the version and names the file it stood for.
    platform::fault::shortWrite("keep", 1, 2);
    out = run.publication.create(path("keep").c_str());
    ASSERT_NE(out, nullptr);
    try {
        out->write("replacement", 11);
        FAIL() << "no IOException";
    } catch (const IOException& e) {
        EXPECT_EQ(std::string(e.name()), path("keep"));
    }
    EXPECT_EQ(seen("keep"), "kept");
    run.publication.publish();
    EXPECT_EQ(get("keep"), "kept");
    run.publication.end();
    EXPECT_EQ(names(), std::set<std::string>{"keep"});
}

TEST_F(PublicationTest, AVersionThatCannotBeMadeChangesNothing) {
    put("keep", "kept");
    begin();
    platform::fault::failOpen("keep.kohnew", 1, platform::kErrLocked, 0);
    EXPECT_EQ(run.publication.create(path("keep").c_str(), path("keep.kohnew").c_str()), nullptr);
    EXPECT_EQ(run.publication.change(path("keep").c_str()), nullptr);
    platform::fault::clear();
    EXPECT_THROW(run.publication.copy(path("nosource").c_str(), path("keep").c_str()), IOException);
    run.publication.publish();
    run.publication.end();
    EXPECT_EQ(get("keep"), "kept");
    EXPECT_EQ(names(), std::set<std::string>{"keep"});
}

TEST_F(PublicationTest, AFailedRenameAtPublicationIsTakenBack) {
    put("a.toc", "old a");
    put("b.toc", "old b");
    begin();
    writeWhole("a.toc", "new a");
    writeWhole("b.toc", "new b");
    platform::fault::failRename("b.toc", 1, platform::kErrLocked);
    EXPECT_THROW(run.publication.publish(), IOException);
    platform::fault::clear();
    run.publication.rollBack();
    run.publication.end();
    EXPECT_EQ(get("a.toc"), "old a");
    EXPECT_EQ(get("b.toc"), "old b");
    EXPECT_EQ(names(), (std::set<std::string>{"a.toc", "b.toc"}));
}

TEST_F(PublicationTest, ASecondWriterFindsTheJournalLocked) {
    begin();
    TestRun other;
    EXPECT_EQ(other.publication.begin(path("kohelp.cfg").c_str()), Publication::RunStart::kLocked);
    run.publication.end();
    EXPECT_EQ(other.publication.begin(path("kohelp.cfg").c_str()), Publication::RunStart::kBegun);
    other.publication.end();
}

TEST_F(PublicationTest, AnInterruptIsRaisedAtTheNextSafePoint) {
    put("db", "abcd");
    begin();
    run.interrupts.arm();
    std::unique_ptr<WrittenFile> out = run.publication.create(path("db").c_str());
    ASSERT_NE(out, nullptr);
    raise(SIGTERM);
    EXPECT_THROW(out->write("x", 1), Interrupted);
    EXPECT_THROW(run.publication.open(path("db").c_str(), "rb"), Interrupted);
    run.interrupts.disarm();
    out->drop();
    EXPECT_EQ(get("db"), "abcd");
}

// Without a begun run each file goes into place when it is finished, its
// old state kept until the back-out or discardBackups.
TEST_F(PublicationTest, BackOutRestoresRewrittenFilesAndRemovesNewOnes) {
    put("old.toc", "before");
    ASSERT_EQ(chmod(path("old.toc").c_str(), 0640), 0);
    std::string oldPath = path("old.toc"), newPath = path("new.toc");
    run.publication.writeText(oldPath.c_str(), "after", 5);
    run.publication.writeText(newPath.c_str(), "fresh", 5);
    EXPECT_EQ(get("old.toc"), "after");
    EXPECT_EQ(get("new.toc"), "fresh");
    // Written again: the back-out still brings the first state back.
    run.publication.writeText(oldPath.c_str(), "later", 5);
    run.publication.backOutFile(oldPath.c_str());
    run.publication.backOutFile(newPath.c_str());
    EXPECT_EQ(get("old.toc"), "before");
    EXPECT_EQ(modeOf("old.toc"), 0640u);  // restored with its mode
    EXPECT_FALSE(platform::fileExists(newPath.c_str()));
    // Nothing but the restored file is left.
    EXPECT_EQ(names(), std::set<std::string>{"old.toc"});
}

TEST_F(PublicationTest, DiscardBackupsKeepsTheNewContent) {
    put("cfg", "v1");
    ASSERT_EQ(chmod(path("cfg").c_str(), 0604), 0);
    std::string p = path("cfg");
    run.publication.writeText(p.c_str(), "v2", 2);
    run.publication.discardBackups();
    EXPECT_EQ(get("cfg"), "v2");
    EXPECT_EQ(modeOf("cfg"), 0604u);  // the file it replaced gave it its mode
    EXPECT_EQ(names(), std::set<std::string>{"cfg"});
}

// The library used alone puts each file in place as it is finished, and
// the clean-up after another file's publication never takes a version that
// is still being written.
TEST_F(PublicationTest, AVersionStillBeingWrittenSurvivesAnothersPublication) {
    put("a.toc", "old a");
    put("b.toc", "old b");
    std::unique_ptr<WrittenFile> a = run.publication.create(path("a.toc").c_str());
    ASSERT_NE(a, nullptr);
    a->write("new ", 4);
    writeWhole("b.toc", "new b");
    run.publication.discardBackups();
    EXPECT_EQ(get("b.toc"), "new b");
    EXPECT_EQ(get("a.toc"), "old a");
    a->write("a", 1);
    a->finish();
    run.publication.discardBackups();
    EXPECT_EQ(get("a.toc"), "new a");
    EXPECT_EQ(names(), (std::set<std::string>{"a.toc", "b.toc"}));
}

TEST_F(PublicationTest, CopyRecordsTheDestinationAndThrowsOnFailure) {
    put("src", std::string(5000, 's'));
    put("dst", "old");
    std::string dst = path("dst");
    run.publication.copy(path("src").c_str(), dst.c_str());
    EXPECT_EQ(get("dst"), std::string(5000, 's'));
    EXPECT_TRUE(run.publication.createdFiles().contains(dst.c_str()));

    put("dst2", "keep");
    platform::fault::shortWrite("dst2", 1, 1);
    try {
        run.publication.copy(path("src").c_str(), path("dst2").c_str());
        FAIL() << "no IOException";
    } catch (const IOException& e) {
        EXPECT_EQ(std::string(e.name()), path("dst2"));
    }
    EXPECT_EQ(get("dst2"), "keep");
    EXPECT_THROW(run.publication.copy(path("nosrc").c_str(), path("dst3").c_str()), IOException);
}

// A removal through a link fails with message 121, and nothing goes.
TEST_F(PublicationTest, NothingIsRemovedThroughALink) {
    ASSERT_EQ(std::system(("mkdir -p '" + path("w") + "' '" + path("elsewhere/sub") + "'").c_str()), 0);
    ASSERT_EQ(symlink(path("elsewhere").c_str(), path("w/link").c_str()), 0);
    put("elsewhere/sub/x.htm", "outside");
    try {
        run.publication.removeIn(path("w").c_str(), "link/sub/x.htm");
        ADD_FAILURE() << "no exception";
    } catch (const IOException& e) {
        EXPECT_EQ(std::string(e.name()), path("w") + "\\link");
        EXPECT_EQ(e.message(), 121);
    }
    run.publication.discardBackups();
    EXPECT_EQ(get("elsewhere/sub/x.htm"), "outside");
}

// A file of the run's own goes when its holder goes; one whose removal
// fails then is removed again, or named, at the run's end.
TEST_F(PublicationTest, AScratchFileGoesWithItsHolderOrAtTheRunsEnd) {
    begin();
    std::string made;
    {
        std::unique_ptr<WrittenFile> w = run.publication.scratch(path("nav"), "nav", false);
        ASSERT_NE(w, nullptr);
        w->finish();
        made = w->name();
        ScratchFile held(run.publication, made);
        ScratchFile moved = std::move(held);
        EXPECT_EQ(held.path(), "");
        EXPECT_TRUE(platform::isPlainFile(made.c_str()));
    }
    EXPECT_FALSE(platform::fileExists(made.c_str()));

    std::unique_ptr<WrittenFile> w = run.publication.scratch(path("nav"), "nav", false);
    ASSERT_NE(w, nullptr);
    w->finish();
    made = w->name();
    platform::fault::failCall(platform::fault::Call::kUnlink, "nav*", 1, platform::kErrLocked);
    ScratchFile(run.publication, made).remove();
    EXPECT_TRUE(platform::isPlainFile(made.c_str()));
    ASSERT_TRUE(run.publication.publish());
    run.publication.end();
    EXPECT_FALSE(platform::fileExists(made.c_str()));
    EXPECT_FALSE(run.publication.leftBehind());
}

// What an outside program left in its work folder goes, links as links;
// the folder stays, and nothing outside it is touched.
TEST_F(PublicationTest, AWorkFolderIsEmptiedWithoutFollowingALink) {
    ASSERT_EQ(std::system(("mkdir -p '" + path("work/sub/deeper") + "' '" + path("outside") + "'").c_str()), 0);
    put("work/a.tmp", "a");
    put("work/sub/b.tmp", "b");
    put("work/sub/deeper/c.tmp", "c");
    put("outside/keep.ixd", "keep");
    ASSERT_EQ(symlink(path("outside").c_str(), path("work/dirlink").c_str()), 0);
    ASSERT_EQ(symlink(path("outside/keep.ixd").c_str(), path("work/filelink").c_str()), 0);
    ASSERT_EQ(symlink(path("outside").c_str(), path("work/sub/deeplink").c_str()), 0);
    EXPECT_TRUE(run.publication.emptyWorkFolder(path("work").c_str()));
    platform::DirReader reader;
    ASSERT_TRUE(reader.open(path("work").c_str()));
    platform::DirItem item;
    std::set<std::string> left;
    while (reader.next(item))
        if (item.name != "." && item.name != "..") left.insert(item.name);
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(get("outside/keep.ixd"), "keep");
    // A folder that is not there has nothing to remove; one that cannot be
    // emptied says so.
    EXPECT_TRUE(run.publication.emptyWorkFolder(path("none").c_str()));
    put("work/d.tmp", "d");
    platform::fault::failCall(platform::fault::Call::kUnlink, "d.tmp", 1);
    EXPECT_FALSE(run.publication.emptyWorkFolder(path("work").c_str()));
}

TEST_F(PublicationTest, MakeDirectoryRecordsOnlySuccess) {
    int before = run.publication.createdDirectories().count();
    EXPECT_TRUE(run.publication.makeDirectory(path("d1").c_str()));
    EXPECT_FALSE(run.publication.makeDirectory(path("d1").c_str()));
    EXPECT_EQ(run.publication.createdDirectories().count(), before + 1);
}

}  // namespace

namespace {

struct TraceLine {
    std::string kind;
    std::string path;
};

std::vector<TraceLine> readTrace(const std::string& file) {
    std::vector<TraceLine> lines;
    std::ifstream in(file);
    for (std::string kind, p; in >> kind && std::getline(in >> std::ws, p);) lines.push_back({kind, p});
    return lines;
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Whether the last component of p is a kept copy's ("<name>.kohbak" and six characters).
bool isKeptCopy(const std::string& p) {
    std::string name = p.substr(p.find_last_of('/') + 1);
    size_t tag = name.rfind(".kohbak");
    return tag != std::string::npos && name.size() == tag + 7 + 6;
}

std::string parentDirectory(const std::string& p) { return p.substr(0, p.find_last_of('/')); }

}  // namespace

// The record of a kept copy is on the disk before the copy is made (a
// second name linked, or a folder renamed), and the copies' removal is on
// the disk before the journal goes: a power cut leaves no copy that no
// journal names.
TEST_F(PublicationTest, ACopysRecordIsFlushedBeforeTheCopyAndItsRemovalBeforeTheJournalGoes) {
    enum Change { kReplace, kRemove, kRemoveTree };
    struct Case {
        const char* what;
        Change change;
    } cases[] = {{"a file replaced", kReplace}, {"a file removed", kRemove}, {"a folder removed", kRemoveTree}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("a.toc", "old a");
        put("b.toc", "old b");
        ASSERT_EQ(mkdir(path("idx").c_str(), 0755), 0);
        put("idx/f.ixd", "index");
        std::string trace = path("trace");
        platform::fault::traceTo(trace);
        begin();
        if (c.change == kReplace) {
            writeWhole("a.toc", "new a");
            writeWhole("b.toc", "new b");
        } else if (c.change == kRemove) {
            run.publication.remove(path("a.toc").c_str());
            run.publication.remove(path("b.toc").c_str());
        } else {
            run.publication.removeTree(path("idx").c_str());
        }
        ASSERT_TRUE(run.publication.publish());
        run.publication.end();
        platform::fault::traceTo("");
        std::vector<TraceLine> lines = readTrace(trace);
        ASSERT_FALSE(lines.empty());

        int copies = 0, removals = 0;
        size_t journalGone = lines.size();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == "unlink" && endsWith(lines[i].path, "/kohelp.jnl")) journalGone = i;
        ASSERT_LT(journalGone, lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            const TraceLine& l = lines[i];
            bool makesCopy = l.kind == "link" || (l.kind == "rename" && isKeptCopy(l.path));
            if (makesCopy) {
                ++copies;
                // Since the journal's last write, its fsync.
                bool written = false, flushed = false;
                for (size_t j = i; j-- > 0 && !written;) {
                    if (!endsWith(lines[j].path, "/kohelp.jnl")) continue;
                    if (lines[j].kind == "write") written = true;
                    else if (lines[j].kind == "fsync") flushed = true;
                }
                EXPECT_TRUE(written && flushed) << "copy at trace line " << i << " (" << l.kind << " " << l.path << ")";
            }
            if (l.kind == "unlink" && isKeptCopy(l.path)) {
                ++removals;
                EXPECT_LT(i, journalGone);
                bool synced = false;
                for (size_t j = i + 1; j < journalGone; ++j)
                    synced = synced || (lines[j].kind == "dirsync" && lines[j].path == parentDirectory(l.path));
                EXPECT_TRUE(synced) << "removal at trace line " << i << " (" << l.path << ")";
            }
        }
        EXPECT_EQ(copies, c.change == kRemoveTree ? 1 : 2);
        EXPECT_EQ(removals, c.change == kRemoveTree ? 1 : 2);
        for (const std::string& name : names()) EXPECT_EQ(name.find(".koh"), std::string::npos) << name;
        (void)std::system(("rm -rf '" + dir + "'/*").c_str());
    }
}

// A journal made by hand (or damaged) makes the roll-back remove only the
// files of the exact forms that a run makes: a version built aside (a name,
// ".kohnew", six lower-case letters or digits) or a scratch file (one of
// the scratch bases and six characters). Any other name is left alone with
// message 103.
TEST_F(PublicationTest, RollBackRemovesOnlyNamesOfTheRunsOwnForms) {
    struct Case {
        const char* name;
        bool removed;
    } cases[] = {
        {"changelog", false},  // ends in six lower-case letters
        {"catalog", false},
        {"main.toc.kohnewab12cd", true},
        {"main.toc.kohnewAB12CD", false},   // the random part is lower case
        {"main.toc.kohnewab12c", false},    // five characters
        {"main.toc.kohnewab12cde", false},  // seven
        {".kohnewab12cd", false},           // no stem
        {"main.toc.kohnew-b12cd", false},
        {"main.timab12cd", true},
        {"my-c.timab12cd", false},  // a component's name is alphanumeric
        {".timab12cd", false},
        {"up.htmab12cd", true},
        {"news.htmab12cd", false},
        {"kohixlab12cd", true},
        {"navab12cd", true},
        {"navhtmab12cd", true},
        {"mynavab12cd", false},
        {"main.toc.kohbakab12cd", false},  // a kept copy is no file the run made
    };
    std::string text = "KOHJNL 1\n" + encodeJournalRecord({JournalRecord::kBegin, "regen", ""});
    for (const Case& c : cases) {
        put(c.name, c.name);
        text += encodeJournalRecord({JournalRecord::kFile, c.name, ""});
    }
    put("kohelp.jnl", text);
    testing::internal::CaptureStdout();
    run.publication.recover(path("kohelp.cfg").c_str());
    std::string out = testing::internal::GetCapturedStdout();
    std::set<std::string> left = names();
    for (const Case& c : cases) {
        EXPECT_EQ(left.count(c.name), c.removed ? 0u : 1u) << c.name;
        std::string refused = "names " + path(c.name) + ", which is not a file kohcfg makes";
        EXPECT_EQ(out.find(refused) != std::string::npos, !c.removed) << c.name << "\n" << out;
    }
    EXPECT_NE(out.find("An interrupted run of kohcfg regen was rolled back"), std::string::npos) << out;
    EXPECT_FALSE(left.count("kohelp.jnl"));
    EXPECT_FALSE(run.publication.leftBehind());
}
