// The navigation frame rendering slots of the node classes. kohcfg renders
// nothing; kohwebx's table-of-contents rendering gives these their bodies.
#include "helpdata/ConfigNodes.h"
#include "helpdata/Node.h"

void Node::renderToc(int) {}
void Node::addPreviousSiblingRows() {}
void Node::addFollowingSiblingRows() {}
void Node::addAncestorRows() {}
void Node::addAncestorSiblingRows() {}
void Node::addChildRows() {}
void Node::addExpandedRow() {}
void Node::addCollapsedRow() {}

void ProductNode::addPreviousSiblingRows() {}
void ProductNode::addFollowingSiblingRows() {}
void ProductNode::addChildRows() {}
void ProductNode::addExpandedRow() {}
void ProductNode::addCollapsedRow() {}

void LanguageNode::addChildRows() {}
void LanguageNode::addExpandedRow() {}
void LanguageNode::addCollapsedRow() {}

void ComponentNode::addExpandedRow() {}
void ComponentNode::addCollapsedRow() {}
