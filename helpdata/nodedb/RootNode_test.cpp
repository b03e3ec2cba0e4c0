// The node databases as kohwebx reads them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "helpdata/files/FileAccess.h"
#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/RootNode.h"
#include "platform/failure.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "tests/support/NodeTestFiles.h"

using namespace nodetest;

namespace {

// Gives the suite its name and adds nothing to ScratchDir.
class ReadOnlyDatabase : public ScratchDir {};

// A RootNode only reads: it makes no file, and closing it writes nothing.
TEST_F(ReadOnlyDatabase, CreatesAndWritesNothing) {
    RootNode missing(diskFiles(), path("new.toc").c_str(), &kNavigationLayout);
    // A file that is not there leaves the database closed, and closing it again must be harmless
    // and must not create it.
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
    // The new title and the root id set below change only memory; the comparison of the file's
    // bytes at the end proves it.
    n.setTitle("Changed");
    // Removing needs a writable database, so on this one it is a program fault and not a quiet
    // failure.
    EXPECT_THROW(n.remove(0, false), platform::ProgramFault);
    db.setFirstChild(0);
    db.close();
    EXPECT_EQ(get("a.toc"), h.bytes);
}

TEST_F(ReadOnlyDatabase, ProductCopy) {
    const uint32_t ip = 1;
    put("kohelp.cfg", twoProducts().bytes);

    RootNode db(diskFiles(), path("kohelp.cfg").c_str(), &kConfigurationLayout);
    // The stored string is "prod"; the lookup finds it because case is folded on both sides.
    std::unique_ptr<Node> found = db.findByFile("PROD", 1);
    ASSERT_NE(found, nullptr);
    ProductNode* product = dynamic_cast<ProductNode*>(found.get());
    ASSERT_NE(product, nullptr);
    // Sets a change mark on the source, so that the copy can be seen not to take it over:
    // stringsChanged must be false below.
    product->ownChanged = true;
    ProductNode copy(*product);
    EXPECT_EQ(copy.recordId, ip);
    EXPECT_EQ(copy.type, 129);
    EXPECT_EQ(copy.nextId, 6u);
    EXPECT_STREQ(copy.getFile(), "prod");
    EXPECT_STREQ(copy.getTitle(), "Product");
    EXPECT_STREQ(copy.getAux(), "d:\\help");
    // The seven characters of the path and the NUL.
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
    // The first record takes 34 header bytes, 9 for "book.htm" and 5 for "Book", 48 in all. That
    // is three units, ids 1 to 3, so the child gets id 4, the value already set as top.child.
    ASSERT_EQ(h.add(kid), 4u);
    h.root(1);
    put("b.toc", h.bytes);
    RootNode db(diskFiles(), path("b.toc").c_str(), &kNavigationLayout);
    Node page(4, &db);
    std::unique_ptr<Node> book = page.loadBook();
    ASSERT_NE(book, nullptr);
    EXPECT_STREQ(book->getFile(), "book.htm");
    // No book id was set on the top record, so there is no book to load.
    EXPECT_EQ(book->loadBook(), nullptr);
}

}  // namespace

namespace {

// Keeps what a database tells of a file it could not read.
class TellingFiles : public FileAccess {
public:
    // Opening goes to the real files; only the report of a failure is caught.
    platform::Opened open(const char* name, const char* mode) override { return diskFiles().open(name, mode); }
    void readFailed(const char* path, const platform::SystemError& error) override {
        told.push_back(std::string(path) + ": " + error.text());
    }
    std::vector<std::string> told;
};

// A lookup whose read, seek or open failed found nothing, and says it
// could not tell: the database keeps the failure with its reason and tells
// its FileAccess. A file that is not there is no failure.
TEST_F(ReadOnlyDatabase, AFailedReadIsNoAnswer) {
    put("kohelp.cfg", twoProducts().bytes);
    const std::string cfg = path("kohelp.cfg");
    using platform::fault::Call;
    for (Call call : {Call::kRead, Call::kSeek}) {
        int failures = 0;
        // Each round fails a later call of the lookup, until nth is beyond the last call made and
        // the lookup succeeds. The bound of 100 only stops a test that never gets there.
        for (int nth = 1; nth < 100; ++nth) {
            platform::fault::clear();
            // Declared before the database, which keeps a reference to it and so must be destroyed
            // first.
            TellingFiles files;
            RootNode db(files, cfg.c_str(), &kConfigurationLayout);
            // Armed after the constructor, so the calls made while opening are not counted.
            platform::fault::failCall(call, "kohelp.cfg", nth);
            std::unique_ptr<Node> found = db.findByFile("PROD", 1);
            // Disarmed before the checks, as a fault that was never reached would otherwise hit a
            // later round.
            platform::fault::clear();
            std::string what = std::to_string(static_cast<int>(call)) + " " + std::to_string(nth);
            if (!db.readFailure().failed()) {
                ASSERT_NE(found, nullptr) << what;
                EXPECT_STREQ(found->getFile(), "prod") << what;
                EXPECT_TRUE(files.told.empty()) << what;
                break;
            }
            ++failures;
            EXPECT_EQ(found, nullptr) << what << " " << (found ? found->getFile() : "");
            // Exactly one report: the database tells of its first failure and keeps quiet about
            // later ones.
            EXPECT_EQ(files.told, std::vector<std::string>{cfg + ": " + std::strerror(EIO)}) << what;
        }
        EXPECT_GE(failures, call == Call::kRead ? 1 : 0);  // what is read once is buffered
    }
    // The open, the size and the root id read before any lookup.
    for (Call call : {Call::kRead, Call::kSeek}) {
        // Armed before the constructor this time, so the failure falls in the opening itself.
        platform::fault::failCall(call, "kohelp.cfg", 1);
        TellingFiles files;
        RootNode db(files, cfg.c_str(), &kConfigurationLayout);
        platform::fault::clear();
        EXPECT_EQ(db.readFailure().runtime, platform::kErrSystem);
        EXPECT_EQ(files.told, std::vector<std::string>{cfg + ": " + std::strerror(EIO)});
    }
    // An open that fails with no system code must still count as a failure, unlike the missing
    // file below.
    platform::fault::failOpen("kohelp.cfg", 1, platform::kErrSystem, 0);
    TellingFiles files;
    RootNode unopened(files, cfg.c_str(), &kConfigurationLayout);
    platform::fault::clear();
    EXPECT_EQ(unopened.readFailure().runtime, platform::kErrSystem);
    EXPECT_EQ(files.told.size(), 1u);
    TellingFiles none;
    RootNode missing(none, path("none.cfg").c_str(), &kConfigurationLayout);
    EXPECT_FALSE(missing.readFailure().failed());
    EXPECT_TRUE(none.told.empty());
}

}  // namespace
