// TreeIndex: an index over the tree of a node database held in memory while
// lists from other databases are attached to it (the product's navigation
// while its components are merged in; kohcfg only).
//
// For every entry it keeps the parent, the last child and the place in tree
// order (labels of an order-maintenance list), and for every parent the
// first child equal to a given entry; for every file name the entry that a
// lookup by file finds. The tree editing operations (NodeTree.cpp) ask it
// instead of walking sibling lists, and tell it of each entry they place.
//
// A lookup by file sees the entries as the hash chains stood at the last
// checkpoint, as a database written and opened again would; checkpoint()
// enters the entries placed since into the chains at their place in tree
// order (the order a rebuild of the chains gives) and sets the bucket heads,
// so the chains never have to be rebuilt whole but once.
//
// An index is built only over a plain tree: every record reachable from the
// root loads as a live entry once, its parent and previous links agree with
// where it was reached, and every entry a lookup by file would find along
// the chains lies in the tree. build() refuses any other database, which is
// then edited by walking its links as without an index.
#ifndef KOH_HELPDATA_NODEDB_TREEINDEX_H
#define KOH_HELPDATA_NODEDB_TREEINDEX_H

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "helpdata/nodedb/RecordFormat.h"

class MemoryRootNode;
class Node;

class TreeIndex {
public:
    TreeIndex();
    ~TreeIndex();
    TreeIndex(const TreeIndex&) = delete;
    TreeIndex& operator=(const TreeIndex&) = delete;

    // Indexes the tree of db and becomes db's index (NodeDatabase::treeIndex);
    // false, and db left without an index, when its tree is not plain.
    bool build(MemoryRootNode* db);

    // The id of the last child of the entry parentId (0: the top level);
    // 0 when it has none.
    uint32_t lastChild(uint32_t parentId) const;
    // The id of the first child of parentId equal to x (Node::isEqual); 0
    // for none.
    uint32_t equalChild(uint32_t parentId, Node* x) const;
    // The id of the entry RootNode::findByFile(name, -1) finds in the chains
    // as of the last checkpoint; 0 for none.
    uint32_t entryForFile(const char* name) const;

    // The entry c was placed: as the only child of parent; right after
    // anchor (same parent); as the new first child of anchor's parent (0:
    // the top level), before anchor.
    void placedUnder(const Node& parent, Node& c);
    void placedAfter(const Node& anchor, Node& c);
    void placedBefore(const Node& anchor, Node& c);

    // Enters the entries placed since the last checkpoint into the hash
    // chains in tree order (the first time, the chains are rebuilt whole)
    // and hands the bucket heads to the database (NodeDatabase::setBucketHeads);
    // nothing when none was placed.
    void checkpoint();

private:
    struct Entry {
        uint32_t id = 0;
        uint32_t parent = 0;     // slot of the parent (0: the root)
        uint32_t lastChild = 0;  // slot, 0 for none
        uint32_t before = 0;     // neighbours in tree order (slots; 0: none,
        uint32_t after = 0;      // or the root before the first entry)
        uint64_t label = 0;      // increasing in tree order
        int bucket = -1;         // hash bucket, -1 without a file
    };
    struct Placed {
        uint32_t slot;
        std::string key;  // the name a lookup by file matches, "" for none
    };
    struct ByLabel {
        const TreeIndex* index;
        bool operator()(uint32_t a, uint32_t b) const;
    };

    void clear();
    uint32_t slotOf(uint32_t id) const;
    // A new slot for node, a child of the entry in slot parent; its place
    // in tree order is the caller's.
    uint32_t add(Node& node, uint32_t parent);
    // The entry c placed in slot s, in tree order after pred.
    void place(Node& c, uint32_t s, uint32_t pred);
    void linkInOrder(uint32_t pred, uint32_t slot);
    void spreadLabelsAround(uint32_t slot);
    uint32_t lastDescendant(uint32_t slot) const;
    static std::string childKey(uint32_t parentId, Node* x);
    bool readInitialChains();
    void chainEveryEntry();
    void chainPlacedEntries();
    void setChainLink(uint32_t fromSlot, uint32_t toSlot);

    MemoryRootNode* db_ = nullptr;
    std::vector<Entry> entries_;                               // slot 0 is the root
    std::vector<uint32_t> slots_;                              // record id -> slot (0: none)
    std::unordered_map<std::string, uint32_t> equalChildren_;  // childKey -> first slot
    std::unordered_map<std::string, uint32_t> byFile_;         // key -> slot, as of the last checkpoint
    std::vector<Placed> placed_;                               // entries placed since the last checkpoint
    bool chainsInOrder_ = false;                               // the chains follow tree order
    std::vector<std::set<uint32_t, ByLabel>> chains_;          // per bucket, slots in tree order
};

#endif
