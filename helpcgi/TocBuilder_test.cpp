// The table-of-contents builder: which rows a table of contents gets around
// one entry, in which order, with which link kinds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "helpcgi/TocBuilder.h"
#include "helpcgi/TocRenderer.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/nodedb/RootNode.h"
#include "tests/support/NodeTestFiles.h"

using namespace nodetest;

namespace {

// Keeps the rows as text: "kind id depth link target".
class RecordingRenderer : public TocRenderer {
public:
    void beginRows() override {}
    void addTocRow(int rowKind, uint32_t recordId, uint32_t, int depth, const char*, const char* target, int linkKind,
                   int, bool) override {
        rows.push_back(std::to_string(rowKind) + " " + std::to_string(recordId) + " " + std::to_string(depth) + " " +
                       std::to_string(linkKind) + " " + (target ? target : "-"));
    }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    void makeComponentRow(int, int, uint32_t, bool) override {}
    void printTableStart() override { ++tables; }
    void writeRows() override { ++writes; }
    std::unique_ptr<RootNode> openNavDatabase(const char*) override { return nullptr; }
    void listSampleDir(Node*, bool) override {}
    std::vector<std::string> rows;
    int tables = 0;
    int writes = 0;
};

class TocBuilder : public ScratchDir {
protected:
    // Records of 48 bytes each (3 units), so record k has id 1 + 3k:
    //   1 one | 4 two [10 prev | 13 entry [19 top | 22 caret] | 16 next] | 7 three
    void SetUp() override {
        ScratchDir::SetUp();
        HandFile h(kNav);
        auto rec = [&](const char* file, const char* title, uint32_t parent, uint32_t level, uint32_t book,
                       uint32_t prev, uint32_t next, uint32_t child, const char* aux = nullptr) {
            Rec r = linkedRec(file, title, parent, level, prev, next, child);
            r.book = book;
            r.aux = aux;
            h.add(r);
        };
        rec("f1.htm", "T1", 0, 1, 0, 0, 4, 0);
        rec("$b.htm", "T4", 0, 1, 0, 1, 7, 10);
        rec("f7.htm", "T7", 0, 1, 0, 4, 0, 0);
        rec("f10.htm", "T10", 4, 2, 4, 0, 13, 0);
        rec("e.htm", "T13", 4, 2, 4, 10, 16, 19, "s");
        rec("x.htm", "T16", 4, 2, 4, 13, 0, 0, "sec");
        rec("!top.htm", "T19", 13, 3, 4, 0, 22, 0);
        rec("^a.htm", "T22", 13, 3, 4, 19, 0, 0);
        h.root(1);
        put("n.toc", h.bytes);
        db.reset(new RootNode(diskFiles(), path("n.toc").c_str(), &kNavigationLayout));
        renderer.baseLevel = 1;
        renderer.levelOffset = 1;
    }
    void TearDown() override {
        db.reset();
        ScratchDir::TearDown();
    }
    std::unique_ptr<RootNode> db;
    RecordingRenderer renderer;
};

TEST_F(TocBuilder, RowsAroundAnEntry) {
    renderer.requestedEntryId = 13;
    Node entry(13, db.get());
    ASSERT_TRUE(entry.isLoaded());
    renderToc(renderer, entry, false);
    std::vector<std::string> expected = {
        "3 1 1 0 f1.htm",      // the parent's previous sibling, collapsed
        "1 4 1 1 -",           // the parent, expanded ($: no link)
        "3 10 2 0 f10.htm",    // the entry's previous sibling
        "2 13 2 0 e.htm",      // the entry: expanded current, no "#" aux
        "3 19 3 4 top.htm",    // "!": the whole window
        "3 22 3 0 a.htm",      // "^": the content frame
        "3 16 2 0 x.htm#sec",  // collapsed rows carry the aux anchor
        "3 7 1 0 f7.htm",      // the parent's following sibling
    };
    EXPECT_EQ(renderer.rows, expected);
    EXPECT_EQ(renderer.width, 3);
    EXPECT_EQ(renderer.tables, 1);
    EXPECT_EQ(renderer.writes, 1);
}

TEST_F(TocBuilder, TopLevelFromTheRoot) {
    renderToc(renderer, *db, true);
    std::vector<std::string> expected = {"3 1 1 0 f1.htm", "0 4 1 1 -", "3 7 1 0 f7.htm"};
    EXPECT_EQ(renderer.rows, expected);
    EXPECT_EQ(renderer.writes, 0);  // printed later
}

TEST_F(TocBuilder, CaretEntryLosesItsPrefix) {
    Node caret(22, db.get());
    addCollapsedRow(renderer, caret);
    EXPECT_STREQ(caret.getFile(), "a.htm");
    EXPECT_EQ(renderer.rows, std::vector<std::string>{"3 22 3 0 a.htm"});
}

TEST_F(TocBuilder, BelowTheBaseLevelNothingIsShown) {
    renderer.baseLevel = 3;
    Node entry(13, db.get());
    addCollapsedRow(renderer, entry);
    addExpandedRow(renderer, entry);
    EXPECT_TRUE(renderer.rows.empty());
}

}  // namespace
