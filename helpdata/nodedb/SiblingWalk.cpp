/*
 * Loads a sibling list one node at a time: begin loads the first and each step of the iterator
 * calls advance for the next.
 */
#include "helpdata/nodedb/SiblingWalk.h"

SiblingWalk::SiblingWalk(uint32_t firstId, RootNode* database, Direction direction)
    : database_(database), direction_(direction), budget_(database), nextId_(firstId) {}

SiblingWalk::iterator SiblingWalk::begin() {
    if (!started_) {
        started_ = true;
        advance();
    }
    return iterator(this);
}

void SiblingWalk::advance() {
    current_.reset();
    if (ended_ || !nextId_ || !budget_.step()) {
        ended_ = true;
        return;
    }
    current_ = loadLinked(nextId_, database_);
    if (!current_) {
        ended_ = true;
        return;
    }
    // The link is copied while the node is still held, so the walk can go on after take() has
    // given the node away.
    nextId_ = direction_ == kForward ? current_->nextId : current_->previousId;
}

SiblingWalk children(const Node& parent) { return SiblingWalk(parent.firstChildId, parent.getDatabase()); }

SiblingWalk followingSiblings(const Node& node) { return SiblingWalk(node.nextId, node.getDatabase()); }

SiblingWalk previousSiblings(const Node& node) {
    return SiblingWalk(node.previousId, node.getDatabase(), SiblingWalk::kBackward);
}
