// The in-memory database: its buffer, its growth and the file it writes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>

#include "helpdata/files/IOException.h"
#include "helpdata/nodedb/MemoryRootNode.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "platform/fault.h"
#include "tests/support/NodeTestFiles.h"

using namespace nodetest;

namespace {

class MemoryDatabase : public ScratchDir {
protected:
    void TearDown() override {
        run.publication.discardBackups();
        ScratchDir::TearDown();
    }
    // The names in the scratch directory.
    std::set<std::string> names() const {
        std::set<std::string> out;
        DIR* d = opendir(dir.c_str());
        while (struct dirent* e = d ? readdir(d) : nullptr)
            if (e->d_name[0] != '.') out.insert(e->d_name);
        if (d) closedir(d);
        return out;
    }
    mode_t modeOf(const std::string& rel) const {
        struct stat st;
        return lstat(path(rel).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    static void write(MemoryRootNode& db, const std::string& title, const char* file = nullptr) {
        Node n(&db);
        n.setTitle(title.c_str());
        n.setFile(file);
        n.level = 1;
        db.writeNode(&n);
    }
};

TEST_F(MemoryDatabase, StartsAsTheHeaderAndDoublesWhileSmall) {
    MemoryRootNode db(run.publication, path("m.toc").c_str(), &kNavigationLayout, RootNode::kCreate);
    EXPECT_EQ(db.size(), 1028);
    EXPECT_EQ(db.capacity(), 1040);
    EXPECT_EQ(Bytes(db.data(), db.data() + db.size()), Bytes(1028, 0));
    EXPECT_TRUE(db.load());
    write(db, "First");
    EXPECT_EQ(db.capacity(), 2080);
    EXPECT_EQ(db.size(), 1028 + 48);
    // A record longer than twice the capacity: several doublings at once.
    write(db, std::string(5000, 't'));
    EXPECT_EQ(db.capacity(), 8320);
    EXPECT_EQ(db.size(), 1028 + 48 + 5040);
    db.close();
    Bytes f = get("m.toc");
    EXPECT_EQ(f.size(), static_cast<size_t>(1028 + 48 + 5040));
    EXPECT_EQ(titleAt(kNav, f, 4), std::string(5000, 't'));
}

TEST_F(MemoryDatabase, GrowsByFixedStepsThenByHalves) {
    MemoryRootNode db(run.publication, path("g.toc").c_str(), &kNavigationLayout, RootNode::kCreate);
    const std::string title(16000, 'x');  // 16048-byte records
    long seen16k = 0, firstLarge = 0;
    while (db.size() < 1100000) {
        long before = db.capacity();
        write(db, title);
        long step = db.capacity() - before;
        if (step && db.size() >= 16384 && db.size() < 262144) seen16k = step;
        if (step && db.size() >= 262144 && !firstLarge) firstLarge = step;
    }
    EXPECT_EQ(seen16k, 16384);
    EXPECT_EQ(firstLarge, 262144);
    // Above that the capacity stays within half again the size.
    EXPECT_LE(db.capacity(), db.size() + db.size() / 2 + 262144);
    // From 1040 by 16384 at a time, then by whole 262144s.
    EXPECT_EQ((db.capacity() - 1040) % 16384, 0);
    db.close();
    EXPECT_EQ(static_cast<long>(get("g.toc").size()), db.size());
}

TEST_F(MemoryDatabase, CloseWritesTheBufferWithItsIndex) {
    MemoryRootNode db(run.publication, path("c.toc").c_str(), &kNavigationLayout, RootNode::kCreate);
    Node a(&db);
    a.setFile("a.htm");
    a.setTitle("A");
    ASSERT_TRUE(db.appendChild(&a));
    // The buffer's bucket table is still empty: not found before the close.
    EXPECT_EQ(db.findByFile("a.htm", -1), nullptr);
    // Nothing is on the disk until then.
    EXPECT_FALSE(exists("c.toc"));
    db.close();
    Bytes f = get("c.toc");
    EXPECT_EQ(Bytes(db.data(), db.data() + db.size()), f);
    EXPECT_EQ(rootOf(kNav, f), 1u);
    EXPECT_EQ(bucketOf(kNav, f, hashOf("a.htm")), 1u);
    EXPECT_EQ(names(), std::set<std::string>{"c.toc"});  // no temporary left
    NodeDatabase again(run.publication, path("c.toc").c_str(), &kNavigationLayout, RootNode::kRead);
    std::unique_ptr<Node> found(again.findByFile("A.HTM", 1));
    EXPECT_NE(found, nullptr);
}

TEST_F(MemoryDatabase, HeadsGivenByTheImportAreWrittenAsGiven) {
    MemoryRootNode db(run.publication, path("i.toc").c_str(), &kNavigationLayout, RootNode::kCreate);
    write(db, "A", "a.htm");
    write(db, "B", "b.htm");
    uint32_t heads[kBucketCount] = {};
    heads[7] = 3;  // whatever the import computed
    db.setBucketHeads(heads);
    db.setFirstChild(1);
    db.indexState = RootNode::kWriteHeads;
    db.writeNode(&db);
    db.close();
    Bytes f = get("i.toc");
    EXPECT_EQ(bucketOf(kNav, f, 7), 3u);
    EXPECT_EQ(bucketOf(kNav, f, hashOf("a.htm")), 0u);
    EXPECT_EQ(rootOf(kNav, f), 1u);
}

TEST_F(MemoryDatabase, TheRewrittenFileKeepsItsModeAndNoPlantedLinkIsFollowed) {
    put("victim", Bytes(3, 'v'));
    ASSERT_EQ(symlink(path("victim").c_str(), path("p.toc.kohnew").c_str()), 0);
    put("p.toc", Bytes(1040, 7));
    ASSERT_EQ(chmod(path("p.toc").c_str(), 0640), 0);
    MemoryRootNode db(run.publication, path("p.toc").c_str(), &kNavigationLayout, RootNode::kCreate);
    write(db, "A", "a.htm");
    db.close();
    EXPECT_EQ(get("victim"), Bytes(3, 'v'));
    EXPECT_EQ(Bytes(db.data(), db.data() + db.size()), get("p.toc"));
    EXPECT_EQ(modeOf("p.toc"), 0640u);
    struct stat st;
    ASSERT_EQ(lstat(path("p.toc.kohnew").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));  // left as it was
    // Only the backup of the run is new.
    std::set<std::string> seen = names();
    EXPECT_EQ(seen.size(), 4u);
    run.publication.discardBackups();
    EXPECT_EQ(names(), (std::set<std::string>{"p.toc", "p.toc.kohnew", "victim"}));
}

TEST_F(MemoryDatabase, AShortWriteAtCloseLeavesTheFile) {
    put("s.toc", Bytes(1040, 7));
    ASSERT_EQ(chmod(path("s.toc").c_str(), 0604), 0);
    MemoryRootNode db(run.publication, path("s.toc").c_str(), &kNavigationLayout, RootNode::kCreate);
    write(db, "A", "a.htm");
    platform::fault::shortWrite("s.toc.kohnew", 1, 100);
    try {
        db.close();
        FAIL() << "no IOException";
    } catch (const IOException& e) {
        EXPECT_EQ(std::string(e.name()), path("s.toc"));
    }
    // The file stays as it was, before and after the back-out, with its
    // mode; neither the temporary nor a copy stays.
    EXPECT_EQ(get("s.toc"), Bytes(1040, 7));
    EXPECT_TRUE(run.publication.createdFiles().contains(path("s.toc").c_str()));
    run.publication.backOutFile(path("s.toc").c_str());
    EXPECT_EQ(get("s.toc"), Bytes(1040, 7));
    EXPECT_EQ(modeOf("s.toc"), 0604u);
    EXPECT_EQ(names(), std::set<std::string>{"s.toc"});
}

TEST_F(MemoryDatabase, OpensAnExistingFileIntoTheBuffer) {
    HandFile h(kNav);
    Rec r;
    r.file = "x.htm";
    r.title = "X";
    h.add(r);
    h.root(1);
    h.bucket(hashOf("x.htm"), 1);
    put("e.toc", h.bytes);
    MemoryRootNode db(run.publication, path("e.toc").c_str(), &kNavigationLayout, RootNode::kUpdate);
    EXPECT_EQ(db.size(), static_cast<long>(h.bytes.size()));
    EXPECT_EQ(db.capacity(), static_cast<long>((h.bytes.size() / 16 + 1) * 16));
    std::unique_ptr<Node> x(db.findByFile("x.htm", -1));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(db.bucketTail(hashOf("x.htm")), 1u);
    db.close();
    EXPECT_EQ(get("e.toc"), h.bytes);
    // An update open that fails is reported at close, not passed over.
    ASSERT_EQ(mkdir(path("dir.toc").c_str(), 0755), 0);
    MemoryRootNode bad(run.publication, path("dir.toc").c_str(), &kNavigationLayout, RootNode::kUpdate);
    EXPECT_TRUE(bad.openFailed());
    EXPECT_THROW(bad.close(), IOException);
}

}  // namespace

namespace {

// A database made of given bytes: nothing touches its file before close,
// which writes it whole (finishing the index first); finishIndex alone
// writes the heads into the buffer.
TEST_F(MemoryDatabase, MadeOfBytesWritesItsFileOnlyWhenClosed) {
    HandFile f(kNav);
    f.add({0, 0, 0, 0, 0, 0, 0, 1, 1, "a.htm", "A"});
    f.root(1);
    f.bucket(hashOf("a.htm"), 1);
    put("old.toc", Bytes(1028, 0));
    {
        MemoryRootNode db(run.publication, path("old.toc").c_str(), &kNavigationLayout, f.bytes.data(),
                          static_cast<long>(f.bytes.size()));
        EXPECT_EQ(db.firstChildId, 1u);
        EXPECT_EQ(db.bucketHead(hashOf("a.htm")), 1u);
        std::unique_ptr<Node> a(db.findByFile("A.HTM", -1));
        ASSERT_TRUE(a);
        EXPECT_STREQ(a->getTitle(), "A");
        Node b(&db);
        b.setFile("b.htm");
        b.setTitle("B");
        db.appendChild(&b);  // a new head of b.htm's bucket
        EXPECT_EQ(get("old.toc"), Bytes(1028, 0));
        db.finishIndex();
        EXPECT_EQ(bucketOf(kNav, Bytes(db.data(), db.data() + db.size()), hashOf("b.htm")), b.recordId);
        EXPECT_EQ(get("old.toc"), Bytes(1028, 0));
    }
    EXPECT_EQ(get("old.toc"), Bytes(1028, 0));  // released without close: untouched

    MemoryRootNode db(run.publication, path("old.toc").c_str(), &kNavigationLayout, f.bytes.data(),
                      static_cast<long>(f.bytes.size()));
    db.close();
    EXPECT_EQ(get("old.toc"), f.bytes);
    EXPECT_TRUE(run.publication.createdFiles().contains(path("old.toc").c_str()));
}

}  // namespace
