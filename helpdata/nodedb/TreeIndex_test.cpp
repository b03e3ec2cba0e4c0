// The tree index: what it answers for a plain tree, the databases it
// refuses, and the entries the attach operations place, which lookups by
// file see after a checkpoint and which enter the chains in tree order.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "helpdata/nodedb/MemoryRootNode.h"
#include "helpdata/nodedb/TreeIndex.h"
#include "tests/support/NodeTestFiles.h"

using namespace nodetest;

namespace {

HandFile product() { return chainsOutOfTreeOrder(); }

// The run the databases belong to.
TestRun& testRun() {
    static TestRun run;
    return run;
}

// Never closed, so nothing is written there.
std::unique_ptr<MemoryRootNode> inMemory(const Bytes& bytes, const char* path = "/nonexistent/t.toc") {
    return std::make_unique<MemoryRootNode>(testRun().publication, path, &kNavigationLayout, bytes.data(),
                                            static_cast<long>(bytes.size()));
}

// A node of no database with the strings given, to compare with.
struct Probe {
    Probe(const char* file, const char* title) : node(nullptr) {
        node.setFile(file);
        node.setTitle(title);
    }
    Node node;
};

TEST(TreeIndex, AnswersForAPlainTree) {
    auto db = inMemory(product().bytes);
    TreeIndex index;
    ASSERT_TRUE(index.build(db.get()));
    EXPECT_EQ(db->treeIndex(), &index);

    EXPECT_EQ(index.lastChild(0), 4u);
    EXPECT_EQ(index.lastChild(1), 7u);
    EXPECT_EQ(index.lastChild(4), 13u);
    EXPECT_EQ(index.lastChild(7), 0u);

    struct Equal {
        uint32_t parent;
        const char* file;
        const char* title;
        uint32_t id;
    } equal[] = {
        {4, "x.htm", "Second", 10}, {4, "x.htm", "First", 0}, {1, "x.htm", "First", 7},
        {4, nullptr, "Notes", 13},  {4, "x.htm", nullptr, 0}, {0, "b.htm", "B", 4},
    };
    for (const Equal& e : equal) {
        Probe p(e.file, e.title);
        EXPECT_EQ(index.equalChild(e.parent, &p.node), e.id) << e.parent << " " << e.title;
    }

    // The chain's first match, in any case, with "\" read as "/".
    EXPECT_EQ(index.entryForFile("X.HTM"), 10u);
    EXPECT_EQ(index.entryForFile("a.htm"), 1u);
    EXPECT_EQ(index.entryForFile("missing.htm"), 0u);
    EXPECT_EQ(index.entryForFile(""), 0u);
    // The tree editing operations ask the index.
    std::unique_ptr<Node> b(loadNode(4, db.get()));
    std::unique_ptr<Node> x2(loadNode(10, db.get()));
    NodeRef last = x2->lastSibling();
    EXPECT_EQ(last->recordId, 13u);
    std::unique_ptr<Node> child(b->lastChild());
    EXPECT_EQ(child->recordId, 13u);
    Probe notes(nullptr, "Notes");
    NodeRef found = x2->findSibling(&notes.node);
    EXPECT_EQ(found->recordId, 13u);
}

TEST(TreeIndex, RefusesWhatIsNotAPlainTree) {
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    } cases[] = {
        {"an entry reached twice", [](Bytes& f) { putLE(f, kNav.offsetOf(4) + 18, 1, 4); }},
        {"a parent link elsewhere", [](Bytes& f) { putLE(f, kNav.offsetOf(7) + 6, 4, 4); }},
        {"a previous link elsewhere", [](Bytes& f) { putLE(f, kNav.offsetOf(4) + 14, 0, 4); }},
        {"a free record in the tree", [](Bytes& f) { putLE(f, kNav.offsetOf(7) + 2, 4, 1); }},
        {"a link past the file", [](Bytes& f) { putLE(f, kNav.offsetOf(7) + 10, 4000, 4); }},
        {"a chain finding an entry outside the tree",
         [](Bytes& f) {
             Bytes stray = record(kNav, {0, 0, 0, 0, 0, 0, 0, 1, 1, "s.htm", "Stray"});  // 16
             f.insert(f.end(), stray.begin(), stray.end());
             putLE(f, hashOf("s.htm") * 4, 16, 4);
         }},
    };
    for (const Case& c : cases) {
        Bytes f = product().bytes;
        c.damage(f);
        auto db = inMemory(f);
        TreeIndex index;
        EXPECT_FALSE(index.build(db.get())) << c.what;
        EXPECT_EQ(db->treeIndex(), nullptr) << c.what;
    }
    // A free record in a chain is passed over, as a lookup passes over it.
    Bytes f = product().bytes;
    putLE(f, kNav.offsetOf(10) + 22, 0, 4);
    Bytes freed = record(kNav, {4, 0, 0, 0, 0, 0, 7, 1, 2, "x.htm", "Gone"});  // 16
    f.insert(f.end(), freed.begin(), freed.end());
    putLE(f, hashOf("x.htm") * 4, 16, 4);
    auto db = inMemory(f);
    TreeIndex index;
    EXPECT_TRUE(index.build(db.get()));
    EXPECT_EQ(index.entryForFile("x.htm"), 7u);
}

class Placing : public ScratchDir {
protected:
    void TearDown() override {
        run.publication.discardBackups();
        ScratchDir::TearDown();
    }
};

// Entries placed become visible to lookups by file at the checkpoint, the
// first in tree order winning; the chains written then are those a rebuild
// in tree order writes.
TEST_F(Placing, CheckpointEntersThePlacedEntriesInTreeOrder) {
    auto db = inMemory(product().bytes, path("p.toc").c_str());
    TreeIndex index;
    ASSERT_TRUE(index.build(db.get()));
    HandFile s(kNav);                                      // [ P(p.htm New), Q(x.htm Late) ], [ Z(x.htm Front) ]
    s.add({0, 0, 0, 0, 0, 4, 0, 2, 1, "p.htm", "New"});    // 1
    s.add({0, 0, 0, 0, 1, 0, 0, 2, 1, "x.htm", "Late"});   // 4
    s.add({0, 0, 0, 0, 0, 0, 0, 2, 1, "x.htm", "Front"});  // 7
    s.root(1);
    auto source = inMemory(s.bytes);

    std::unique_ptr<Node> a(loadNode(1, db.get()));
    std::unique_ptr<Node> list(loadNode(1, source.get()));
    a->attachUnder(list.get(), 1);  // after X, the last child
    EXPECT_EQ(index.entryForFile("p.htm"), 0u);
    uint32_t q = index.lastChild(1);
    Probe newEntry("p.htm", "New");
    uint32_t p = index.equalChild(1, &newEntry.node);
    EXPECT_NE(p, 0u);
    index.checkpoint();
    EXPECT_EQ(index.entryForFile("p.htm"), p);
    EXPECT_EQ(index.entryForFile("x.htm"), 7u);  // X comes before Late in tree order

    std::unique_ptr<Node> front(loadNode(7, source.get()));
    std::unique_ptr<Node> first(loadNode(1, db.get()));
    first->attachBefore(front.get());  // the new first top-level entry
    EXPECT_EQ(index.entryForFile("x.htm"), 7u);
    index.checkpoint();
    EXPECT_EQ(index.entryForFile("x.htm"), db->firstChildId);
    EXPECT_NE(q, 0u);
    db->finishIndex();

    Bytes kept(db->data(), db->data() + db->size());
    auto rebuilt = inMemory(kept);
    rebuilt->rebuildHashIndex();
    rebuilt->finishIndex();
    EXPECT_EQ(kept, Bytes(rebuilt->data(), rebuilt->data() + rebuilt->size()));
    EXPECT_EQ(chainOf(kNav, kept, hashOf("x.htm")), "x.htm x.htm x.htm x.htm");
    EXPECT_EQ(treeOf(kNav, kept), "Front A[First New Late] B[Second Notes]");
}

}  // namespace
