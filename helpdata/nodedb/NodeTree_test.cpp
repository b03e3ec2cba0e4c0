// Tree editing, checked against the records it leaves in the file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "helpdata/files/IOException.h"
#include "helpdata/nodedb/MemoryRootNode.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "helpdata/nodedb/RootNode.h"
#include "tests/support/NodeTestFiles.h"

using namespace nodetest;

namespace {

// Fixture for databases in the navigation layout, kept in a scratch directory. Tests grow a tree
// with add, edit it through loaded nodes, then compare the stored records, so a link that is right
// in memory but was never written still fails.
class NodeTree : public ScratchDir {
protected:
    void TearDown() override {
        // The publication's backups go first, while the base fixture is still in place.
        run.publication.discardBackups();
        ScratchDir::TearDown();
    }
    std::unique_ptr<NodeDatabase> create(const std::string& name) {
        return std::unique_ptr<NodeDatabase>(
            new NodeDatabase(run.publication, path(name).c_str(), &kNavigationLayout, RootNode::kCreate));
    }
    std::unique_ptr<NodeDatabase> open(const std::string& name, int mode = RootNode::kUpdate) {
        return std::unique_ptr<NodeDatabase>(
            new NodeDatabase(run.publication, path(name).c_str(), &kNavigationLayout, mode));
    }
    // Appends a new entry under parent; the fixture keeps it.
    Node* add(Node* parent, const char* file, const char* title, int type = 0) {
        // The database comes from the parent, so the root and an ordinary node can both be passed
        // as parent.
        kept.push_back(std::make_unique<Node>(parent->getDatabase()));
        Node* n = kept.back().get();
        // File, title and type have to be set before the append, because appendChild writes the
        // record and nothing here writes it again.
        n->setFile(file);
        n->setTitle(title);
        n->type = type;
        // ASSERT_TRUE cannot stand in a function that returns a value, so after a failed append
        // the test runs on with an unlinked node.
        EXPECT_TRUE(parent->appendChild(n));
        return n;
    }
    // Closes db first, because get sees the edits once they are closed into the file; written is
    // the helper for edits still pending. A test that goes on editing has to open the file again.
    std::string tree(RootNode& db, const std::string& name) {
        db.close();
        return treeOf(kNav, get(name));
    }
    // Owns the nodes add hands out; the pointers stay valid when the vector grows. A node here can
    // outlive its database: tests that reopen a file read no more than recordId from the older
    // nodes.
    std::vector<std::unique_ptr<Node>> kept;
};

TEST_F(NodeTree, AppendBuildsLinksLevelsAndBooks) {
    auto db = create("t.toc");
    Node* a = add(db.get(), "a.htm", "A");
    EXPECT_EQ(a->recordId, 1u);
    EXPECT_EQ(db->firstChildId, 1u);
    EXPECT_EQ(a->level, 1);
    // 0 stands for "none": a top-level entry has no book, and the first of a list has no previous
    // sibling.
    EXPECT_EQ(a->bookId, 0u);
    EXPECT_EQ(a->previousId, 0u);
    // The bucket is filled by the append itself, not first at close.
    EXPECT_EQ(db->bucketHead(hashOf("a.htm")), 1u);
    Node* b = add(a, "b.htm", "B");
    Node* c = add(a, "c.htm", "C");
    Node* d = add(c, "d.htm", "D");
    EXPECT_EQ(b->bookId, a->recordId);
    EXPECT_EQ(c->previousId, b->recordId);
    // The book is the top-level ancestor, not the parent: D lies under C at level 3 but carries
    // A's id.
    EXPECT_EQ(d->bookId, a->recordId);
    EXPECT_EQ(d->level, 3);
    add(db.get(), "e.htm", "E");
    // A second entry of one file joins the chain at its tail.
    add(db.get(), "A.HTM", "A again");
    db->close();
    Bytes f = get("t.toc");
    // treeOf puts children in brackets and separates siblings by a space; the last entry's title
    // is "A again".
    EXPECT_EQ(treeOf(kNav, f), "A[B C[D]] E A again");
    // B was written before C existed, so appending C has to go back and set the next link in B's
    // stored record.
    EXPECT_EQ(stored(kNav, f, b->recordId).next, c->recordId);
    EXPECT_EQ(rootOf(kNav, f), 1u);
    // Names that differ only in case share one hash and one chain, in the order they were added.
    EXPECT_EQ(chainOf(kNav, f, hashOf("a.htm")), "a.htm A.HTM");
    EXPECT_EQ(chainOf(kNav, f, hashOf("d.htm")), "d.htm");
}

TEST_F(NodeTree, RemoveUnlinksAndFrees) {
    auto db = create("r.toc");
    Node* p = add(db.get(), "p.htm", "P");
    Node* one = add(p, "1.htm", "One");
    Node* two = add(p, "2.htm", "Two");
    Node* sub = add(two, "s.htm", "Sub");
    Node* three = add(p, "3.htm", "Three");
    // Loaded afresh because the copy in two was written before Three was appended and does not
    // know its next sibling.
    std::unique_ptr<Node> middle(loadNode(two->recordId, db.get()));
    // Level 0 removes this node and its subtree; false asks for the neighbours and the hash chain
    // to be relinked around it.
    middle->remove(0, false);
    EXPECT_EQ(tree(*db, "r.toc"), "P[One Three]");
    Bytes f = get("r.toc");
    EXPECT_EQ(stored(kNav, f, two->recordId).type, static_cast<uint32_t>(kFreeRecord));
    EXPECT_EQ(stored(kNav, f, sub->recordId).type, static_cast<uint32_t>(kFreeRecord));
    // Freeing Two must not spill over to the siblings on either side.
    EXPECT_EQ(stored(kNav, f, one->recordId).type, 0u);
    EXPECT_EQ(chainOf(kNav, f, hashOf("2.htm")), "");
    EXPECT_EQ(chainOf(kNav, f, hashOf("3.htm")), "3.htm");

    // With level 1 the first child takes its following siblings along.
    db = open("r.toc");
    std::unique_ptr<Node> first(loadNode(one->recordId, db.get()));
    first->remove(1, false);
    EXPECT_EQ(tree(*db, "r.toc"), "P");
    f = get("r.toc");
    EXPECT_EQ(stored(kNav, f, three->recordId).type, static_cast<uint32_t>(kFreeRecord));
    // With One and Three gone the parent's child link has to fall back to 0, or P would point at a
    // freed record.
    EXPECT_EQ(stored(kNav, f, p->recordId).child, 0u);

    // The only top-level entry.
    db = open("r.toc");
    std::unique_ptr<Node> top(loadNode(p->recordId, db.get()));
    top->remove(0, false);
    EXPECT_EQ(tree(*db, "r.toc"), "");
    // Removing the last top-level entry also clears the root id stored behind the buckets.
    EXPECT_EQ(rootOf(kNav, get("r.toc")), 0u);
}

TEST_F(NodeTree, RemoveKeepingLinksOnlyFreesTheRecord) {
    auto db = create("k.toc");
    Node* a = add(db.get(), "a.htm", "A");
    Node* b = add(a, "b.htm", "B");
    std::unique_ptr<Node> n(loadNode(a->recordId, db.get()));
    n->remove(0, true);
    // The hash chains still contain the freed record, so the database is marked to rebuild them
    // from the tree when it closes.
    EXPECT_EQ(db->indexState, RootNode::kRebuildChains);
    db.reset();  // not closed: the chains stay as written
    Bytes f = written("k.toc");
    Rec r = stored(kNav, f, a->recordId);
    EXPECT_EQ(r.type, static_cast<uint32_t>(kFreeRecord));
    // The link to B survives in the freed record, and B itself stays in use: the subtree is not
    // freed in this mode.
    EXPECT_EQ(r.child, b->recordId);
    EXPECT_EQ(stored(kNav, f, b->recordId).type, 0u);
}

// Two nodes are equal when both have a title and the titles match by case, and the files are
// either both absent or spelled alike. This is stricter than the hash chains, where "a.htm" and
// "A.HTM" meet.
TEST_F(NodeTree, Equality) {
    auto db = create("e.toc");
    struct Case {
        const char* fileA;
        const char* titleA;
        const char* fileB;
        const char* titleB;
        bool equal;
    } cases[] = {
        {nullptr, "T", nullptr, "T", true},  {"f.htm", nullptr, "f.htm", nullptr, false},
        {"f.htm", "T", "f.htm", "T", true},  {"f.htm", "T", "F.htm", "T", false},
        {"f.htm", "T", nullptr, "T", false}, {"f.htm", "T", "f.htm", "t", false},
    };
    for (const Case& c : cases) {
        Node a(db.get()), b(db.get());
        a.setFile(c.fileA);
        a.setTitle(c.titleA);
        b.setFile(c.fileB);
        b.setTitle(c.titleB);
        EXPECT_EQ(Node::isEqual(&a, &b), c.equal) << (c.fileA ? c.fileA : "-") << " " << c.titleA;
    }
}

TEST_F(NodeTree, FindingSiblingsChildrenAndSites) {
    auto db = create("f.toc");
    // Built depth first: a node written after its later siblings were
    // appended would carry its stale links back into the file.
    Node* a = add(db.get(), "a.htm", "A");
    Node* s1 = add(a, "s1.htm", "Site1", kSiteAfter);
    Node* b = add(db.get(), nullptr, "B");
    Node* k = add(b, "k.htm", "K");
    Node* s2 = add(k, "s2.htm", "Site2", kSiteUnder);
    Node* c = add(db.get(), "c.htm", "C");
    // Fresh copies: the ones above were written before their siblings came.
    std::unique_ptr<Node> A(loadNode(a->recordId, db.get())), B(loadNode(b->recordId, db.get())),
        C(loadNode(c->recordId, db.get()));
    // A loose node that serves as a search pattern; it has no file, as B has none, so the title
    // decides.
    Node x(db.get());
    x.setTitle("B");
    // C is the last sibling, so the search has to run backwards too. The hit is loaded from the
    // file and owned by the NodeRef.
    NodeRef fromLast = C->findSibling(&x);
    ASSERT_NE(fromLast.get(), nullptr);
    EXPECT_FALSE(fromLast.isBorrowed());
    EXPECT_EQ(fromLast->recordId, b->recordId);
    // When the start node itself matches, the NodeRef borrows the caller's object instead of
    // loading a second copy, so it must not outlive A.
    NodeRef self = A->findSibling(A.get());
    EXPECT_EQ(self.get(), A.get());
    EXPECT_TRUE(self.isBorrowed());
    x.setTitle("none");
    EXPECT_EQ(C->findSibling(&x).get(), nullptr);
    NodeRef ls = A->lastSibling();
    EXPECT_EQ(ls->recordId, c->recordId);
    EXPECT_EQ(C->lastSibling().get(), C.get());
    EXPECT_EQ(C->lastChild(), nullptr);
    // lastChild hands out an owned node or null, hence the unique_ptr.
    std::unique_ptr<Node> lc(B->lastChild());
    EXPECT_EQ(lc->recordId, k->recordId);
    // Pre-order: A, Site1, B, K, Site2, C.
    NodeRef first = A->firstSite(nullptr);
    ASSERT_NE(first.get(), nullptr);
    EXPECT_EQ(first->recordId, s1->recordId);
    // The argument names a node to pass over, here the start node itself.
    NodeRef second = first->firstSite(first.get());
    EXPECT_EQ(second.get(), nullptr);  // only its own subtree and following siblings
    // B and K are plain entries, so the walk goes down two levels to reach Site2.
    NodeRef fromB = B->firstSite(nullptr);
    ASSERT_NE(fromB.get(), nullptr);
    EXPECT_EQ(fromB->recordId, s2->recordId);
    // A start node that is a site is its own first site, returned as the same object.
    EXPECT_EQ(s2->firstSite(nullptr).get(), s2);
    EXPECT_EQ(C->firstSite(nullptr).get(), nullptr);
    // Passing over A changes nothing, since A is no site: the result is Site1 as with null.
    NodeRef skipA = A->firstSite(A.get());
    EXPECT_EQ(skipA->recordId, s1->recordId);
}

// Source databases are built in their own file; lists come from there.
class Attach : public NodeTree {
protected:
    void SetUp() override {
        // The base fixture has to be set up first, because create places its files in the scratch
        // directory.
        NodeTree::SetUp();
        src = create("src.toc");
        dst = create("dst.toc");
    }
    // Two databases are needed because nodes of one database cannot be attached to each other. src
    // stays open through the tests, so its nodes can go on loading their children.
    std::unique_ptr<NodeDatabase> src, dst;
};

TEST_F(Attach, UnderANodeWithoutChildrenCopiesTheList) {
    Node* t = add(dst.get(), "t.htm", "T");
    Node* site = add(src.get(), "t.htm", "Site", kSiteUnder);
    Node* l1 = add(site, "l1.htm", "L1", kSiteBefore);
    add(l1, "l1a.htm", "L1a");
    add(site, "l2.htm", "L2");
    std::unique_ptr<Node> list(site->firstChild());
    // The list is given by its first node; with 1 its following siblings come along, so L2 is
    // copied after L1 and its subtree.
    t->attachUnder(list.get(), 1);
    EXPECT_EQ(tree(*dst, "dst.toc"), "T[L1[L1a] L2]");
    Bytes f = get("dst.toc");
    // Copied entries join the target's hash chains as well as its tree.
    EXPECT_EQ(chainOf(kNav, f, hashOf("l1a.htm")), "l1a.htm");
}

// X equals T's child X, so the merge goes down instead of copying it. Y equals Y in turn and
// receives Z; then W is appended under X, and V under T.
TEST_F(Attach, EqualFirstNodeMergesDownwards) {
    Node* t = add(dst.get(), "t.htm", "T");
    Node* x = add(t, "x.htm", "X");
    add(x, "y.htm", "Y");
    Node* site = add(src.get(), "t.htm", "Site", kSiteUnder);
    Node* sx = add(site, "x.htm", "X");
    Node* sy = add(sx, "y.htm", "Y");
    add(sy, "z.htm", "Z");
    add(sx, "w.htm", "W");
    add(site, "v.htm", "V");
    std::unique_ptr<Node> list(site->firstChild());
    t->attachUnder(list.get(), 1);
    EXPECT_EQ(tree(*dst, "dst.toc"), "T[X[Y[Z] W] V]");
}

// Only the first list node decides whether lists merge. New does not equal X, so the list is
// appended as it stands and a second X appears.
TEST_F(Attach, UnequalFirstNodeAppendsTheWholeList) {
    Node* t = add(dst.get(), "t.htm", "T");
    add(t, "x.htm", "X");
    Node* site = add(src.get(), "t.htm", "Site", kSiteUnder);
    add(site, "n.htm", "New");
    add(site, "x.htm", "X");
    std::unique_ptr<Node> list(site->firstChild());
    t->attachUnder(list.get(), 1);
    EXPECT_EQ(tree(*dst, "dst.toc"), "T[X New X]");
}

TEST_F(Attach, BeforeAFirstChildBecomesTheFirstChild) {
    Node* t = add(dst.get(), "t.htm", "T");
    Node* a = add(t, "a.htm", "A");
    Node* site = add(src.get(), "a.htm", "Site", kSiteBefore);
    add(site, "n.htm", "N");
    add(site, "a.htm", "A");
    std::unique_ptr<Node> list(site->firstChild());
    a->attachBefore(list.get());
    // The second list node equals A and merges with it.
    EXPECT_EQ(tree(*dst, "dst.toc"), "T[N A]");

    // A top-level anchor: the copy becomes the first top-level entry.
    dst = open("dst.toc");
    // T has no parent whose child link could change, so the stored root id has to move to the new
    // N. T also equals neither list node, so this time A is copied rather than merged.
    std::unique_ptr<Node> top(dst->firstChild());
    std::unique_ptr<Node> list2(site->firstChild());
    top->attachBefore(list2.get());
    EXPECT_EQ(tree(*dst, "dst.toc"), "N A T[N A]");
}

TEST_F(Attach, AfterMergesWithEqualSiblings) {
    Node* a = add(dst.get(), "a.htm", "A");
    add(dst.get(), "b.htm", "B");
    Node* site = add(src.get(), "a.htm", "Site", kSiteAfter);
    add(site, "n.htm", "N");
    Node* sb = add(site, "b.htm", "B");
    add(sb, "c.htm", "C");
    std::unique_ptr<Node> list(site->firstChild());
    // N has no equal among A's siblings and goes in right behind A. B has one, so its child C
    // moves in there and no second B appears.
    a->attachAfter(list.get(), 1);
    EXPECT_EQ(tree(*dst, "dst.toc"), "A N B[C]");
}

TEST_F(Attach, SitesPlaceTheirEntries) {
    Node* t = add(dst.get(), "t.htm", "T");
    // A site without children takes the children of its next sibling.
    add(src.get(), "t.htm", "Site", kSiteUnder);
    Node* holder = add(src.get(), nullptr, "Holder");
    add(holder, "k.htm", "K");
    // Loaded again because the copy add returned predates Holder and has no next link. Holder
    // itself is not copied, just its child K.
    std::unique_ptr<Node> site(src->firstChild());
    t->attachSite(site.get());
    EXPECT_EQ(tree(*dst, "dst.toc"), "T[K]");
    dst = open("dst.toc");
    std::unique_ptr<Node> target(dst->firstChild());
    // Type 2 places after, type 1 before.
    auto s2 = create("s2.toc");
    Node* after = add(s2.get(), "t.htm", "After", kSiteAfter);
    add(after, "z.htm", "Z");
    Node* before = add(s2.get(), "t.htm", "Before", kSiteBefore);
    add(before, "y.htm", "Y");
    // Both sites have children of their own, so their sibling links play no part and the nodes
    // from add can be used directly.
    target->attachSite(after);
    target->attachSite(before);
    EXPECT_EQ(tree(*dst, "dst.toc"), "Y T[K] Z");
}

// Attaching copies between databases. Each of the three calls prints one message and returns
// before it changes the tree.
TEST_F(Attach, SameDatabaseIsRefused) {
    Node* t = add(dst.get(), "t.htm", "T");
    Node* u = add(dst.get(), "u.htm", "U");
    testing::internal::CaptureStdout();
    t->attachUnder(u, true);
    t->attachAfter(u, true);
    t->attachBefore(u);
    std::string out = testing::internal::GetCapturedStdout();
    const std::string once = "Tried to attach two nodes from same database!\n";
    EXPECT_EQ(out, once + once + once);
    EXPECT_EQ(tree(*dst, "dst.toc"), "T U");
}

TEST_F(NodeTree, RebuildEntersTheTreeInPreOrder) {
    auto db = create("h.toc");
    Node* a = add(db.get(), "x.htm", "A");
    add(a, "x.htm", "B");
    add(db.get(), "x.htm", "C");
    std::unique_ptr<Node> first(db->firstChild());
    first->remove(0, true);  // frees A's record but keeps it linked in
    // Empties the tree while the records of B and C remain in use. The rebuild at close follows
    // the tree and does not scan records, so the chain for "x.htm" ends up empty.
    db->setFirstChild(0);
    db->writeNode(db.get());
    db->close();
    Bytes f = get("h.toc");
    EXPECT_EQ(chainOf(kNav, f, hashOf("x.htm")), "");
    // A database whose chains are rebuilt from the tree.
    auto r = create("p.toc");
    Node* p = add(r.get(), "x.htm", "P");
    add(p, "x.htm", "Q");
    add(r.get(), "X.htm", "R");
    // Forces the rebuild that a removal with kept links would cause.
    r->indexState = RootNode::kRebuildChains;
    r->close();
    f = get("p.toc");
    EXPECT_EQ(chainOf(kNav, f, hashOf("x.htm")), "x.htm x.htm X.htm");
    // P and Q have the same file name, so the title at the bucket head shows that the parent was
    // entered before its child.
    EXPECT_EQ(titleAt(kNav, f, bucketOf(kNav, f, hashOf("x.htm"))), "P");
}

TEST_F(NodeTree, BrokenChainsAreNotExtended) {
    HandFile h(kNav);
    Rec p;
    p.file = "p.htm";
    p.title = "P";
    // Ids count 16-byte units. P takes 34 header bytes, 6 for "p.htm" and 2 for "P", 42 in all,
    // rounded up to 48 or three units, so the record after id 1 has id 4.
    p.child = 4;
    h.add(p);
    Rec c;
    c.title = "C";
    c.level = 2;
    c.parent = 1;
    c.book = 1;
    c.next = 500;  // outside the file
    ASSERT_EQ(h.add(c), 4u);
    h.root(1);
    put("b.toc", h.bytes);
    auto db = open("b.toc");
    std::unique_ptr<Node> parent(db->firstChild());
    Node child(db.get());
    child.setTitle("New");
    testing::internal::CaptureStdout();
    // Appending has to find the end of the child list. The walk from C reaches record 500 and
    // fails, and the new node is refused rather than linked behind C, which would cut off whatever
    // followed.
    EXPECT_FALSE(parent->appendChild(&child));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("record 500 cannot be read"), std::string::npos) << out;
    EXPECT_TRUE(db->isDamaged());
    db.reset();
    // Dropped without a close, the database leaves the stored file byte for byte as it was.
    EXPECT_EQ(get("b.toc"), h.bytes);
}

TEST_F(NodeTree, LinksOutsideTheFileAreNeverWritten) {
    HandFile h(kNav);
    Rec a;
    a.file = "a.htm";
    a.title = "A";
    // At 16 bytes a unit this id lies about 32 GiB into the file, so a write there could grow the
    // file enormously.
    a.prev = 0x7FFFFFF0;  // far outside the file
    a.next = 0x7FFFFFF1;
    h.add(a);
    h.root(1);
    put("o.toc", h.bytes);
    auto db = open("o.toc");
    std::unique_ptr<Node> first(db->firstChild());
    // Both neighbours are out of reach, yet the node's own record is still freed.
    first->remove(0, false);
    EXPECT_EQ(stored(kNav, written("o.toc"), 1).type, static_cast<uint32_t>(kFreeRecord));
    Node stray(0x7FFFFFF0, db.get());
    stray.recordId = 0x7FFFFFF0;
    // writeLinks throws for an id past the end instead of writing there.
    EXPECT_THROW(db->writeLinks(&stray), IOException);
    db.reset();
    // The failed write left the file as it was: nothing grew, nothing changed.
    Bytes f = get("o.toc");
    EXPECT_EQ(f.size(), h.bytes.size());
    EXPECT_EQ(f, h.bytes);
}

TEST_F(NodeTree, LoopsEndInsteadOfRunningForever) {
    HandFile h(kNav);
    Rec a;
    a.file = "a.htm";
    a.title = "A";
    a.next = 4;
    // The loops cover each kind of walk: A is its own child, A and B follow each other as
    // siblings, and A is its own hash successor.
    a.child = 1;  // its own child
    a.hash = 1;
    h.add(a);
    Rec b;
    b.title = "B";
    b.prev = 1;
    b.next = 1;  // back to A
    h.add(b);
    h.root(1);
    h.bucket(hashOf("a.htm"), 1);
    put("l.toc", h.bytes);
    auto db = open("l.toc");
    std::unique_ptr<Node> first(db->firstChild());
    EXPECT_EQ(first->firstSite(nullptr).get(), nullptr);
    // The results of these two calls are not checked; what counts is that they return.
    NodeRef last = first->lastSibling();
    std::unique_ptr<Node> lc(first->lastChild());
    auto dst = create("d.toc");
    Node* t = add(dst.get(), "t.htm", "T");
    // Copying from a looping source must end as well, and the source database is then marked as
    // damaged.
    t->attachUnder(first.get(), 0);
    EXPECT_TRUE(db->isDamaged());
    // The rebuild walks the same looping tree at close and has to finish too.
    db->indexState = RootNode::kRebuildChains;
    db->close();
    dst->close();
}

// A component's navigation merged into a product's, the way the merge walks
// the component's sites: each top-level node places its first site found.
TEST_F(Attach, ComponentTreeMergesIntoTheProductTree) {
    add(dst.get(), "intro.htm", "Intro");
    Node* guide = add(dst.get(), "guide/index.htm", "Guide");
    add(guide, "guide/install.htm", "Install");
    Node* comp = add(src.get(), "c.htm", "Comp");
    // Upper case and a backslash: the lookup still has to find "guide/index.htm" in the product.
    Node* under = add(comp, "Guide\\INDEX.HTM", "Guide", kSiteUnder);
    Node* install = add(under, "guide/install.htm", "Install");
    add(install, "guide/linux.htm", "Linux");
    add(under, "guide/config.htm", "Config");
    Node* after = add(src.get(), "intro.htm", "Intro", kSiteAfter);
    add(after, "news.htm", "News");
    Node* lost = add(src.get(), "nowhere.htm", "Lost", kSiteUnder);
    add(lost, "x.htm", "X");
    // Lookups read the bucket table stored in the file: the product's
    // database is an existing file when a component is merged into it.
    dst->close();
    dst = open("dst.toc");

    int unplaced = 0;
    for (std::unique_ptr<Node> top(src->firstChild()); top; top = top->next()) {
        // A top-level node that is a site is borrowed from top, which outlives the inner loop.
        // Otherwise the search goes below it, as with Comp, whose site is its child.
        NodeRef site = top->type >= kSiteBefore && top->type <= kSiteUnder ? NodeRef::borrowed(top.get())
                                                                           : top->firstSite(nullptr);
        while (site) {
            std::unique_ptr<Node> target(dst->findByFile(site->getFile(), -1));
            // Stays empty when the site was placed, which ends the inner loop after one placement
            // per top-level node.
            NodeRef next;
            if (target) target->attachSite(site.get());
            else {
                ++unplaced;
                // The target file is unknown, so the search goes on past this site. Below Lost
                // there is only the plain entry X, so it finds nothing more.
                next = site->firstSite(site.get());
            }
            site = std::move(next);
        }
    }
    EXPECT_EQ(unplaced, 1);
    // Install exists on both sides and takes Linux from the component; Config has no equal and is
    // appended; News goes behind Intro.
    EXPECT_EQ(tree(*dst, "dst.toc"), "Intro News Guide[Install[Linux] Config]");
    Bytes f = get("dst.toc");
    EXPECT_EQ(chainOf(kNav, f, hashOf("guide/linux.htm")), "guide/linux.htm");
    // One entry in the chain: merging into Install did not add a second record for it.
    EXPECT_EQ(chainOf(kNav, f, hashOf("guide/install.htm")), "guide/install.htm");
}

// 100,000 siblings: every walk is iterative.
TEST_F(NodeTree, LongSiblingListsDoNotNeedTheStack) {
    const uint32_t n = 100000;
    HandFile h(kNav);
    // Three units of 16 bytes per record, after 1028 bytes of buckets and root id.
    h.bytes.reserve(1028 + 16 * (n + 2) * 3);
    Rec site;
    site.type = kSiteUnder;
    site.file = "t.htm";
    site.title = "Site";
    site.child = 4;
    h.add(site);
    for (uint32_t i = 0; i < n; ++i) {
        Rec r;
        r.title = "E";
        r.level = 2;
        r.parent = 1;
        r.book = 1;
        // A record with the title "E" takes 34 + 2 bytes, rounded up to 48, so entry i has id 4 +
        // 3 * i and its neighbours lie three ids away.
        r.prev = i ? 4 + 3 * (i - 1) : 0;
        r.next = i + 1 < n ? 4 + 3 * (i + 1) : 0;
        ASSERT_EQ(h.add(r), 4 + 3 * i);
    }
    h.root(1);
    put("big.toc", h.bytes);
    auto src = open("big.toc", RootNode::kRead);
    MemoryRootNode dst(run.publication, path("m.toc").c_str(), &kNavigationLayout, RootNode::kCreate);
    Node t(&dst);
    t.setFile("t.htm");
    t.setTitle("T");
    ASSERT_TRUE(dst.appendChild(&t));
    std::unique_ptr<Node> s(src->firstChild());
    t.attachSite(s.get());
    std::unique_ptr<Node> lc(t.lastChild());
    ASSERT_NE(lc, nullptr);
    // T takes ids 1 to 3 and each copy three more, so the last of 100,000 copies has id 300001.
    // Another value would mean gaps or lost entries.
    EXPECT_EQ(lc->recordId, 1 + 3 + 3 * (n - 1));
    // The copies are plain entries, so this search visits the complete list before it gives up.
    EXPECT_EQ(t.firstSite(nullptr).get(), nullptr);
    std::unique_ptr<Node> first(t.firstChild());
    // Level 1 on the first child frees the whole list in one call.
    first->remove(1, false);
    dst.close();
    // A long but sound list must not be mistaken for a loop.
    EXPECT_FALSE(src->isDamaged());
    EXPECT_EQ(treeOf(kNav, get("m.toc")), "T");
}

}  // namespace
