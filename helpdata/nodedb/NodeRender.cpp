// The navigation frame rendering slots of the node classes. kohcfg renders
// nothing; in kohwebx they decide which rows a table of contents has around
// one entry: the path from the top down to it (each ancestor preceded by
// its previous siblings), the entry's previous siblings, the entry, its
// children, its following siblings, then the following siblings of each
// ancestor, nearest first. The rows go to the TocRenderer the slots are given.
#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/Node.h"

#ifndef KOH_FLAVOUR_CGI

// Turns the surroundings of one entry into table of contents rows, or into nothing in the flavour
// whose slots are empty. Node::renderToc calls the slots in page order, and each slot loads
// neighbouring records through their links and hands rows to the TocRenderer. That renderer also
// carries the state the slots share: baseLevel decides which levels are shown and how deep they
// sit, and site nodes shift it while they are passed, so the order of the calls matters. Product
// and language nodes list components instead, and the requested component opens its navigation
// database and renders that into the same rows.
void Node::renderToc(TocRenderer&, bool) {}
void Node::addPreviousSiblingRows(TocRenderer&) {}
void Node::addFollowingSiblingRows(TocRenderer&) {}
void Node::addAncestorRows(TocRenderer&) {}
void Node::addAncestorSiblingRows(TocRenderer&) {}
void Node::addChildRows(TocRenderer&) {}
void Node::addExpandedRow(TocRenderer&) {}
void Node::addCollapsedRow(TocRenderer&) {}

void ProductNode::addPreviousSiblingRows(TocRenderer&) {}
void ProductNode::addFollowingSiblingRows(TocRenderer&) {}
void ProductNode::addChildRows(TocRenderer&) {}
void ProductNode::addExpandedRow(TocRenderer&) {}
void ProductNode::addCollapsedRow(TocRenderer&) {}

void LanguageNode::addChildRows(TocRenderer&) {}
void LanguageNode::addExpandedRow(TocRenderer&) {}
void LanguageNode::addCollapsedRow(TocRenderer&) {}

void ComponentNode::addExpandedRow(TocRenderer&) {}
void ComponentNode::addCollapsedRow(TocRenderer&) {}

#else

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "helpdata/nodedb/RecordFormat.h"
#include "helpdata/nodedb/RootNode.h"
#include "helpdata/nodedb/SiblingWalk.h"
#include "helpdata/nodedb/TocRenderer.h"

namespace {

using NodePtr = std::unique_ptr<Node>;

// Deeper nesting than a level byte allows means a loop in a damaged file.
const int kMaxNesting = 300;

// Counts one nested slot call; ok() is false past the bound.
class Nesting {
public:
    // Counts even when the bound is already passed; the destructor takes the same step back, so an
    // early return on !ok() leaves the counter balanced.
    explicit Nesting(TocRenderer& r) : r_(r) { ++r_.nesting; }
    ~Nesting() { --r_.nesting; }
    bool ok() const { return r_.nesting <= kMaxNesting; }

private:
    TocRenderer& r_;
};

// A null string gives false, so callers can pass getFile() unchecked.
bool startsWith(const char* s, char c) { return s && s[0] == c; }

// The link kind and target of an entry by its file string; a "^" entry's
// file string loses its "^".
int linkFor(Node* e, std::string& target, bool& hasTarget) {
    const char* file = e->getFile();
    int kind;
    hasTarget = false;
    if (!file) {
        kind = kLinkNone;
    } else if (std::strchr(file, ';') && std::strstr(file, ".bpj")) {
        // Tested before the prefix characters, so a string with both ';' and ".bpj" is a readme
        // link whatever it starts with.
        kind = kLinkReadme;
        target = file;
        hasTarget = true;
    } else if (file[0] == '!' || file[0] == '@') {
        // The marker is cut from the target: "!a.htm" becomes kLinkTop with "a.htm".
        kind = file[0] == '!' ? kLinkTop : kLinkNoTarget;
        target = file + 1;
        hasTarget = true;
    } else if (file[0] == '$' || file[0] == '`' || file[0] == '~') {
        // These markers name no page: hasTarget stays false and the row gets a null target.
        kind = kLinkNone;
    } else if (file[0] == '^') {
        kind = kLinkContent;
        target = file + 1;
        hasTarget = true;
        // Passes the copy in target rather than file + 1, which may point into the very string
        // being replaced. file is not used after this.
        e->setFile(target.c_str());
    } else {
        kind = kLinkContent;
        target = file;
        hasTarget = true;
    }
    // Overrides the kind alone; a target found above is still handed to the row.
    if (e->type & kConfigurationTypeBit) kind = kLinkNone;
    return kind;
}

int depthOf(TocRenderer& r, Node* e) {
    // An entry at baseLevel has depth 1; level 4 with baseLevel 2 gives 3. The call also widens
    // the table to the deepest entry met so far.
    int d = e->level - r.baseLevel + 1;
    if (d > r.width) r.width = d;
    return d;
}

void addRow(TocRenderer& r, Node* e, int rowKind, int depth, bool withAux) {
    std::string target;
    bool hasTarget;
    int kind = linkFor(e, target, hasTarget);
    // Collapsed rows carry the aux string as a fragment, "a.htm" with aux "x" giving "a.htm#x";
    // expanded rows pass withAux as false.
    if (withAux && hasTarget && e->getAux()) target += std::string("#") + e->getAux();
    r.addTocRow(rowKind, e->recordId, e->parentId, depth, e->getTitle(), hasTarget ? target.c_str() : nullptr, kind,
                 e->level, false);
}

// The rows of a configuration entry's children in the component view: the
// requested component expanded, the others collapsed.
void addComponentRows(TocRenderer& r, Node* entry, int levelChange) {
    RootNode* db = entry->getDatabase();
    // Bounds the walk, as next links that form a loop would otherwise keep it running.
    WalkBudget budget(db);
    uint32_t id = entry->firstChildId;
    while (id && budget.step()) {
        ComponentNode child(id, db);
        // Without a loaded record there is no next link to follow, so the list ends here.
        if (!child.isLoaded()) break;
        // Changes the local object and is not written back. Depth follows from level, so -1 draws
        // a component one step further left.
        child.level += levelChange;
        // The comparison has to come before the slot call, because both component slots set
        // recordId to 0. nextId survives them and is read afterwards.
        if (child.recordId == r.requestedComponentId) child.addExpandedRow(r);
        else child.addCollapsedRow(r);
        id = child.nextId;
    }
}

}  // namespace

void Node::renderToc(TocRenderer& r, bool printLater) {
    Nesting nest(r);
    if (!nest.ok()) return;
    r.beginRows();
    // Runs first because a site node among the ancestors raises baseLevel, and the steps below
    // filter and indent by it.
    addAncestorRows(r);
    addPreviousSiblingRows(r);
    addExpandedRow(r);
    // A '~' entry has its contents listed by listSampleDir from addExpandedRow, so its child
    // records are not added again.
    if (!startsWith(getFile(), '~')) addChildRows(r);
    addFollowingSiblingRows(r);
    addAncestorSiblingRows(r);
    r.printTableStart();
    // A component's nested rendering passes printLater as true, leaving its rows to be written by
    // the outer call together with those of the components after it.
    if (!printLater) r.writeRows();
}

void Node::addPreviousSiblingRows(TocRenderer& r) {
    if (level < r.baseLevel || !previousId) return;
    std::vector<NodePtr> siblings;  // nearest first
    siblings.reserve(32);
    SiblingWalk walk = previousSiblings(*this);
    // take() moves each node out of the walk, so that it outlives the step that loaded it.
    for ([[maybe_unused]] Node* p : walk) siblings.push_back(walk.take());
    // The links lead backwards but the page reads forwards: for C with previous siblings B and A,
    // the list holds B, A and the rows come out as A, B.
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) (*it)->addCollapsedRow(r);
}

void Node::addFollowingSiblingRows(TocRenderer& r) {
    if (level < r.baseLevel) return;
    for (Node* n : followingSiblings(*this)) n->addCollapsedRow(r);
}

void Node::addAncestorRows(TocRenderer& r) {
    if (!parentId) return;
    Nesting nest(r);
    if (!nest.ok()) return;
    NodePtr p = takeLoaded(parent());
    if (!p) return;
    // The climb ends at the first ancestor above baseLevel. Recursing before adding rows puts the
    // topmost ancestor first.
    if (p->level >= r.baseLevel) {
        p->addAncestorRows(r);
        p->addPreviousSiblingRows(r);
    }
    // Called for an ancestor above baseLevel too: an ordinary one is dropped there by its level,
    // while a site node still makes its shift.
    p->addExpandedRow(r);
}

void Node::addAncestorSiblingRows(TocRenderer& r) {
    if (level < r.baseLevel || !parentId) return;
    Nesting nest(r);
    if (!nest.ok()) return;
    NodePtr p = takeLoaded(parent());
    if (!p) return;
    p->addFollowingSiblingRows(r);
    p->addAncestorSiblingRows(r);
}

void Node::addChildRows(TocRenderer& r) {
    if (!firstChildId) return;
    Nesting nest(r);
    if (!nest.ok()) return;
    NodePtr c = takeLoaded(firstChild());
    if (!c) return;
    int raised = 0;
    // The site's children stand in for the site. They lie one level deeper, so baseLevel rises
    // with them: a child at level 3 with base 1 and a site's child at level 4 with base 2 both get
    // depth 3.
    if (c->type == kSiteBefore && c->firstChildId) {
        NodePtr c1 = takeLoaded(c->firstChild());
        if (c1) {
            c = std::move(c1);
            r.baseLevel += 1;
            raised = 1;
        }
    }
    if (c->type == kSiteAfter) {
        NodePtr s;  // the last of the site's following siblings
        SiblingWalk walk(c->nextId, getDatabase());
        for ([[maybe_unused]] Node* n : walk) s = walk.take();
        Node* last = s ? s.get() : c.get();
        NodePtr f = takeLoaded(last->firstChild());
        if (f) {
            r.baseLevel += 1;
            f->addCollapsedRow(r);
            // This entry is the anchor that addExpandedRow noted for a site, so that site's shift
            // ends here. With base 1 raised to 2 by the site and to 3 above, this step and the one
            // after the siblings bring it back to 1. The test for 0 keeps a cleared anchor from
            // matching a node whose recordId is 0.
            if (recordId != 0 && recordId == r.pendingSiteAnchor) {
                r.baseLevel -= 1;
                r.levelOffset += 1;
                r.pendingSiteAnchor = 0;
            }
            f->addFollowingSiblingRows(r);
            r.baseLevel -= 1;
        }
    } else {
        c->addCollapsedRow(r);
        c->addFollowingSiblingRows(r);
    }
    r.baseLevel -= raised;
}

void Node::addExpandedRow(TocRenderer& r) {
    // A site gets no row of its own. Its shift stays in force after the return, until addChildRows
    // meets the anchor: the site's next sibling, or its parent when it is the last.
    if (type == kSiteBefore || type == kSiteAfter) {
        r.pendingSiteAnchor = nextId ? nextId : parentId;
        r.baseLevel += 1;
        r.levelOffset -= 1;
        return;
    }
    if (level < r.baseLevel || recordId == r.skippedEntryId) return;
    const char* title = getTitle();
    bool samples = startsWith(getFile(), '~');
    if (!title && !samples) return;
    int d = depthOf(r, this);
    if (!title) return;
    bool current = recordId == r.requestedEntryId;
    int rowKind = firstChildId ? (current ? kRowExpandedCurrent : kRowExpanded)
                               : (current ? kRowCurrentDocument : kRowDocument);
    addRow(r, this, rowKind, d, false);
    if (!samples) return;
    Nesting nest(r);
    if (!nest.ok()) return;
    bool readme = false;
    NodePtr c = takeLoaded(firstChild());
    if (c) {
        // The row is added before skippedEntryId is set, since that id makes addExpandedRow drop
        // the entry from then on.
        c->addExpandedRow(r);
        if (c->getFile() && std::strstr(c->getFile(), "readme.htm")) {
            r.skippedEntryId = c->recordId;
            readme = true;
        }
    }
    r.listSampleDir(this, readme);
}

void Node::addCollapsedRow(TocRenderer& r) {
    // The site's children appear in its place; both shifts are undone afterwards, so the siblings
    // that follow keep their depth.
    if (type == kSiteAfter) {
        Nesting nest(r);
        if (!nest.ok()) return;
        NodePtr c = takeLoaded(firstChild());
        if (c) {
            r.baseLevel += 1;
            r.levelOffset -= 1;
            c->addCollapsedRow(r);
            c->addFollowingSiblingRows(r);
            r.baseLevel -= 1;
            r.levelOffset += 1;
        }
        return;
    }
    if (level < r.baseLevel) return;
    const char* file = getFile();
    // A leaf without a file, or with a '$' one, has nothing to open; with children it is still
    // shown.
    if (!firstChildId && (!file || file[0] == '$')) return;
    if (!getTitle()) return;
    int d = depthOf(r, this);
    int rowKind = firstChildId ? kRowCollapsed : (recordId == r.requestedEntryId ? kRowCurrentDocument : kRowDocument);
    addRow(r, this, rowKind, d, true);
}

// Component view: a product lists its components; its own row and its
// siblings are not shown.
void ProductNode::addPreviousSiblingRows(TocRenderer&) {}
void ProductNode::addFollowingSiblingRows(TocRenderer&) {}
void ProductNode::addChildRows(TocRenderer& r) {
    addComponentRows(r, this, 0);
}
void ProductNode::addExpandedRow(TocRenderer&) {}
void ProductNode::addCollapsedRow(TocRenderer&) {}

void LanguageNode::addChildRows(TocRenderer& r) {
    // Components below a language are drawn one level higher than stored.
    addComponentRows(r, this, -1);
}
void LanguageNode::addExpandedRow(TocRenderer&) {}
void LanguageNode::addCollapsedRow(TocRenderer&) {}

// A component's row, collapsed: shown only when its navigation database
// opens and holds a first record.
void ComponentNode::addCollapsedRow(TocRenderer& r) {
    if (getFile() && std::strcmp(getFile(), kSamplesEntryName) == 0) return;
    uint32_t id = recordId;
    r.currentComponentId = id;
    // requestedEntryId counts records of the navigation database, so this record's number from
    // another database must not be compared with it. id keeps the number for makeComponentRow.
    recordId = 0;
    std::unique_ptr<RootNode> db = r.openNavDatabase(getFile());
    if (db && db->load()) {
        Node first(1, db.get());
        if (first.isLoaded()) {
            int before = r.rowCount();
            Node::addExpandedRow(r);
            // Node::addExpandedRow may add no row, as for a missing title, or several; the row is
            // converted when exactly one was added.
            if (r.rowCount() == before + 1) r.makeComponentRow(before, kRowCollapsed, id, false);
        }
    }
    if (db) db->close();
}

// The requested component: its row, expanded, then its own navigation
// database rendered below it (around the requested entry, or its top level).
void ComponentNode::addExpandedRow(TocRenderer& r) {
    Nesting nest(r);
    if (!nest.ok()) return;
    uint32_t id = recordId;
    r.currentComponentId = id;
    recordId = 0;
    int before = r.rowCount();
    Node::addExpandedRow(r);
    if (r.rowCount() > before) r.makeComponentRow(r.rowCount() - 1, kRowExpanded, id, true);
    // Puts the nested entries below the component's row: with base 1 lowered to 0, a level 1 entry
    // gets depth 2. Both shifts are reversed by the same amounts after the rendering.
    r.baseLevel -= 1;
    r.levelOffset += 2;
    std::unique_ptr<RootNode> db = r.openNavDatabase(getFile());
    if (db && db->load()) {
        Node first(1, db.get());
        if (first.isLoaded()) {
            if (r.requestedEntryId != 0) {
                // The id is looked up in the component's own database, and nothing is rendered
                // below the row if it does not load.
                NodePtr e = takeLoaded(loadNode(r.requestedEntryId, db.get()));
                if (e) e->renderToc(r, true);
            } else {
                db->renderToc(r, true);
            }
        }
    }
    r.baseLevel += 1;
    r.levelOffset -= 2;
    // Also closes a database that failed to load; the nodes read from it are gone by now.
    if (db) db->close();
}

#endif
