// The entries of "kohelp.cfg" and the node factory.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "helpdata/nodedb/RootNode.h"
#include "tests/support/NodeTestFiles.h"

using namespace nodetest;

namespace {

// Gives each test a scratch directory and discards the publication's backups before the base class
// tears down.
class ConfigEntries : public ScratchDir {
protected:
    void TearDown() override {
        run.publication.discardBackups();
        ScratchDir::TearDown();
    }
};

// Builds a tree from the top down, since a child's record stores the id of its parent, and then
// checks the bytes in the file. The entries plain and direct are never appended; they serve only
// to check the types chosen by the constructors.
TEST_F(ConfigEntries, NewEntriesAndTheirRecords) {
    NodeDatabase db(run.publication, path("kohelp.cfg").c_str(), &kConfigurationLayout, RootNode::kCreate);
    ProductNode plain(&db, "p", "P", "d:\\p", false);
    ProductNode nls(&db, "n", "N", nullptr, true);
    EXPECT_EQ(plain.type, 128);
    EXPECT_EQ(nls.type, 129);
    ASSERT_TRUE(db.appendChild(&nls));
    LanguageNode lang(&db, "en_US", "English", "d:\\h", nullptr);
    EXPECT_EQ(lang.type, 209);
    ASSERT_TRUE(nls.appendChild(&lang));
    ComponentNode under(&db, "c", "C", "d:\\h", true);
    ComponentNode direct(&db, "sampdir", "Samples Directory", "d:\\s", false);
    EXPECT_EQ(under.type, 193);
    EXPECT_EQ(direct.type, 192);
    ASSERT_TRUE(lang.appendChild(&under));
    // The file is read back after closing, so the checks see what was finally stored.
    db.close();
    Bytes f = get("kohelp.cfg");
    // The language entry without a read-only directory stores 0 as its
    // second extra length; its type takes all eight bytes.
    size_t o = kCfg.offsetOf(lang.recordId);
    EXPECT_EQ(getLE(f, o + 30, 2), 0u);
    // 209 is 0xD1, stored low byte first and followed by seven zero bytes.
    EXPECT_EQ(Bytes(f.begin() + o + 2, f.begin() + o + 10), (Bytes{0xD1, 0, 0, 0, 0, 0, 0, 0}));
    // Product, language and component make levels 1, 2 and 3.
    EXPECT_EQ(stored(kCfg, f, under.recordId).level, 3u);
    EXPECT_EQ(stored(kCfg, f, under.recordId).parent, lang.recordId);
}

// Writes the records by hand so that types which the constructors never produce can be loaded too:
// 208, 130, 5 and 4. The test sets parent ids and no child ids, which is enough for getProduct
// because it only climbs.
TEST_F(ConfigEntries, FactoryAndProducts) {
    HandFile h(kCfg);
    Rec p;
    p.type = 129;
    p.file = "prod";
    p.title = "Prod";
    uint32_t ip = h.add(p);
    Rec l;
    // The older language type, which must load as a LanguageNode just like 209.
    l.type = 208;
    l.level = 2;
    l.parent = ip;
    l.file = "de";
    uint32_t il = h.add(l);
    Rec c;
    c.type = 193;
    c.level = 3;
    c.parent = il;
    c.file = "comp";
    uint32_t ic = h.add(c);
    Rec s;
    s.type = 192;
    s.level = 2;
    s.parent = ip;
    s.file = "sampdir";
    uint32_t is = h.add(s);
    // The same record is added three times with different types, and none of them is linked into
    // the tree.
    Rec odd;
    odd.type = 130;
    uint32_t i130 = h.add(odd);
    odd.type = 5;
    uint32_t i5 = h.add(odd);
    odd.type = 4;
    uint32_t i4 = h.add(odd);
    h.root(ip);
    put("kohelp.cfg", h.bytes);
    NodeDatabase db(run.publication, path("kohelp.cfg").c_str(), &kConfigurationLayout, RootNode::kRead);

    std::unique_ptr<Node> product(loadNode(ip, &db));
    EXPECT_NE(dynamic_cast<ProductNode*>(product.get()), nullptr);
    std::unique_ptr<Node> language(loadNode(il, &db));
    ASSERT_NE(dynamic_cast<LanguageNode*>(language.get()), nullptr);
    std::unique_ptr<Node> comp(loadNode(ic, &db));
    ComponentNode* cn = dynamic_cast<ComponentNode*>(comp.get());
    ASSERT_NE(cn, nullptr);
    // Goes up two steps, from the component through the language entry to the product.
    std::unique_ptr<ProductNode> above(cn->getProduct());
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(above->recordId, ip);
    std::unique_ptr<Node> samples(loadNode(is, &db));
    // The samples entry has type 192, so its parent id is the product itself.
    std::unique_ptr<ProductNode> parent(static_cast<ComponentNode*>(samples.get())->getProduct());
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->recordId, ip);
    std::unique_ptr<ProductNode> viaLanguage(static_cast<LanguageNode*>(language.get())->getProduct());
    EXPECT_EQ(viaLanguage->recordId, ip);

    // 130 lies above the first product type but matches no case, and 4 marks a free record. Both
    // give NULL.
    EXPECT_EQ(loadNode(i130, &db), nullptr);
    EXPECT_EQ(loadNode(i4, &db), nullptr);
    std::unique_ptr<Node> five(loadNode(i5, &db));
    ASSERT_NE(five, nullptr);
    // typeid demands exactly Node; a dynamic_cast would also accept the derived entries.
    EXPECT_EQ(typeid(*five), typeid(Node));
    // No record can be read under this id, so the factory returns the plain Node of its first
    // look, marked as not loaded.
    std::unique_ptr<Node> unreadable(loadNode(999, &db));
    ASSERT_NE(unreadable, nullptr);
    EXPECT_EQ(typeid(*unreadable), typeid(Node));
    EXPECT_FALSE(unreadable->isLoaded());
    // Never appended, so it has no parent to load.
    ComponentNode orphan(&db, "x", "X", nullptr, false);
    EXPECT_EQ(orphan.getProduct(), nullptr);
}

// The database has no file name, as these entries live in memory and are not written. A product
// ignores changed and follows ownChanged, a language entry follows changed, and a plain Node
// reports false even with changed set.
TEST_F(ConfigEntries, ChangedFlags) {
    NodeDatabase db(run.publication, nullptr, &kConfigurationLayout, RootNode::kRead);
    ProductNode p(&db, "p", "P", nullptr, false);
    p.changed = true;
    EXPECT_FALSE(p.stringsChanged());
    p.ownChanged = true;
    EXPECT_TRUE(p.stringsChanged());
    LanguageNode l(&db, "l", "L", nullptr, "ro");
    EXPECT_STREQ(l.getExtraString(1), "ro");
    EXPECT_FALSE(l.stringsChanged());
    l.changed = true;
    EXPECT_TRUE(l.stringsChanged());
    Node plain(&db);
    plain.changed = true;
    EXPECT_FALSE(plain.stringsChanged());
    EXPECT_EQ(plain.getExtraString(2), nullptr);
    // Index 2 is outside the two extra strings, 0 and 1, so the call must leave nothing behind.
    plain.setExtraString(2, "ignored");
    EXPECT_EQ(plain.getExtraString(2), nullptr);
}

// A record that outgrows its place gets a new id, and whatever pointed to the old one must follow:
// the product's child id, the component's parent id and the hash chain.
TEST_F(ConfigEntries, ALanguageEntryGrowsAndMoves) {
    NodeDatabase db(run.publication, path("kohelp.cfg").c_str(), &kConfigurationLayout, RootNode::kCreate);
    ProductNode p(&db, "p", "P", nullptr, true);
    ASSERT_TRUE(db.appendChild(&p));
    LanguageNode a(&db, "a", "A", nullptr, nullptr);
    ASSERT_TRUE(p.appendChild(&a));
    ComponentNode c(&db, "c", "C", "d:\\x", true);
    ASSERT_TRUE(a.appendChild(&c));
    std::unique_ptr<Node> fresh(loadNode(a.recordId, &db));
    // Adds 31 characters to an entry that had no update files, so the record no longer fits where
    // it was.
    fresh->setExtraString(0, "updates/one.htm updates/two.htm");
    // Without this flag stringsChanged() would return false and the rewrite would not know that
    // the strings grew.
    fresh->changed = true;
    EXPECT_EQ(db.writeNode(fresh.get()), NodeDatabase::kRecordMoved);
    db.close();
    Bytes f = get("kohelp.cfg");
    EXPECT_EQ(stored(kCfg, f, p.recordId).child, fresh->recordId);
    EXPECT_EQ(stored(kCfg, f, c.recordId).parent, fresh->recordId);
    // The object a still holds the old id, while fresh has the new one, so this looks at the place
    // left behind.
    EXPECT_EQ(stored(kCfg, f, a.recordId).type, static_cast<uint32_t>(kFreeRecord));
    // The chain names "a" once, so the old record was taken out when the new one went in.
    EXPECT_EQ(chainOf(kCfg, f, hashOf("a")), "a");
    EXPECT_EQ(bucketOf(kCfg, f, hashOf("a")), fresh->recordId);
}

}  // namespace
