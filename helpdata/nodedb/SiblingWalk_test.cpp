// The sibling walk: which records it yields, in which order, and where it
// stops in a damaged file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "helpdata/nodedb/NodeDatabase.h"
#include "helpdata/nodedb/RecordFormat.h"
#include "helpdata/nodedb/RootNode.h"
#include "helpdata/nodedb/SiblingWalk.h"
#include "tests/support/NodeTestFiles.h"

using namespace nodetest;

namespace {

class SiblingWalkTest : public ScratchDir {
protected:
    // Records of 48 bytes each (3 units), so record k has id 1 + 3k. The
    // top level is 1, 4 [10, 13], 7 and 16; next and previous links as
    // given (a damaged file may link anywhere).
    std::unique_ptr<NodeDatabase> open(uint32_t next7, uint32_t previous16 = 7) {
        // The order of the rec calls fixes the ids (one 1, two 4, three 7, a 10, b 13, four 16),
        // and the links are written as those numbers, so a record inserted in the middle shifts
        // every later id.
        HandFile h(kNav);
        auto rec = [&](const char* title, uint32_t parent, uint32_t level, uint32_t prev, uint32_t next,
                       uint32_t child) { h.add(linkedRec("f.htm", title, parent, level, prev, next, child)); };
        rec("one", 0, 1, 0, 4, 0);
        rec("two", 0, 1, 1, 7, 10);
        rec("three", 0, 1, 4, next7, 0);
        rec("a", 4, 2, 0, 13, 0);
        rec("b", 4, 2, 10, 0, 0);
        rec("four", 0, 1, previous16, 0, 0);
        h.root(1);
        put("n.toc", h.bytes);
        auto db =
            std::make_unique<NodeDatabase>(run.publication, path("n.toc").c_str(), &kNavigationLayout, RootNode::kRead);
        // Not ASSERT_TRUE, which returns without a value and so can't be used in a function that
        // returns one.
        EXPECT_TRUE(db->load());
        return db;
    }
    // Uses up the walk it is given and copies each title while its node is current; "-" stands for
    // a null title, which a std::string can't be built from.
    static std::vector<std::string> titles(SiblingWalk& walk) {
        std::vector<std::string> t;
        for (Node* n : walk) t.push_back(n->getTitle() ? n->getTitle() : "-");
        return t;
    }
};

using Titles = std::vector<std::string>;

TEST_F(SiblingWalkTest, ChildrenAndSiblingsInLinkOrder) {
    std::unique_ptr<NodeDatabase> db = open(16);
    Node two(4, db.get());
    SiblingWalk kids = children(two);
    EXPECT_EQ(titles(kids), (Titles{"a", "b"}));
    SiblingWalk after = followingSiblings(two);
    EXPECT_EQ(titles(after), (Titles{"three", "four"}));
    Node four(16, db.get());
    // Nearest first: the previous links lead from 16 to 7, 4 and 1.
    SiblingWalk before = previousSiblings(four);
    EXPECT_EQ(titles(before), (Titles{"three", "two", "one"}));
    Node one(1, db.get());
    SiblingWalk none = children(one);
    EXPECT_EQ(titles(none), Titles{});
    EXPECT_FALSE(db->isDamaged());
}

TEST_F(SiblingWalkTest, EndsAtARecordThatDoesNotLoadAndAtALoop) {
    struct Case {
        const char* name;
        // With 400, "three" links past the last record, 16, so the walk ends there, never reaches
        // "four" and leaves the database unmarked.
        uint32_t next7;
        Titles expected;
        bool damaged;
    } cases[] = {
        {"past the file", 400, {"one", "two", "three"}, false},
        {"a loop back to the first", 1, {}, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<NodeDatabase> db = open(c.next7);
        SiblingWalk walk(1, db.get());
        Titles got = titles(walk);
        // Links 1, 4, 7, 1 never reach 0, so only bounds are checked and the expected list is not
        // used.
        if (c.damaged) {
            // The walk stops once the database's bound is used up.
            EXPECT_LE(got.size(), static_cast<size_t>(db->recordLimit()) + 1) << c.name;
            // A fourth title shows that the walk really went round past "three".
            EXPECT_GT(got.size(), 3u) << c.name;
        } else {
            EXPECT_EQ(got, c.expected) << c.name;
        }
        EXPECT_EQ(db->isDamaged(), c.damaged) << c.name;
    }
}

TEST_F(SiblingWalkTest, ATakenNodeIsTheCallersAndTheWalkGoesOn) {
    std::unique_ptr<NodeDatabase> db = open(16);
    std::unique_ptr<Node> second;
    Titles rest;
    SiblingWalk walk(1, db.get());
    for (Node* n : walk) {
        // After take the node belongs to second, yet the loop must still go on from record 4 to 7.
        if (n->recordId == 4) second = walk.take();
        else rest.push_back(n->getTitle());
    }
    ASSERT_TRUE(second);
    EXPECT_STREQ(second->getTitle(), "two");
    EXPECT_EQ(rest, (Titles{"one", "three", "four"}));
}

}  // namespace
