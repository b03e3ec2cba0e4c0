// The node databases as kohwebx reads them.
#include <gtest/gtest.h>

#include "platform/failure.h"

#include "helpdata/files/FileAccess.h"
#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/RootNode.h"
#include "tests/support/NodeTestFiles.h"

using namespace nodetest;

namespace {

class ReadOnlyDatabase : public ScratchDir {};

// A RootNode only reads: it makes no file, and closing it writes nothing.
TEST_F(ReadOnlyDatabase, CreatesAndWritesNothing) {
    RootNode missing(diskFiles(), path("new.toc").c_str(), &kNavigationLayout);
    EXPECT_EQ(missing.openState(), RootNode::kClosed);
    EXPECT_EQ(missing.writable(), nullptr);
    missing.close();
    EXPECT_FALSE(exists("new.toc"));

    HandFile h(kNav);
    Rec r;
    r.file = "a.htm";
    r.title = "A";
    h.add(r);
    h.root(1);
    put("a.toc", h.bytes);
    RootNode db(diskFiles(), path("a.toc").c_str(), &kNavigationLayout);
    EXPECT_EQ(db.openState(), RootNode::kOpenForReading);
    Node n(1, &db);
    n.setTitle("Changed");
    EXPECT_THROW(n.remove(0, false), platform::ProgramFault);
    db.setFirstChild(0);
    db.close();
    EXPECT_EQ(get("a.toc"), h.bytes);
}

TEST_F(ReadOnlyDatabase, ProductCopy) {
    const uint32_t ip = 1;
    put("kohelp.cfg", twoProducts().bytes);

    RootNode db(diskFiles(), path("kohelp.cfg").c_str(), &kConfigurationLayout);
    std::unique_ptr<Node> found = db.findByFile("PROD", 1);
    ASSERT_NE(found, nullptr);
    ProductNode* product = dynamic_cast<ProductNode*>(found.get());
    ASSERT_NE(product, nullptr);
    product->ownChanged = true;
    ProductNode copy(*product);
    EXPECT_EQ(copy.recordId, ip);
    EXPECT_EQ(copy.type, 129);
    EXPECT_EQ(copy.nextId, 6u);
    EXPECT_STREQ(copy.getFile(), "prod");
    EXPECT_STREQ(copy.getTitle(), "Product");
    EXPECT_STREQ(copy.getAux(), "d:\\help");
    EXPECT_EQ(copy.getAuxLength(), 8);
    EXPECT_EQ(copy.getExtraString(0), nullptr);
    EXPECT_EQ(copy.getExtraString(1), nullptr);
    EXPECT_FALSE(copy.stringsChanged());
    EXPECT_TRUE(copy.isLoaded());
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
    ASSERT_EQ(h.add(kid), 4u);
    h.root(1);
    put("b.toc", h.bytes);
    RootNode db(diskFiles(), path("b.toc").c_str(), &kNavigationLayout);
    Node page(4, &db);
    std::unique_ptr<Node> book = page.loadBook();
    ASSERT_NE(book, nullptr);
    EXPECT_STREQ(book->getFile(), "book.htm");
    EXPECT_EQ(book->loadBook(), nullptr);
}

}  // namespace
