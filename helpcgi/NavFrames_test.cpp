// The navigation frames' lookups in the databases they render.
#include <gtest/gtest.h>

#include "helpcgi/NavFrames.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/nodedb/RootNode.h"
#include "tests/support/NodeTestFiles.h"

using namespace nodetest;

namespace {

class TitleLookup : public ScratchDir {};

TEST_F(TitleLookup, RootAndTopLevelEntriesByExactTitle) {
    // The lookup takes a plain RootNode, so a configuration file can serve as its database.
    put("kohelp.cfg", twoProducts().bytes);
    RootNode db(diskFiles(), path("kohelp.cfg").c_str(), &kConfigurationLayout);

    NodeRef root = findChildByTitle(db, "Root");
    // "Root" gives back the very object passed in, which the test still owns.
    EXPECT_EQ(root.get(), &db);
    EXPECT_TRUE(root.isBorrowed());
    EXPECT_EQ(findChildByTitle(db, "").get(), nullptr);
    EXPECT_EQ(findChildByTitle(db, nullptr).get(), nullptr);
    NodeRef other = findChildByTitle(db, "Other");
    ASSERT_NE(other.get(), nullptr);
    // An entry found by the walk is a node of its own, owned by the reference.
    EXPECT_FALSE(other.isBorrowed());
    EXPECT_EQ(other->recordId, 6u);
    // Case counts, so this does not match "Other".
    EXPECT_EQ(findChildByTitle(db, "other").get(), nullptr);
}

}  // namespace
