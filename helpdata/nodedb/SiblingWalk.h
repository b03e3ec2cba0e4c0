// SiblingWalk: a walk over one sibling list of a node database, for
//
//     for (Node* child : children(parent)) ...
//
// The records from one id on are loaded in turn (loadLinked) and each is
// followed by its next link (or, walking back, its previous link). The walk
// ends at link 0, at a record that does not load, and when the database's
// walk budget (WalkBudget) is used up. The node the walk stands on is the
// walk's until it moves on; take() hands it to the caller, and the walk
// still goes on from its link.
#ifndef KOH_HELPDATA_NODEDB_SIBLINGWALK_H
#define KOH_HELPDATA_NODEDB_SIBLINGWALK_H

#include <cstdint>
#include <memory>

#include "helpdata/nodedb/Node.h"
#include "helpdata/nodedb/RootNode.h"

class SiblingWalk {
public:
    enum Direction { kForward, kBackward };

    SiblingWalk(uint32_t firstId, RootNode* database, Direction direction = kForward);
    SiblingWalk(const SiblingWalk&) = delete;
    SiblingWalk& operator=(const SiblingWalk&) = delete;

    class iterator {  // NOLINT(readability-identifier-naming): the name range-for looks for
    public:
        explicit iterator(SiblingWalk* walk) : walk_(walk) {}
        Node* operator*() const { return walk_->current_.get(); }
        iterator& operator++() {
            walk_->advance();
            return *this;
        }
        // Only the end is compared against: a walk is at its end once ended.
        bool operator!=(const iterator&) const { return walk_ != nullptr && !walk_->ended_; }

    private:
        SiblingWalk* walk_;
    };

    // Loads the first node (once: a walk is walked once).
    iterator begin();
    iterator end() { return iterator(nullptr); }
    // The node the walk stands on, now the caller's.
    std::unique_ptr<Node> take() { return std::move(current_); }

private:
    void advance();

    RootNode* database_;
    Direction direction_;
    WalkBudget budget_;
    uint32_t nextId_;
    std::unique_ptr<Node> current_;
    bool started_ = false;
    bool ended_ = false;
};

// The children of parent (in its database), first to last.
SiblingWalk children(const Node& parent);
// The siblings after node, nearest first.
SiblingWalk followingSiblings(const Node& node);
// The siblings before node, nearest first.
SiblingWalk previousSiblings(const Node& node);

#endif
