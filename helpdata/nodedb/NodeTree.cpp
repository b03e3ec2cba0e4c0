// Tree editing of node databases that kohcfg writes (NodeDatabase).
//
// Every walk here is iterative and bounded by the database's recordLimit(),
// so long sibling lists and deep or looping trees in a damaged file neither
// exhaust the stack nor run forever.
#include <memory>
#include <string>
#include <vector>

#include "helpdata/messages/Messages.h"
#include "helpdata/nodedb/Node.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "helpdata/nodedb/SiblingWalk.h"
#include "helpdata/nodedb/TreeIndex.h"
#include "platform/failure.h"

namespace {

// The database of an edit: one that can be written.
NodeDatabase* writableOf(RootNode* db) {
    NodeDatabase* w = db ? db->writable() : nullptr;
    if (!w) throw platform::ProgramFault("a read-only node database is not edited");
    return w;
}

// The tree index of a database, NULL for none (and for a read-only one).
TreeIndex* treeIndexOf(RootNode* db) {
    NodeDatabase* w = db ? db->writable() : nullptr;
    return w ? w->treeIndex() : nullptr;
}

// Visits start, its subtree, then its following siblings with theirs, in
// pre-order. visit returns true to stop: the walk returns the node it
// stopped at (start borrowed, or a loaded node); else NULL.
// Records that do not load are passed over with all that hangs below them.
template <typename Visit>
NodeRef walkPreOrder(Node* start, Visit visit) {
    if (visit(start)) return NodeRef::borrowed(start);
    RootNode* db = start->getDatabase();
    std::vector<uint32_t> pending;
    auto expand = [&pending](const Node* n) {
        if (n->nextId) pending.push_back(n->nextId);
        if (n->firstChildId) pending.push_back(n->firstChildId);
    };
    expand(start);
    WalkBudget budget(db);
    while (!pending.empty() && budget.step()) {
        uint32_t id = pending.back();
        pending.pop_back();
        // Owned while visited: a visit that writes may raise IOException.
        std::unique_ptr<Node> n(loadNode(id, db));
        if (!n) continue;
        if (!n->isLoaded()) {
            db->markDamaged();
            continue;
        }
        if (visit(n.get())) return NodeRef(std::move(n));
        expand(n.get());
    }
    return nullptr;
}

// Follows the next links from n to the last node of its list.
// *broken is set to the id of a link that could not be followed.
std::unique_ptr<Node> followToLast(std::unique_ptr<Node> n, uint32_t* broken) {
    RootNode* db = n->getDatabase();
    WalkBudget budget(db);
    // Not a SiblingWalk: that ends silently, and appendChild needs the link it could not follow.
    while (n->nextId) {
        std::unique_ptr<Node> m = budget.step() ? loadLinked(n->nextId, db) : nullptr;
        if (!m) {
            if (broken) *broken = n->nextId;
            break;
        }
        n = std::move(m);
    }
    return n;
}

void reportDamage(NodeDatabase* db, uint32_t id) {
    db->markDamaged();
    db->messages().error(kMsgDatabaseDamaged, db->getPath() ? db->getPath() : "", std::to_string(id).c_str());
}

using NodePtr = std::shared_ptr<Node>;
NodePtr borrowed(Node* n) {
    return NodePtr(n, [](Node*) {});
}
NodePtr owned(std::unique_ptr<Node> n) { return NodePtr(std::move(n)); }
// A found node as a handle beside place: place itself when it was found.
NodePtr beside(const NodePtr& place, NodeRef found) {
    if (found.isBorrowed()) return place;
    return owned(found.releaseOwned());
}

// The attach operations as one work list: each step copies or merges the
// first node of a list and leaves its children and its following siblings
// as further steps, children first, which is the order of the recursive
// definition (every step's follow-ups are its last actions).
class Attacher {
public:
    enum Kind { kUnder, kAfter, kAfterLastSibling, kBefore };

    explicit Attacher(RootNode* source) : source_(source), budget_(source) {}

    void push(Kind kind, NodePtr place, NodePtr list, uint32_t listId, bool merging) {
        if (!place || (!list && !listId)) return;
        tasks_.push_back(Task{kind, std::move(place), std::move(list), listId, merging});
    }

    void run() {
        while (!tasks_.empty()) {
            Task t = std::move(tasks_.back());
            tasks_.pop_back();
            NodePtr list = t.list;
            if (!list) {
                std::unique_ptr<Node> n(loadNode(t.listId, source_));
                if (!n) continue;
                if (!n->isLoaded()) {
                    source_->markDamaged();
                    continue;
                }
                list = owned(std::move(n));
            }
            switch (t.kind) {
            case kUnder: under(t.place, list, t.merging); break;
            case kAfter: after(t.place, list, t.merging); break;
            case kAfterLastSibling: {
                after(beside(t.place, t.place->lastSibling()), list, t.merging);
                break;
            }
            case kBefore: before(t.place, list); break;
            }
        }
    }

private:
    struct Task {
        Kind kind;
        NodePtr place;
        NodePtr list;
        uint32_t listId;
        bool merging;
    };

    // The follow-ups of a list's first node: its children under place, then
    // its following siblings after place (kind says how).
    void pushRest(const NodePtr& place, const NodePtr& first, bool childMerging, Kind siblingKind,
                  bool siblingMerging) {
        if (!budget_.step()) {
            tasks_.clear();
            return;
        }
        push(siblingKind, place, nullptr, first->nextId, siblingMerging);
        push(kUnder, place, nullptr, first->firstChildId, childMerging);
    }

    NodePtr equalAmong(const NodePtr& node, Node* x) {
        NodeRef m = node->findSibling(x);
        return m ? beside(node, std::move(m)) : nullptr;
    }

    void under(const NodePtr& target, const NodePtr& list, bool merging) {
        NodeDatabase* db = writableOf(target->getDatabase());
        if (!target->firstChildId) {
            db->indexState = RootNode::kRebuildChains;
            NodePtr c = owned(target->copyInto(list.get()));
            c->level = target->level + 1;
            c->parentId = target->recordId;
            c->bookId = target->level <= 1 ? target->recordId : target->bookId;
            db->writeLinks(c.get());
            target->setFirstChild(c->recordId);
            db->writeLinks(target.get());
            if (TreeIndex* index = db->treeIndex()) index->placedUnder(*target, *c);
            pushRest(c, list, false, kAfter, false);
            return;
        }
        if (merging) {
            if (NodePtr f = owned(loadLinked(target->firstChildId, db))) {
                if (NodePtr m = equalAmong(f, list.get())) {
                    pushRest(m, list, true, kAfterLastSibling, true);
                    return;
                }
            }
        }
        if (NodePtr last = owned(target->lastChild())) push(kAfter, last, list, 0, false);
    }

    // A copy of the list's head in the anchor's database, at the anchor's
    // level under the anchor's parent; its sibling links are the caller's.
    NodePtr copyBeside(const NodePtr& anchor, const NodePtr& list) {
        anchor->getDatabase()->indexState = RootNode::kRebuildChains;
        NodePtr c = owned(anchor->copyInto(list.get()));
        c->level = anchor->level;
        c->parentId = anchor->parentId;
        c->bookId = anchor->bookId;
        return c;
    }

    void after(const NodePtr& anchor, const NodePtr& list, bool merging) {
        NodeDatabase* db = writableOf(anchor->getDatabase());
        if (merging) {
            if (NodePtr m = equalAmong(anchor, list.get())) {
                pushRest(m, list, true, kAfter, true);
                return;
            }
        }
        NodePtr c = copyBeside(anchor, list);
        c->previousId = anchor->recordId;
        c->nextId = anchor->nextId;
        db->writeLinks(c.get());
        if (anchor->nextId) {
            if (NodePtr n = owned(loadLinked(anchor->nextId, db))) {
                n->previousId = c->recordId;
                db->writeLinks(n.get());
            }
        }
        anchor->nextId = c->recordId;
        db->writeLinks(anchor.get());
        if (TreeIndex* index = db->treeIndex()) index->placedAfter(*anchor, *c);
        pushRest(c, list, false, kAfter, merging);
    }

    void before(const NodePtr& anchor, const NodePtr& list) {
        NodeDatabase* db = writableOf(anchor->getDatabase());
        if (anchor->previousId) {
            if (NodePtr p = owned(loadLinked(anchor->previousId, db))) push(kAfter, p, list, 0, true);
            else db->markDamaged();
            return;
        }
        if (NodePtr m = equalAmong(anchor, list.get())) {
            pushRest(m, list, true, kAfter, true);
            return;
        }
        NodePtr c = copyBeside(anchor, list);
        c->nextId = anchor->recordId;
        c->previousId = 0;
        db->writeLinks(c.get());
        anchor->previousId = c->recordId;
        db->writeLinks(anchor.get());
        if (anchor->parentId) {
            if (NodePtr p = owned(loadLinked(anchor->parentId, db))) {
                p->setFirstChild(c->recordId);
                db->writeLinks(p.get());
            }
        } else {
            db->setFirstChild(c->recordId);
            db->writeLinks(db);
        }
        if (TreeIndex* index = db->treeIndex()) index->placedBefore(*anchor, *c);
        pushRest(c, list, false, kAfter, true);
    }

    RootNode* source_;
    WalkBudget budget_;
    std::vector<Task> tasks_;
};

// kMsgAttachFromSameDatabase (40) for a list of the target's own database.
bool sameDatabase(Node* target, Node* list) {
    if (list->getDatabase() != target->getDatabase()) return false;
    writableOf(target->getDatabase())->messages().error(kMsgAttachFromSameDatabase);
    return true;
}

}  // namespace

NodeRef Node::findSibling(Node* x) {
    RootNode* db = database_;
    if (TreeIndex* index = treeIndexOf(db)) {
        uint32_t id = index->equalChild(parentId, x);
        if (!id) return nullptr;
        if (id == recordId) return NodeRef::borrowed(this);
        return loadLinked(id, db);
    }
    // The walk stands on this node or on a loaded one (held in loaded).
    std::unique_ptr<Node> loaded;
    Node* n = this;
    if (previousId) {
        uint32_t firstId = 0;
        if (parentId) {
            std::unique_ptr<Node> p(loadNode(parentId, db));
            if (p) firstId = p->firstChildId;
        } else {
            firstId = db->firstChildId;
        }
        if (firstId && firstId != recordId) {
            loaded = loadLinked(firstId, db);
            if (loaded) n = loaded.get();
        }
    }
    WalkBudget budget(db);
    // Not a SiblingWalk: it may stand on this node, and compares unreadable records too (loadNode).
    while (n) {
        if (isEqual(n, x)) return n == this ? NodeRef::borrowed(this) : NodeRef(std::move(loaded));
        loaded = n->nextId && budget.step() ? loadNode(n->nextId, db) : nullptr;
        n = loaded.get();
    }
    return nullptr;
}

std::unique_ptr<Node> Node::lastChild() {
    if (TreeIndex* index = treeIndexOf(database_)) return loadLinked(index->lastChild(recordId), database_);
    std::unique_ptr<Node> first(loadLinked(firstChildId, database_));
    return first ? followToLast(std::move(first), nullptr) : nullptr;
}

NodeRef Node::lastSibling() {
    if (TreeIndex* index = treeIndexOf(database_)) {
        uint32_t id = nextId ? index->lastChild(parentId) : 0;
        std::unique_ptr<Node> last = id && id != recordId ? loadLinked(id, database_) : nullptr;
        if (last) return NodeRef(std::move(last));
        return NodeRef::borrowed(this);
    }
    std::unique_ptr<Node> next(loadLinked(nextId, database_));
    if (next) return NodeRef(followToLast(std::move(next), nullptr));
    return NodeRef::borrowed(this);
}

NodeRef Node::firstSite(Node* skip) {
    return walkPreOrder(this, [skip](Node* n) {
        bool isSkip = skip != nullptr && (n == skip || (n->recordId != 0 && n->recordId == skip->recordId));
        return !isSkip && n->type >= kSiteBefore && n->type <= kSiteUnder;
    });
}

bool Node::appendChild(Node* child) {
    NodeDatabase* db = writableOf(database_);
    child->bookId = bookId ? bookId : recordId;
    child->level = level + 1;
    child->parentId = recordId;
    // Held so that a write that raises IOException leaves nothing behind.
    std::unique_ptr<Node> last;
    if (firstChildId) {
        // A chain of children that cannot be read is not extended: the
        // child would cut off whatever lies behind the break.
        uint32_t broken = 0;
        std::unique_ptr<Node> first(loadLinked(firstChildId, db));
        if (!first) broken = firstChildId;
        else last = followToLast(std::move(first), &broken);
        if (broken) {
            reportDamage(db, broken);
            return false;
        }
    }
    child->previousId = last ? last->recordId : 0;
    child->recordId = 0;
    db->writeNode(child);
    if (!child->recordId) return false;
    if (last) {
        last->nextId = child->recordId;
        db->writeLinks(last.get());
    } else {
        setFirstChild(child->recordId);
        db->writeLinks(this);
    }
    db->addToHash(child);
    return true;
}

void Node::remove(int levelArg, bool keepLinks) {
    NodeDatabase* db = writableOf(database_);
    if (!keepLinks) {
        // With a level above 0 the following siblings go too, so the list
        // ends where this node stood.
        uint32_t after = levelArg ? 0 : nextId;
        // The nodes loaded here are owned, so a write that raises
        // IOException leaves nothing behind.
        if (previousId) {
            if (std::unique_ptr<Node> p{loadLinked(previousId, db)}) {
                p->nextId = after;
                db->writeLinks(p.get());
            }
        } else if (parentId) {
            if (std::unique_ptr<Node> p{loadLinked(parentId, db)}) {
                p->setFirstChild(after);
                db->writeLinks(p.get());
            }
        } else {
            db->setFirstChild(after);
            db->writeLinks(db);
        }
        if (!levelArg && nextId) {
            if (std::unique_ptr<Node> n{loadLinked(nextId, db)}) {
                n->previousId = previousId;
                db->writeLinks(n.get());
            }
        }
        auto freeList = [db](uint32_t id) {
            std::unique_ptr<Node> first(loadLinked(id, db));
            if (!first) return;
            walkPreOrder(first.get(), [db](Node* n) {
                n->type = kFreeRecord;
                db->writeLinks(n);
                return false;
            });
        };
        if (firstChildId) freeList(firstChildId);
        if (levelArg && nextId) freeList(nextId);
    }
    type = kFreeRecord;
    db->indexState = RootNode::kRebuildChains;
    db->writeLinks(this);
}

std::unique_ptr<Node> Node::copyInto(Node* source) {
    // Held so that a write that raises IOException leaves nothing behind.
    auto c = std::make_unique<Node>(database_);
    c->setTitle(source->getTitle());
    c->setFile(source->getFile());
    c->setAux(source->getAux());
    c->bookId = bookId;
    c->componentNumber = source->componentNumber;
    c->type = kNavigationEntry;
    writableOf(database_)->writeNode(c.get());
    return c;
}

void Node::attachUnder(Node* list, bool merging) {
    if (!list || sameDatabase(this, list)) return;
    Attacher a(list->getDatabase());
    a.push(Attacher::kUnder, borrowed(this), borrowed(list), 0, merging);
    a.run();
}

void Node::attachAfter(Node* list, bool merging) {
    if (!list || sameDatabase(this, list)) return;
    Attacher a(list->getDatabase());
    a.push(Attacher::kAfter, borrowed(this), borrowed(list), 0, merging);
    a.run();
}

void Node::attachBefore(Node* list) {
    if (!list || sameDatabase(this, list)) return;
    Attacher a(list->getDatabase());
    a.push(Attacher::kBefore, borrowed(this), borrowed(list), 0, false);
    a.run();
}

void Node::attachSite(Node* site) {
    if (!site) return;
    Node* source = site;
    std::unique_ptr<Node> sibling;
    if (!site->firstChildId && site->nextId) {
        // The first following sibling with children, else the last one.
        SiblingWalk walk = followingSiblings(*site);
        for (Node* n : walk) {
            bool hasChildren = n->firstChildId != 0;
            sibling = walk.take();
            if (hasChildren) break;
        }
        source = sibling.get();
    }
    attachSiteEntries(site->type, source);
}

void Node::attachSiteEntries(int siteType, Node* source) {
    std::unique_ptr<Node> list(source ? loadLinked(source->firstChildId, source->getDatabase()) : nullptr);
    if (!list) return;
    switch (siteType) {
    case kSiteBefore: attachBefore(list.get()); break;
    case kSiteAfter: attachAfter(list.get(), true); break;
    case kSiteUnder: attachUnder(list.get(), true); break;
    default: break;
    }
}

void Node::rebuildHashChains() {
    NodeDatabase* db = writableOf(database_);
    walkPreOrder(this, [db](Node* n) {
        n->hashNextId = 0;
        db->writeLinks(n);
        db->enterIntoChain(n);
        return false;
    });
}
