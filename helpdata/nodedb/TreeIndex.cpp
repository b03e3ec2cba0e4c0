#include "helpdata/nodedb/TreeIndex.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "helpdata/files/ByteOrder.h"
#include "helpdata/nodedb/MemoryRootNode.h"
#include "helpdata/nodedb/NameHash.h"
#include "helpdata/nodedb/Node.h"
#include "platform/ascii.h"

namespace {

// A spread looks at ranges of 2^bits labels, bits up to kWidestSpreadBits,
// and takes the first holding fewer than kSpreadDensity^bits entries.
constexpr int kWidestSpreadBits = 62;
constexpr double kSpreadDensity = 4.0 / 3.0;

// Labels lie below 2^62; the root holds 0.
constexpr uint64_t kLabelSpace = uint64_t(1) << 62;

// The name a lookup by file matches for an entry with this file string and
// length: the file in lower case, "" when no lookup can match it (absent or
// empty, a stored length that disagrees, a "\\" that lookups read as "/").
std::string fileKey(const char* file, int fileLength) {
    if (!file || !*file || std::strchr(file, '\\')) return std::string();
    std::string key(file);
    if (static_cast<size_t>(fileLength) != key.size() + 1) return std::string();
    platform::lowerAscii(key);
    return key;
}

}  // namespace

bool TreeIndex::ByLabel::operator()(uint32_t a, uint32_t b) const {
    return index->entries_[a].label < index->entries_[b].label;
}

TreeIndex::TreeIndex() = default;
TreeIndex::~TreeIndex() = default;

void TreeIndex::clear() {
    entries_.assign(1, Entry());
    slots_.clear();
    equalChildren_.clear();
    byFile_.clear();
    placed_.clear();
    chains_.clear();
    chainsInOrder_ = false;
}

uint32_t TreeIndex::slotOf(uint32_t id) const { return id < slots_.size() ? slots_[id] : 0; }

std::string TreeIndex::childKey(uint32_t parentId, Node* x) {
    const char* file = x->getFile();
    const char* title = x->getTitle();
    std::string key(reinterpret_cast<const char*>(&parentId), sizeof parentId);
    key += file ? '\1' : '\0';
    if (file) key += file;
    key += '\0';
    key += title;
    return key;
}

uint32_t TreeIndex::add(Node& node, uint32_t parent) {
    uint32_t slot = static_cast<uint32_t>(entries_.size());
    entries_.emplace_back();
    Entry& e = entries_.back();
    e.id = node.recordId;
    e.parent = parent;
    if (const char* file = node.getFile()) e.bucket = nameHash(file);
    if (node.recordId >= slots_.size()) slots_.resize(node.recordId + node.recordId / 2 + 1, 0);
    slots_[node.recordId] = slot;
    if (node.getTitle()) equalChildren_.emplace(childKey(entries_[parent].id, &node), slot);
    return slot;
}

bool TreeIndex::build(MemoryRootNode* db) {
    clear();
    db_ = db;
    db->setTreeIndex(nullptr);
    slots_.assign(db->nextFreeId() + 1, 0);
    // Pre-order over the tree, each record checked against where it was
    // reached; slots are handed out in tree order.
    struct Reached {
        uint32_t id, parentSlot, previousId;
    };
    std::vector<Reached> pending;
    if (db->firstChildId) pending.push_back({db->firstChildId, 0, 0});
    while (!pending.empty()) {
        Reached r = pending.back();
        pending.pop_back();
        if (r.id >= slots_.size() || slots_[r.id]) return false;
        std::unique_ptr<Node> n(loadNode(r.id, db));
        if (!n || !n->isLoaded() || n->type >= kProductEntry) return false;
        if (n->parentId != entries_[r.parentSlot].id || n->previousId != r.previousId) return false;
        uint32_t slot = add(*n, r.parentSlot);
        if (n->nextId) pending.push_back({n->nextId, r.parentSlot, r.id});
        else entries_[r.parentSlot].lastChild = slot;
        if (n->firstChildId) pending.push_back({n->firstChildId, slot, 0});
    }
    uint64_t gap = kLabelSpace / entries_.size();
    for (uint32_t s = 1; s < entries_.size(); ++s) {
        entries_[s].label = gap * s;
        entries_[s].before = s - 1;
        entries_[s].after = s + 1 < entries_.size() ? s + 1 : 0;
    }
    if (entries_.size() > 1) entries_[0].after = 1;
    if (!readInitialChains()) return false;
    db->setTreeIndex(this);
    return true;
}

// What a lookup by file finds in the chains as the database holds them: per
// bucket, the first live record along the chain whose file matches. A
// chain ends at a record that cannot be read or at one met again.
bool TreeIndex::readInitialChains() {
    const RecordLayout* l = db_->layout();
    if (db_->size() < static_cast<long>(kBucketCount) * l->bucketWidth) return true;
    std::vector<uint32_t> seenIn(slots_.size(), 0);  // bucket + 1 of the chain that met the record
    RecordView v;
    for (int b = 0; b < kBucketCount; ++b) {
        uint32_t id = readLE(db_->data() + b * l->bucketWidth, l->bucketWidth);
        for (; id; id = v.header.hashNext) {
            if (!db_->readRecord(id, v, true)) break;
            if (id >= seenIn.size()) seenIn.resize(id + 1, 0);
            if (seenIn[id] == static_cast<uint32_t>(b) + 1) break;
            seenIn[id] = static_cast<uint32_t>(b) + 1;
            std::unique_ptr<Node> n(loadNode(id, db_));
            if (!n) continue;
            std::string key = fileKey(n->getFile(), n->getFileLength());
            if (key.empty() || nameHash(key.c_str()) != b || byFile_.count(key)) continue;
            uint32_t slot = slotOf(id);
            if (!slot) return false;  // a lookup would find a record outside the tree
            byFile_.emplace(key, slot);
        }
    }
    return true;
}

uint32_t TreeIndex::lastChild(uint32_t parentId) const {
    uint32_t s = parentId ? slotOf(parentId) : 0;
    if (parentId && !s) return 0;
    uint32_t last = entries_[s].lastChild;
    return last ? entries_[last].id : 0;
}

uint32_t TreeIndex::equalChild(uint32_t parentId, Node* x) const {
    if (!x->getTitle()) return 0;
    auto it = equalChildren_.find(childKey(parentId, x));
    return it == equalChildren_.end() ? 0 : entries_[it->second].id;
}

uint32_t TreeIndex::entryForFile(const char* name) const {
    if (!name || !*name) return 0;
    std::string key(name);
    for (char& c : key) {
        c = c == '\\' ? '/' : platform::asciiLower(c);
    }
    auto it = byFile_.find(key);
    return it == byFile_.end() ? 0 : entries_[it->second].id;
}

// Equal children: an entry is copied beside an equal sibling only at the
// end of the list (attaching without merging), so the first equal child
// stays the one the index holds.
void TreeIndex::place(Node& c, uint32_t s, uint32_t pred) {
    linkInOrder(pred, s);
    placed_.push_back(Placed{s, fileKey(c.getFile(), c.getFileLength())});
}

void TreeIndex::placedUnder(const Node& parent, Node& c) {
    uint32_t p = slotOf(parent.recordId);
    uint32_t s = add(c, p);
    entries_[p].lastChild = s;
    place(c, s, p);
}

void TreeIndex::placedAfter(const Node& anchor, Node& c) {
    uint32_t a = slotOf(anchor.recordId);
    uint32_t p = entries_[a].parent;
    uint32_t pred = lastDescendant(a);
    uint32_t s = add(c, p);
    if (entries_[p].lastChild == a) entries_[p].lastChild = s;
    place(c, s, pred);
}

void TreeIndex::placedBefore(const Node& anchor, Node& c) {
    uint32_t p = entries_[slotOf(anchor.recordId)].parent;
    place(c, add(c, p), p);
}

uint32_t TreeIndex::lastDescendant(uint32_t slot) const {
    while (entries_[slot].lastChild) slot = entries_[slot].lastChild;
    return slot;
}

void TreeIndex::linkInOrder(uint32_t pred, uint32_t slot) {
    uint32_t next = entries_[pred].after;
    uint64_t hi = next ? entries_[next].label : kLabelSpace;
    if (hi - entries_[pred].label < 2) {
        spreadLabelsAround(pred);
        hi = next ? entries_[next].label : kLabelSpace;
    }
    uint64_t lo = entries_[pred].label;
    entries_[slot].label = lo + (hi - lo) / 2;
    entries_[slot].before = pred;
    entries_[slot].after = next;
    entries_[pred].after = slot;
    if (next) entries_[next].before = slot;
}

// Relabels the smallest aligned range of labels around the gap after slot
// that is sparse enough ((4/3)^bits entries in 2^bits labels), spreading its
// entries evenly; the root keeps 0. Amortized, a few entries per insertion.
void TreeIndex::spreadLabelsAround(uint32_t slot) {
    uint64_t at = entries_[slot].label;
    uint32_t left = slot ? slot : entries_[slot].after;
    uint32_t right = left;
    size_t count = left ? 1 : 0;
    for (int bits = 1; bits <= kWidestSpreadBits; ++bits) {
        uint64_t size = uint64_t(1) << bits;
        uint64_t lo = at & ~(size - 1), hi = lo + size;
        while (left && entries_[left].before && entries_[entries_[left].before].label >= lo) {
            left = entries_[left].before;
            ++count;
        }
        while (right && entries_[right].after && entries_[entries_[right].after].label < hi) {
            right = entries_[right].after;
            ++count;
        }
        if (static_cast<double>(count + 1) > std::pow(kSpreadDensity, bits) || size / (count + 1) < 2) continue;
        uint64_t gap = size / (count + 1);
        uint64_t label = lo;
        for (uint32_t s = left; count--; s = entries_[s].after) entries_[s].label = label += gap;
        return;
    }
}

void TreeIndex::setChainLink(uint32_t fromSlot, uint32_t toSlot) {
    Node n(entries_[fromSlot].id, db_);
    n.hashNextId = toSlot ? entries_[toSlot].id : 0;
    db_->writeLinks(&n);
}

// The first time: the chains rebuilt whole in tree order, and read into
// the per-bucket sets and the lookup by file.
void TreeIndex::chainEveryEntry() {
    db_->rebuildHashIndex();
    chains_.assign(kBucketCount, std::set<uint32_t, ByLabel>(ByLabel{this}));
    byFile_.clear();
    for (uint32_t s = entries_[0].after; s; s = entries_[s].after) {
        const Entry& e = entries_[s];
        if (e.bucket < 0) continue;
        chains_[e.bucket].insert(chains_[e.bucket].end(), s);
        Node n(e.id, db_);
        std::string key = fileKey(n.getFile(), n.getFileLength());
        if (!key.empty()) byFile_.emplace(key, s);
    }
    chainsInOrder_ = true;
}

// Each entry placed since goes between its neighbours in its bucket's chain;
// a lookup by file finds it when it comes first in tree order.
void TreeIndex::chainPlacedEntries() {
    for (const Placed& p : placed_) {
        const Entry& e = entries_[p.slot];
        if (e.bucket < 0) continue;
        std::set<uint32_t, ByLabel>& chain = chains_[e.bucket];
        auto it = chain.insert(p.slot).first;
        auto after = std::next(it);
        setChainLink(p.slot, after == chain.end() ? 0 : *after);
        if (it != chain.begin()) setChainLink(*std::prev(it), p.slot);
    }
    for (const Placed& p : placed_) {
        if (p.key.empty()) continue;
        auto found = byFile_.emplace(p.key, p.slot);
        if (!found.second && entries_[p.slot].label < entries_[found.first->second].label) found.first->second = p.slot;
    }
}

void TreeIndex::checkpoint() {
    if (placed_.empty()) return;
    if (chainsInOrder_) chainPlacedEntries();
    else chainEveryEntry();
    placed_.clear();
    uint32_t heads[kBucketCount];
    for (int b = 0; b < kBucketCount; ++b) heads[b] = chains_[b].empty() ? 0 : entries_[*chains_[b].begin()].id;
    db_->setBucketHeads(heads);
}
