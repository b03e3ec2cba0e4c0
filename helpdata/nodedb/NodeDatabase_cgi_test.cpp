// The read-only edition of the node classes that kohwebx builds.
#include <gtest/gtest.h>

#include "helpdata/nodedb/ConfigNodes.h"
#include "tests/support/NodeTestFiles.h"
#include "helpdata/nodedb/RootNode.h"

using namespace nodetest;

namespace {

// Write calls on a RootNode are accepted but change nothing on disk, while reading, lookup,
// copying and book resolution work on stored records. Each test lays out a database byte by byte
// in a HandFile, puts it in the scratch directory and opens it with kRead; the first also tries
// the creating modes. Byte comparison and existence checks show that nothing was written.
class ReadOnlyDatabase : public ScratchDir {};

TEST_F(ReadOnlyDatabase, CreatesAndWritesNothing) {
    for (int mode : {RootNode::kUpdateOrCreate, RootNode::kCreate}) {
        RootNode db(path("new.toc").c_str(), &kNavigationLayout, mode);
        EXPECT_EQ(db.openState(), RootNode::kClosed);
        Node n(&db);
        n.setFile("a.htm");
        // The result is kRecordWritten even though the database is closed, so a caller cannot tell
        // from it that anything was stored.
        EXPECT_EQ(db.writeNode(&n), RootNode::kRecordWritten);
        db.close();
    }
    EXPECT_FALSE(exists("new.toc"));

    HandFile h(kNav);
    Rec r;
    r.file = "a.htm";
    r.title = "A";
    h.add(r);
    h.root(1);
    put("a.toc", h.bytes);
    RootNode db(path("a.toc").c_str(), &kNavigationLayout, RootNode::kRead);
    Node n(1, &db);
    n.setTitle("Changed");
    EXPECT_EQ(db.writeNode(&n), RootNode::kRecordWritten);
    db.addToHash(&n);
    db.setFirstChild(0);
    db.close();
    EXPECT_EQ(get("a.toc"), h.bytes);
}

TEST_F(ReadOnlyDatabase, ProductCopyAndTitleLookup) {
    HandFile h(kCfg);
    Rec p;
    p.type = 129;
    p.file = "prod";
    p.title = "Product";
    p.aux = "d:\\help";
    p.extra0 = "updates";
    p.extra1 = "ro";
    p.next = 6;
    p.child = 0;
    uint32_t ip = h.add(p);
    Rec q;
    q.type = 128;
    q.file = "other";
    q.title = "Other";
    q.prev = ip;
    ASSERT_EQ(h.add(q), 6u);
    h.root(ip);
    h.bucket(hashOf("prod"), ip);
    put("kohelp.cfg", h.bytes);

    RootNode db(path("kohelp.cfg").c_str(), &kConfigurationLayout, RootNode::kRead);
    std::unique_ptr<Node> found = db.findByFile("PROD", 1);
    ASSERT_NE(found, nullptr);
    ProductNode* product = dynamic_cast<ProductNode*>(found.get());
    ASSERT_NE(product, nullptr);
    // Set on the source only, so that stringsChanged() being false on the copy shows that the flag
    // is not carried over.
    product->ownChanged = true;
    ProductNode copy(*product);
    EXPECT_EQ(copy.recordId, ip);
    EXPECT_EQ(copy.type, 129);
    EXPECT_EQ(copy.nextId, 6u);
    EXPECT_STREQ(copy.getFile(), "prod");
    EXPECT_STREQ(copy.getTitle(), "Product");
    EXPECT_STREQ(copy.getAux(), "d:\\help");
    EXPECT_EQ(copy.getAuxLength(), 8);
    // The stored record holds "updates" and "ro", but the copy constructor leaves both extra
    // strings behind.
    EXPECT_EQ(copy.getExtraString(0), nullptr);
    EXPECT_EQ(copy.getExtraString(1), nullptr);
    EXPECT_FALSE(copy.stringsChanged());
    EXPECT_TRUE(copy.isLoaded());

    NodeRef root = db.findChildByTitle("Root");
    EXPECT_EQ(root.get(), &db);
    EXPECT_TRUE(root.isBorrowed());
    EXPECT_EQ(db.findChildByTitle("").get(), nullptr);
    NodeRef other = db.findChildByTitle("Other");
    ASSERT_NE(other.get(), nullptr);
    EXPECT_FALSE(other.isBorrowed());
    EXPECT_EQ(other->recordId, 6u);
    // Titles are compared with case, unlike file names: "PROD" found "prod" above.
    EXPECT_EQ(db.findChildByTitle("other").get(), nullptr);
}

TEST_F(ReadOnlyDatabase, BookOfAnEntry) {
    HandFile h(kNav);
    Rec top;
    top.file = "book.htm";
    top.title = "Book";
    top.child = 4;
    h.add(top);
    Rec kid;
    kid.title = "Page";
    kid.level = 2;
    kid.parent = 1;
    kid.book = 1;
    // The first record takes 34 + 9 + 5 = 48 bytes, three 16-byte units, so the next id is 4.
    ASSERT_EQ(h.add(kid), 4u);
    h.root(1);
    put("b.toc", h.bytes);
    RootNode db(path("b.toc").c_str(), &kNavigationLayout, RootNode::kRead);
    Node page(4, &db);
    std::unique_ptr<Node> book = page.loadBook();
    ASSERT_NE(book, nullptr);
    EXPECT_STREQ(book->getFile(), "book.htm");
    // The top entry has book id 0, which ends the lookup with null.
    EXPECT_EQ(book->loadBook(), nullptr);
}

}  // namespace
