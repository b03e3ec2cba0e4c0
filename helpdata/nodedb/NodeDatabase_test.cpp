// The node database file: bytes written through RootNode, hand-made bytes
// read back, open modes, lookups, record moves and write failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "helpdata/files/ByteOrder.h"
#include "helpdata/files/IOException.h"
#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "helpdata/nodedb/RootNode.h"
#include "platform/errors.h"
#include "platform/fault.h"
#include "tests/support/NodeTestFiles.h"

using namespace nodetest;

namespace {

// Database files are checked from both sides: nodes are written through NodeDatabase and the
// resulting bytes compared, or bytes are laid out by hand and read back through it. Changes go
// into a version held by the run's Publication, so most writing tests call close() before they
// look at the file. The faults set through platform::fault make chosen opens and writes fail, to
// show what is raised and what remains on disk. The last step of every test drops the
// publication's backups before the base fixture is torn down.
class DatabaseFile : public ScratchDir {
protected:
    void TearDown() override {
        run.publication.discardBackups();
        ScratchDir::TearDown();
    }
    // A new top-level node written with its strings.
    static std::unique_ptr<Node> newNode(NodeDatabase& db, const char* file, const char* title, int level = 1) {
        auto n = std::make_unique<Node>(&db);
        n->setFile(file);
        n->setTitle(title);
        n->level = level;
        // The write gives the node its record id but neither links it into the tree nor enters it
        // in the hash index. Tests that need those call setFirstChild or addToHash themselves.
        db.writeNode(n.get());
        return n;
    }
};

TEST(ByteOrder, LittleEndianOfEveryWidth) {
    struct Case {
        uint32_t value;
        int width;
        Bytes bytes;
        uint32_t readBack;
    };
    // Each row is written and read back at its own width. Width 3 keeps the low three bytes of
    // 0x12345678, stored as 78 56 34 and read as 0x345678; width 8 fills the bytes above the
    // fourth with zeros.
    const Case cases[] = {
        {0x12345678, 0, {}, 0},
        {0x12345678, 1, {0x78}, 0x78},
        {0x12345678, 2, {0x78, 0x56}, 0x5678},
        {0x12345678, 3, {0x78, 0x56, 0x34}, 0x345678},
        {0x12345678, 4, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {0x81, 8, {0x81, 0, 0, 0, 0, 0, 0, 0}, 0x81},
    };
    for (const Case& c : cases) {
        // One byte more than the width, preset to 0xEE, shows whether writeLE runs past its field.
        // It also keeps the buffer non-empty for width 0.
        Bytes out(c.width + 1, 0xEE);
        writeLE(out.data(), c.value, c.width);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.width), c.bytes) << "width " << c.width;
        EXPECT_EQ(out[c.width], 0xEE) << "wrote past width " << c.width;
        EXPECT_EQ(readLE(out.data(), c.width), c.readBack);
    }
    // Only the first four bytes of a wider field count.
    Bytes wide = {1, 0, 0, 0, 9, 9, 9, 9};
    EXPECT_EQ(readLE(wide.data(), 8), 1u);
    Bytes sig = {0x50, 0x4B, 0x03, 0x04};
    // The big-endian reader takes the first byte as the highest, the reverse of readLE.
    EXPECT_EQ(readBE32(sig.data()), 0x504B0304u);
}

TEST_F(DatabaseFile, NewDatabasesAreTheirZeroHeader) {
    {
        NodeDatabase nav(run.publication, path("a.toc").c_str(), &kNavigationLayout, RootNode::kCreate);
        EXPECT_EQ(nav.openState(), RootNode::kOpenForUpdate);
        nav.close();
    }
    EXPECT_EQ(get("a.toc"), Bytes(1028, 0));
    {
        NodeDatabase cfg(run.publication, path("kohelp.cfg").c_str(), &kConfigurationLayout, RootNode::kCreate);
        cfg.close();
    }
    EXPECT_EQ(get("kohelp.cfg"), Bytes(516, 0));
    // A created database is recorded with the run, so that it can be backed out.
    EXPECT_TRUE(run.publication.createdFiles().contains(path("a.toc").c_str()));
}

TEST_F(DatabaseFile, NavigationRecordBytesAndIds) {
    NodeDatabase db(run.publication, path("a.toc").c_str(), &kNavigationLayout, RootNode::kCreate);
    // Header 34 + "a.htm" 6 + a 19-character title 20 = 60 bytes: 4 units.
    std::unique_ptr<Node> first = newNode(db, "a.htm", "Nineteen characters");
    std::unique_ptr<Node> second = newNode(db, "b.htm", "B");
    EXPECT_EQ(first->recordId, 1u);
    // Ids count 16-byte units from 1, starting right after the header. The first record takes
    // units 1 to 4, so the second gets id 5 and starts at 1028 + 4 * 16 = 1092.
    EXPECT_EQ(second->recordId, 5u);
    // Only the first node is made reachable from the root. The second is stored but linked from
    // nowhere, so the index rebuilt from the tree leaves its bucket empty.
    db.setFirstChild(1);
    db.writeNode(&db);
    db.close();

    Bytes f = get("a.toc");
    // The second record needs 34 + 6 + 2 = 42 bytes and is padded to 48.
    ASSERT_EQ(f.size(), 1028u + 64 + 48);
    // String lengths count the terminating zero: 19 characters give 0x14. The strings end at byte
    // 60, and four zero bytes fill the record up to 64.
    const Bytes expected = {
        0x3D, 0xC0,           // magic
        0x00,                 // type
        0x00, 0x00, 0x00,     // book id
        0,    0,    0,    0,  // parent
        0,    0,    0,    0,  // first child
        0,    0,    0,    0,  // previous
        0,    0,    0,    0,  // next
        0,    0,    0,    0,  // hash successor
        0x00, 0x00,           // component number
        0x01,                 // level
        0x06, 0x00,           // file length
        0x14, 0x00,           // title length
        0x00,                 // aux length
        'a',  '.',  'h',  't', 'm', 0,   'N', 'i', 'n', 'e', 't', 'e', 'e', 'n', ' ',
        'c',  'h',  'a',  'r', 'a', 'c', 't', 'e', 'r', 's', 0,   0,   0,   0,   0,
    };
    EXPECT_EQ(Bytes(f.begin() + 1028, f.begin() + 1028 + 64), expected);
    EXPECT_EQ(rootOf(kNav, f), 1u);
    // The rebuilt index holds the tree's one node.
    EXPECT_EQ(bucketOf(kNav, f, hashOf("a.htm")), 1u);
    EXPECT_EQ(bucketOf(kNav, f, hashOf("b.htm")), 0u);
}

TEST_F(DatabaseFile, ConfigurationRecordBytes) {
    NodeDatabase db(run.publication, path("kohelp.cfg").c_str(), &kConfigurationLayout, RootNode::kCreate);
    ProductNode p(&db, "abc", "T", nullptr, true);
    p.setExtraString(0, "x");
    p.level = 1;
    db.writeNode(&p);
    db.close();
    Bytes f = get("kohelp.cfg");
    // The 32-byte header and strings of 4 + 2 + 2 bytes make 40, padded to three units of 16.
    // Absent strings have length 0 and take no byte, not even a terminator.
    ASSERT_EQ(f.size(), 516u + 48);
    const Bytes expected = {
        0x3D, 0xC0,                                    // magic
        0x81, 0,    0,    0,    0,   0, 0,   0,        // type 129, 8 bytes
        0,    0,    0,    0,    0,   0, 0,   0, 0, 0,  // parent, child, previous, next, hash
        0,    0,                                       // component number
        0x01,                                          // level
        0x04,                                          // file length
        0x02, 0x00,                                    // title length
        0x00, 0x00,                                    // aux length
        0x02, 0x00, 0x00, 0x00,                        // extra lengths
        'a',  'b',  'c',  0,    'T', 0, 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    EXPECT_EQ(Bytes(f.begin() + 516, f.end()), expected);
    // The test helper must produce the same bytes as the database writer, because the hand-made
    // files of the other tests depend on that layout.
    EXPECT_EQ(record(kCfg, {129, 0, 0, 0, 0, 0, 0, 0, 1, "abc", "T", nullptr, "x", nullptr}), expected);
}

TEST_F(DatabaseFile, ReadsHandMadeRecords) {
    HandFile h(kNav);
    Rec top;
    top.file = "Top.htm";
    top.title = "Top";
    // The child's id is needed before the child is added. This record takes 34 + 8 + 4 = 46 bytes,
    // rounded up to three units, so the next id is 4; the assertion below guards that sum.
    top.child = 4;
    uint32_t a = h.add(top);
    Rec kid;
    kid.file = "sub/Kid.htm";
    kid.title = "Kid";
    kid.aux = "anchor";
    kid.level = 2;
    kid.parent = a;
    kid.book = a;
    kid.comp = 7;
    uint32_t b = h.add(kid);
    ASSERT_EQ(b, 4u);
    h.root(a);
    // Buckets are chosen by the lower-case name, although the record stores "Top.htm" with its
    // capital. A head entered under the stored spelling could be missed by a lookup.
    h.bucket(hashOf("top.htm"), a);
    h.bucket(hashOf("sub/kid.htm"), b);
    put("h.toc", h.bytes);

    NodeDatabase db(run.publication, path("h.toc").c_str(), &kNavigationLayout, RootNode::kRead);
    ASSERT_EQ(db.load(), 1);
    EXPECT_EQ(db.firstChildId, a);
    std::unique_ptr<Node> t = db.firstChild();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->getFile(), "Top.htm");
    EXPECT_STREQ(t->getTitle(), "Top");
    EXPECT_EQ(t->getFileLength(), 8);
    EXPECT_EQ(t->parent(), nullptr);
    std::unique_ptr<Node> k = t->firstChild();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->level, 2);
    EXPECT_EQ(k->bookId, a);
    EXPECT_EQ(k->componentNumber, 7u);
    EXPECT_STREQ(k->getAux(), "anchor");
    EXPECT_EQ(k->getAuxLength(), 7);
    // Case and backslashes in the requested name are folded to "sub/kid.htm" before the search.
    // Level -1 accepts an entry of any level, while the level 1 asked for below rejects this level
    // 2 record.
    std::unique_ptr<Node> found = db.findByFile("SUB\\kid.HTM", -1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->recordId, b);
    std::unique_ptr<Node> wrongLevel = db.findByFile("sub/kid.htm", 1);
    EXPECT_EQ(wrongLevel, nullptr);
    EXPECT_FALSE(db.isDamaged());
}

TEST_F(DatabaseFile, FindByFileConvertsOnlyTheName) {
    HandFile h(kNav);
    Rec slash;
    slash.file = "a/b.htm";
    slash.title = "slash";
    Rec back;
    back.file = "a\\b.htm";
    back.title = "backslash";
    uint32_t s = h.add(slash);
    uint32_t bk = h.add(back);
    back.hash = 0;
    // Both are in the chain of "a/b.htm"'s bucket only when they hash alike.
    ASSERT_EQ(hashOf("a\\b.htm"), hashOf("a/b.htm") + ('\\' - '/'));
    h.bucket(hashOf("a/b.htm"), s);
    h.bucket(hashOf("a\\b.htm"), bk);
    h.root(s);
    put("f.toc", h.bytes);
    NodeDatabase db(run.publication, path("f.toc").c_str(), &kNavigationLayout, RootNode::kRead);
    // The backslash in the request becomes a slash, so the search goes to the bucket of "a/b.htm"
    // and returns that record, not the one whose stored name has the backslash.
    std::unique_ptr<Node> n = db.findByFile("A\\B.HTM", -1);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->getTitle(), "slash");
    EXPECT_EQ(db.findByFile("nothing.htm", -1), nullptr);
    EXPECT_EQ(db.findByFile("", -1), nullptr);
    EXPECT_EQ(db.findByFile(nullptr, -1), nullptr);
}

TEST_F(DatabaseFile, DamagedBytesReadAsAbsent) {
    HandFile h(kNav);
    Rec good;
    good.file = "x.htm";
    good.title = "X";
    uint32_t g = h.add(good);
    Rec bad = good;
    uint32_t b = h.add(bad);
    h.bytes[kNav.offsetOf(b)] = 0x3E;  // bad magic
    Rec loop;
    loop.file = "loop.htm";
    loop.title = "L";
    // The id is taken before the record is added, so that its hash successor can name the record
    // itself.
    uint32_t l = h.nextId();
    loop.hash = l;     // a chain that points at itself
    loop.next = 9999;  // a link outside the file
    h.add(loop);
    h.root(g);
    h.bucket(hashOf("loop.htm"), l);
    put("d.toc", h.bytes);

    NodeDatabase db(run.publication, path("d.toc").c_str(), &kNavigationLayout, RootNode::kRead);
    // Constructing a node on a damaged record does not fail. The node keeps its empty values, and
    // isLoaded() is what tells the difference.
    Node absent(b, &db);
    EXPECT_FALSE(absent.isLoaded());
    EXPECT_EQ(absent.type, 0);
    EXPECT_EQ(absent.getFile(), nullptr);
    // An id beyond the end still yields a node object, only an unloaded one. That differs from a
    // free record, for which loadNode returns null, so callers have to check both.
    std::unique_ptr<Node> beyond = loadNode(9999, &db);
    ASSERT_NE(beyond, nullptr);
    EXPECT_FALSE(beyond->isLoaded());
    EXPECT_EQ(db.findByFile("LOOP.htm#x", 2), nullptr);  // walks the loop, bounded
    EXPECT_TRUE(db.isDamaged());

    // A truncated file: the header only in part, and a record cut short.
    Bytes cut(h.bytes.begin(), h.bytes.begin() + kNav.offsetOf(g) + 20);
    put("cut.toc", cut);
    NodeDatabase c(run.publication, path("cut.toc").c_str(), &kNavigationLayout, RootNode::kRead);
    EXPECT_EQ(c.firstChildId, g);
    std::unique_ptr<Node> cutFirst = c.firstChild();
    ASSERT_NE(cutFirst, nullptr);
    EXPECT_FALSE(cutFirst->isLoaded());
    // Shorter than the 1028-byte header, so even the bucket table is incomplete. Opening it for
    // update must still succeed and show an empty tree.
    put("short.toc", Bytes(1000, 0));
    NodeDatabase s(run.publication, path("short.toc").c_str(), &kNavigationLayout, RootNode::kUpdate);
    EXPECT_EQ(s.firstChildId, 0u);
    EXPECT_EQ(s.firstChild(), nullptr);
}

TEST_F(DatabaseFile, FreeRecordsAreNeverFound) {
    HandFile h(kNav);
    Rec freed;
    freed.type = kFreeRecord;
    freed.file = "same.htm";
    freed.title = "old";
    Rec live = freed;
    live.type = 0;
    live.title = "new";
    uint32_t f = h.add(freed);
    uint32_t l = h.add(live);
    // The free record is still at the head of the chain.
    putLE(h.bytes, kNav.offsetOf(f) + 22, l, 4);
    h.bucket(hashOf("same.htm"), f);
    h.root(l);
    put("x.toc", h.bytes);
    NodeDatabase db(run.publication, path("x.toc").c_str(), &kNavigationLayout, RootNode::kRead);
    EXPECT_EQ(loadNode(f, &db), nullptr);
    // The walk has to step over the free head and follow its successor. Stopping there would lose
    // the live record behind it.
    std::unique_ptr<Node> n = db.findByFile("same.htm", -1);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->getTitle(), "new");
}

TEST_F(DatabaseFile, OpenModes) {
    // Mode 2 on a missing file stays closed and is no failure.
    {
        NodeDatabase db(run.publication, path("none.toc").c_str(), &kNavigationLayout, RootNode::kUpdate);
        EXPECT_EQ(db.openState(), RootNode::kClosed);
        EXPECT_FALSE(db.openFailed());
        EXPECT_FALSE(db.load());
    }
    EXPECT_FALSE(exists("none.toc"));
    // Mode 1 creates a missing file with its zero header.
    {
        NodeDatabase db(run.publication, path("new.cfg").c_str(), &kConfigurationLayout, RootNode::kUpdateOrCreate);
        EXPECT_EQ(db.openState(), RootNode::kOpenForUpdate);
        db.close();
    }
    EXPECT_EQ(get("new.cfg"), Bytes(516, 0));
    // Mode 1 never creates over something that exists but does not open.
    ASSERT_EQ(mkdir(path("busy.cfg").c_str(), 0755), 0);
    {
        NodeDatabase db(run.publication, path("busy.cfg").c_str(), &kConfigurationLayout, RootNode::kUpdateOrCreate);
        EXPECT_TRUE(db.openFailed());
        EXPECT_EQ(db.openState(), RootNode::kClosed);
        // Mode 2 reports a failure here as well, whereas for a missing file it only stays closed.
        NodeDatabase db2(run.publication, path("busy.cfg").c_str(), &kConfigurationLayout, RootNode::kUpdate);
        EXPECT_TRUE(db2.openFailed());
    }
    // Mode 0 on a missing file: an empty, closed database.
    NodeDatabase missing(run.publication, path("gone.toc").c_str(), &kNavigationLayout, RootNode::kRead);
    EXPECT_EQ(missing.firstChildId, 0u);
    EXPECT_EQ(missing.findByFile("a.htm", -1), nullptr);
    NodeDatabase none(run.publication, nullptr, &kNavigationLayout, RootNode::kRead);
    EXPECT_FALSE(none.load());
}

TEST_F(DatabaseFile, ArchivePathsOpenNothing) {
    // The ending is matched without regard to case, and reading an archive path is no error. The
    // database just stays closed, with getPath() giving "control/nav.toc" instead of the path
    // passed in.
    NodeDatabase db(run.publication, "x\\y.Zip", &kNavigationLayout, RootNode::kRead);
    EXPECT_EQ(db.openState(), RootNode::kClosed);
    EXPECT_STREQ(db.getPath(), "control/nav.toc");
    // Only the name's ending makes an archive: a database in a folder named
    // like one is a database.
    ASSERT_EQ(mkdir(path("x.zip").c_str(), 0755), 0);
    HandFile h(kNav);
    put("x.zip/y.toc", h.bytes);
    // The file was put with a slash and is opened with a backslash, yet getPath() returns the
    // spelling the caller used.
    NodeDatabase inFolder(run.publication, path("x.zip\\y.toc").c_str(), &kNavigationLayout, RootNode::kRead);
    EXPECT_EQ(inFolder.openState(), RootNode::kOpenForReading);
    EXPECT_EQ(inFolder.getPath(), path("x.zip\\y.toc"));
    EXPECT_THROW(NodeDatabase(run.publication, "X.ZIP", &kNavigationLayout, RootNode::kUpdate), ArchiveDatabaseRefused);
    EXPECT_THROW(NodeDatabase(run.publication, "a.zip", &kNavigationLayout, RootNode::kCreate), ArchiveDatabaseRefused);
}

TEST_F(DatabaseFile, HashIndexLoadsHeadsAndTails) {
    HandFile h(kNav);
    Rec a;
    a.file = "a.htm";
    a.title = "A";
    uint32_t ia = h.nextId();
    // Copied before a.hash is set, so the second record keeps no successor and ends the chain.
    Rec a2 = a;
    a2.title = "A2";
    a.hash = ia + 3;  // both 3-unit records below
    uint32_t got = h.add(a);
    ASSERT_EQ(got, ia);
    uint32_t ib = h.add(a2);
    ASSERT_EQ(ib, ia + 3);
    h.bucket(hashOf("a.htm"), ia);
    h.root(ia);
    put("i.toc", h.bytes);
    NodeDatabase db(run.publication, path("i.toc").c_str(), &kNavigationLayout, RootNode::kUpdate);
    EXPECT_TRUE(db.indexLoaded());
    EXPECT_EQ(db.bucketHead(hashOf("a.htm")), ia);
    // The file stores only the head of a bucket. The tail comes from following the hash
    // successors, here from id 1 to id 4, and addToHash needs it to append.
    EXPECT_EQ(db.bucketTail(hashOf("a.htm")), ib);
    EXPECT_EQ(db.bucketHead(0), 0u);
    NodeDatabase readOnly(run.publication, path("i.toc").c_str(), &kNavigationLayout, RootNode::kRead);
    EXPECT_FALSE(readOnly.indexLoaded());
}

TEST_F(DatabaseFile, LookupsSeeTheStoredBucketTable) {
    {
        HandFile h(kNav);
        Rec a;
        a.file = "old.htm";
        a.title = "Old";
        uint32_t id = h.add(a);
        h.root(id);
        h.bucket(hashOf("old.htm"), id);
        put("s.toc", h.bytes);
    }
    NodeDatabase db(run.publication, path("s.toc").c_str(), &kNavigationLayout, RootNode::kUpdate);
    // Same bucket as old.htm: found at once through the stored head.
    std::unique_ptr<Node> same = newNode(db, "dlo.htm", "Same bucket");
    ASSERT_EQ(hashOf("dlo.htm"), hashOf("old.htm"));
    // The bucket already has a tail, so the new id goes straight into that record's hash successor
    // and a lookup can follow it at once.
    db.addToHash(same.get());
    std::unique_ptr<Node> other = newNode(db, "z.htm", "Empty bucket");
    db.addToHash(other.get());
    std::unique_ptr<Node> f1 = db.findByFile("dlo.htm", -1);
    EXPECT_NE(f1, nullptr);
    // An empty bucket gets a new head, and heads are not stored until close(). Lookups read the
    // stored table, so this node cannot be found yet although addToHash has run.
    EXPECT_EQ(db.findByFile("z.htm", -1), nullptr);
    db.close();
    Bytes f = get("s.toc");
    EXPECT_EQ(bucketOf(kNav, f, hashOf("z.htm")), other->recordId);
    EXPECT_EQ(stored(kNav, f, 1).hash, same->recordId);
    NodeDatabase again(run.publication, path("s.toc").c_str(), &kNavigationLayout, RootNode::kRead);
    std::unique_ptr<Node> f2 = again.findByFile("Z.HTM", 1);
    EXPECT_NE(f2, nullptr);
}

// The fields of a record's neighbours after a product entry grew and moved.
TEST_F(DatabaseFile, GrownEntryMovesToTheEnd) {
    HandFile h(kCfg);
    Rec p1;
    p1.type = 128;
    p1.file = "one";
    p1.title = "One";
    Rec p2 = p1;
    p2.file = "two";
    p2.title = "Two";
    Rec p3 = p1;
    p3.file = "three";
    p3.title = "Three";
    Rec c;
    c.type = 192;
    c.level = 2;
    c.file = "comp";
    c.title = "Comp";
    // Every record here needs between 40 and 44 bytes, so each takes three units and the ids step
    // by three. The links are filled in from these ids before the records exist, and the
    // assertions below confirm them.
    uint32_t i1 = 1, i2 = 4, i3 = 7, ic = 10;
    p1.next = i2;
    p2.prev = i1;
    p2.next = i3;
    p2.child = ic;
    p3.prev = i2;
    c.parent = i2;
    ASSERT_EQ(h.add(p1), i1);
    ASSERT_EQ(h.add(p2), i2);
    ASSERT_EQ(h.add(p3), i3);
    ASSERT_EQ(h.add(c), ic);
    h.root(i1);
    put("kohelp.cfg", h.bytes);
    const size_t before = h.bytes.size();

    NodeDatabase db(run.publication, path("kohelp.cfg").c_str(), &kConfigurationLayout, RootNode::kUpdate);
    std::unique_ptr<Node> loadedTwo = loadNode(i2, &db);
    auto* two = static_cast<ProductNode*>(loadedTwo.get());
    ASSERT_NE(two, nullptr);
    // The new title needs 32 bytes with its terminator. The record grows to 32 + 4 + 32 = 68 bytes
    // and no longer fits its 48.
    two->setTitle("A much longer title than before");
    two->ownChanged = true;
    EXPECT_EQ(db.writeNode(two), NodeDatabase::kRecordMoved);
    uint32_t moved = two->recordId;
    // The four old records fill 12 units, so the moved one gets id 13. The node's recordId is
    // updated by the write, and ids kept from before it are stale.
    EXPECT_EQ(moved, (before - 516) / 16 + 1);
    db.close();
    Bytes f = get("kohelp.cfg");
    EXPECT_EQ(stored(kCfg, f, i2).type, static_cast<uint32_t>(kFreeRecord));
    EXPECT_EQ(stored(kCfg, f, moved).type, 128u);
    EXPECT_EQ(stored(kCfg, f, moved).prev, i1);
    EXPECT_EQ(stored(kCfg, f, moved).next, i3);
    EXPECT_EQ(stored(kCfg, f, moved).child, ic);
    // Each record that pointed at the old id has to follow: the previous entry's next, the next
    // entry's previous and the child's parent. One left behind would lead to a free record.
    EXPECT_EQ(stored(kCfg, f, i1).next, moved);
    EXPECT_EQ(stored(kCfg, f, i3).prev, moved);
    EXPECT_EQ(stored(kCfg, f, ic).parent, moved);
    // The root id stays, because the moved entry was not the first at the top level.
    EXPECT_EQ(rootOf(kCfg, f), i1);
    // The index was rebuilt from the tree: the free record is in no chain.
    EXPECT_EQ(bucketOf(kCfg, f, hashOf("two")), moved);
}

TEST_F(DatabaseFile, MovingTheFirstTopLevelEntryMovesTheRoot) {
    HandFile h(kCfg);
    Rec p;
    p.type = 129;
    p.file = "prod";
    p.title = "P";
    h.add(p);
    h.root(1);
    put("kohelp.cfg", h.bytes);
    NodeDatabase db(run.publication, path("kohelp.cfg").c_str(), &kConfigurationLayout, RootNode::kUpdate);
    ProductNode prod(1, &db);
    // The extra string takes 21 bytes, so the record grows from 39 to 60 bytes and overruns its
    // three units.
    prod.setExtraString(1, "/read/only/directory");
    prod.ownChanged = true;
    EXPECT_EQ(db.writeNode(&prod), NodeDatabase::kRecordMoved);
    // With no previous entry and no parent, it is the database's root link that has to follow the
    // move. The test never writes the database node itself, yet the stored root is right after
    // close().
    EXPECT_EQ(db.firstChildId, prod.recordId);
    db.close();
    EXPECT_EQ(rootOf(kCfg, get("kohelp.cfg")), prod.recordId);
}

TEST_F(DatabaseFile, UnchangedEntryIsRewrittenInPlace) {
    HandFile h(kCfg);
    Rec p;
    p.type = 128;
    p.file = "prod";
    p.title = "A long title";
    h.add(p);
    h.root(1);
    put("kohelp.cfg", h.bytes);
    NodeDatabase db(run.publication, path("kohelp.cfg").c_str(), &kConfigurationLayout, RootNode::kUpdate);
    ProductNode prod(1, &db);
    // The stored record needs 32 + 5 + 13 = 50 bytes and so occupies 64. The shorter title brings
    // it to 43, which fits in place and keeps the id.
    prod.setTitle("Short");
    EXPECT_EQ(db.writeNode(&prod), NodeDatabase::kRecordWritten);
    // A grown string that would overrun the next record moves it even when
    // the entry does not report a change.
    prod.setTitle("A much, much longer title that does not fit");
    EXPECT_EQ(db.writeNode(&prod), NodeDatabase::kRecordMoved);
    db.close();
    Bytes f = get("kohelp.cfg");
    EXPECT_EQ(stored(kCfg, f, 1).type, static_cast<uint32_t>(kFreeRecord));
    EXPECT_EQ(rootOf(kCfg, f), prod.recordId);
}

TEST_F(DatabaseFile, ShortWritesRaiseAndKeepExistingFiles) {
    // The header of a new database: the file is deleted.
    platform::fault::shortWrite("new.toc", 1, 10);
    try {
        // The header is written while the constructor runs, so the exception comes from there and
        // no database object is left to close.
        NodeDatabase db(run.publication, path("new.toc").c_str(), &kNavigationLayout, RootNode::kCreate);
        FAIL() << "no IOException";
    } catch (const IOException& e) {
        EXPECT_EQ(std::string(e.name()), path("new.toc"));
    }
    EXPECT_FALSE(exists("new.toc"));

    // A record of a database from before: the file stays, backed up.
    HandFile h(kNav);
    Rec r;
    r.file = "a.htm";
    r.title = "A";
    h.add(r);
    h.root(1);
    put("old.toc", h.bytes);
    platform::fault::clear();
    platform::fault::shortWrite("old.toc", 1, 3);
    {
        NodeDatabase db(run.publication, path("old.toc").c_str(), &kNavigationLayout, RootNode::kUpdate);
        Node n(1, &db);
        n.setTitle("B");
        EXPECT_THROW(db.writeNode(&n), IOException);
        // A failed write closes the database as well as raising.
        EXPECT_EQ(db.openState(), RootNode::kClosed);
    }
    ASSERT_TRUE(exists("old.toc"));
    // A database that existed before is also listed with the run once a change was begun. Backing
    // it out brings back the bytes from before the run.
    EXPECT_TRUE(run.publication.createdFiles().contains(path("old.toc").c_str()));
    run.publication.backOutFile(path("old.toc").c_str());
    EXPECT_EQ(get("old.toc"), h.bytes);

    // The bucket heads at close.
    platform::fault::clear();
    {
        NodeDatabase db(run.publication, path("heads.toc").c_str(), &kNavigationLayout, RootNode::kCreate);
        db.addToHash(newNode(db, "a.htm", "A").get());
        // Armed only after the record has been written, so the failure falls on what close()
        // writes. The half-made new database must not remain.
        platform::fault::shortWrite("heads.toc", 1);
        EXPECT_THROW(db.close(), IOException);
    }
    EXPECT_FALSE(exists("heads.toc"));
}

TEST_F(DatabaseFile, AWriteThatCannotHappenRaises) {
    put("ro.toc", Bytes(1028, 0));
    // Opened for reading only, so the first write has to reopen the file for update, and it is
    // that second open which is made to fail.
    NodeDatabase db(run.publication, path("ro.toc").c_str(), &kNavigationLayout, RootNode::kRead);
    ASSERT_EQ(db.openState(), RootNode::kOpenForReading);
    // Every open after the first fails: the file cannot be reopened for update.
    platform::fault::failOpen("ro.toc", 2, platform::kErrLocked, 0);
    Node n(&db);
    n.setFile("a.htm");
    EXPECT_THROW(db.writeNode(&n), IOException);
    platform::fault::clear();
    EXPECT_EQ(get("ro.toc"), Bytes(1028, 0));
    NodeDatabase missing(run.publication, path("missing.toc").c_str(), &kNavigationLayout, RootNode::kRead);
    Node m(&missing);
    // Writing to a database whose file is missing raises too, and it does not create the file as a
    // side effect.
    EXPECT_THROW(missing.writeNode(&m), IOException);
    EXPECT_FALSE(exists("missing.toc"));
}

TEST_F(DatabaseFile, ValuesThatDoNotFitAreRefused) {
    NodeDatabase db(run.publication, path("kohelp.cfg").c_str(), &kConfigurationLayout, RootNode::kCreate);
    // The file length is a single byte and counts the terminator. 254 characters give 255, the
    // largest value that fits; one more gives 256 and is refused.
    std::string fits(254, 'f');
    Node ok(&db);
    ok.setFile(fits.c_str());
    ok.level = 1;
    EXPECT_EQ(db.writeNode(&ok), NodeDatabase::kRecordWritten);
    Node tooLong(&db);
    tooLong.setFile((fits + "g").c_str());
    EXPECT_THROW(db.writeNode(&tooLong), IOException);

    // Record ids of the configuration layout end at 65535.
    Bytes big(516 + 65535u * 16, 0);
    put("big.cfg", big);
    NodeDatabase full(run.publication, path("big.cfg").c_str(), &kConfigurationLayout, RootNode::kUpdate);
    EXPECT_EQ(full.nextFreeId(), 65536u);
    EXPECT_EQ(full.recordLimit(), 65536u);
    Node last(&full);
    last.level = 1;
    EXPECT_THROW(full.writeNode(&last), IOException);
    // A level beyond one byte.
    NodeDatabase nav(run.publication, path("deep.toc").c_str(), &kNavigationLayout, RootNode::kCreate);
    Node deep(&nav);
    // The level is stored in one byte, so 255 is the highest that fits.
    deep.level = 256;
    EXPECT_THROW(nav.writeNode(&deep), IOException);
}

TEST_F(DatabaseFile, WriteLinksLeavesTheStrings) {
    HandFile h(kNav);
    Rec r;
    r.file = "a.htm";
    r.title = "Title";
    h.add(r);
    put("l.toc", h.bytes);
    NodeDatabase db(run.publication, path("l.toc").c_str(), &kNavigationLayout, RootNode::kUpdate);
    Node n(1, &db);
    // The title is dropped in memory only. A links-only write must leave both the stored text and
    // its length field as they were.
    n.setTitle(nullptr);
    n.nextId = 0x01020304;
    n.type = kSiteAfter;
    db.writeLinks(&n);
    // The database is still open, so the bytes are taken with written() instead of get().
    Bytes f = written("l.toc");
    Bytes want = h.bytes;
    putLE(want, kNav.offsetOf(1) + 2, kSiteAfter, 1);
    // Offset 18 is the next link: magic 2, type 1, book 3, then parent, child and previous at 4
    // bytes each. Comparing the whole file shows that nothing besides this link and the type byte
    // changed.
    putLE(want, kNav.offsetOf(1) + 18, 0x01020304, 4);
    EXPECT_EQ(f, want);
}

}  // namespace
