// Which rows a table of contents has around one entry: the path from the
// top down to it (each ancestor preceded by its previous siblings), the
// entry's previous siblings, the entry, its children, its following
// siblings, then the following siblings of each ancestor, nearest first.
// The rows go to the TocRenderer the builder is given.
//
// A step is chosen by the class of the node it is taken for: a product or
// language entry lists its components in the component view, a component
// entry renders its own navigation database; every other node (a
// navigation entry, the database root) takes the steps of a plain node.
#include "helpcgi/TocBuilder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "helpcgi/TocRenderer.h"
#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/RecordFormat.h"
#include "helpdata/nodedb/RootNode.h"
#include "helpdata/nodedb/SiblingWalk.h"

namespace {

using NodePtr = std::unique_ptr<Node>;

// Deeper nesting than a level byte allows means a loop in a damaged file.
const int kMaxNesting = 300;

// Counts one nested step; ok() is false past the bound.
class Nesting {
public:
    explicit Nesting(TocRenderer& r) : r_(r) { ++r_.nesting; }
    ~Nesting() { --r_.nesting; }
    bool ok() const { return r_.nesting <= kMaxNesting; }

private:
    TocRenderer& r_;
};

bool startsWith(const char* s, char c) { return s != nullptr && s[0] == c; }

// The link kind and target of an entry by its file string; a "^" entry's
// file string loses its "^".
int linkFor(Node* e, std::string& target, bool& hasTarget) {
    const char* file = e->getFile();
    int kind;
    hasTarget = false;
    // No file and the "$", "`", "~" kinds both give no link, apart because a
    // file string with ";" and ".bpj" is a readme whatever it begins with.
    if (!file) {  // NOLINT(bugprone-branch-clone)
        kind = kLinkNone;
    } else if (std::strchr(file, ';') && std::strstr(file, ".bpj")) {
        kind = kLinkReadme;
        target = file;
        hasTarget = true;
    } else if (file[0] == '!' || file[0] == '@') {
        kind = file[0] == '!' ? kLinkTop : kLinkNoTarget;
        target = file + 1;
        hasTarget = true;
    } else if (file[0] == '$' || file[0] == '`' || file[0] == '~') {
        kind = kLinkNone;
    } else if (file[0] == '^') {
        kind = kLinkContent;
        target = file + 1;
        hasTarget = true;
        e->setFile(target.c_str());
    } else {
        kind = kLinkContent;
        target = file;
        hasTarget = true;
    }
    if (e->type & kConfigurationTypeBit) kind = kLinkNone;
    return kind;
}

int depthOf(TocRenderer& r, Node* e) {
    int d = e->level - r.baseLevel + 1;
    if (d > r.width) r.width = d;
    return d;
}

void addRow(TocRenderer& r, Node* e, int rowKind, int depth, bool withAux) {
    std::string target;
    bool hasTarget;
    int kind = linkFor(e, target, hasTarget);
    if (withAux && hasTarget && e->getAux()) target += std::string("#") + e->getAux();
    r.addTocRow(rowKind, e->recordId, e->parentId, depth, e->getTitle(), hasTarget ? target.c_str() : nullptr, kind,
                e->level, false);
}

// An entry, by database and record.
using EntryKey = std::pair<const RootNode*, uint32_t>;

EntryKey keyOf(const Node& n) { return EntryKey(n.getDatabase(), n.recordId); }

// The class of node a step is taken for.
enum class EntryClass { kPlain, kProduct, kLanguage, kComponent };

// Products, languages and components are entries of the configuration
// database. A record of their types in a navigation database (a damaged
// one) is a plain entry: it opens no database, which could be the one being
// rendered.
EntryClass classOf(Node& n) {
    RootNode* db = n.getDatabase();
    if (!db || db->layout() != &kConfigurationLayout) return EntryClass::kPlain;
    if (dynamic_cast<ProductNode*>(&n)) return EntryClass::kProduct;
    if (dynamic_cast<LanguageNode*>(&n)) return EntryClass::kLanguage;
    if (dynamic_cast<ComponentNode*>(&n)) return EntryClass::kComponent;
    return EntryClass::kPlain;
}

// The steps of one table of contents into one renderer.
class Builder {
public:
    explicit Builder(TocRenderer& r) : r_(r) {}

    void renderToc(Node& n, bool printLater);
    void previousSiblingRows(Node& n);
    void followingSiblingRows(Node& n);
    void ancestorRows(Node& n);
    void ancestorSiblingRows(Node& n);
    void childRows(Node& n);
    void expandedRow(Node& n);
    void collapsedRow(Node& n);

private:
    // A plain node's steps, which the other classes also use.
    void plainPreviousSiblingRows(Node& n);
    void plainFollowingSiblingRows(Node& n);
    void plainChildRows(Node& n);
    void plainExpandedRow(Node& n);
    void plainCollapsedRow(Node& n);
    // A product's or language's children in the component view.
    void componentRows(Node& entry, int levelChange);
    void componentCollapsedRow(Node& component);
    void componentExpandedRow(Node& component);

    // Whether p is an entry of a walk up to the ancestors now under way: a
    // parent link that leads back (a damaged database) ends the walk.
    bool metOnTheWayUp(const Node& p) const;

    TocRenderer& r_;
    // The entries of the walks up under way.
    std::vector<EntryKey> upward_;
    // The after-sites whose entries were given rows. In a tree each comes
    // once; links that lead to one again (a damaged database) would give
    // its entries rows again, and could do so exponentially often.
    std::set<EntryKey> sitesShown_;
};

// An entry of a walk up, for as long as the step on it lasts.
class Upward {
public:
    Upward(std::vector<EntryKey>& way, Node& n) : way_(way) { way_.push_back(keyOf(n)); }
    ~Upward() { way_.pop_back(); }
    Upward(const Upward&) = delete;
    Upward& operator=(const Upward&) = delete;

private:
    std::vector<EntryKey>& way_;
};

bool Builder::metOnTheWayUp(const Node& p) const {
    return std::find(upward_.begin(), upward_.end(), keyOf(p)) != upward_.end();
}

void Builder::renderToc(Node& n, bool printLater) {
    Nesting nest(r_);
    if (!nest.ok()) return;
    r_.beginRows();
    ancestorRows(n);
    previousSiblingRows(n);
    expandedRow(n);
    if (!startsWith(n.getFile(), '~')) childRows(n);
    followingSiblingRows(n);
    ancestorSiblingRows(n);
    r_.printTableStart();
    if (!printLater) r_.writeRows();
}

// Component view: a product lists its components; its own row and its
// siblings are not shown.
void Builder::previousSiblingRows(Node& n) {
    if (classOf(n) != EntryClass::kProduct) plainPreviousSiblingRows(n);
}

void Builder::followingSiblingRows(Node& n) {
    if (classOf(n) != EntryClass::kProduct) plainFollowingSiblingRows(n);
}

void Builder::childRows(Node& n) {
    switch (classOf(n)) {
    case EntryClass::kProduct: componentRows(n, 0); break;
    case EntryClass::kLanguage: componentRows(n, -1); break;
    default: plainChildRows(n); break;
    }
}

void Builder::expandedRow(Node& n) {
    switch (classOf(n)) {
    case EntryClass::kProduct:
    case EntryClass::kLanguage: break;
    case EntryClass::kComponent: componentExpandedRow(n); break;
    case EntryClass::kPlain: plainExpandedRow(n); break;
    }
}

void Builder::collapsedRow(Node& n) {
    switch (classOf(n)) {
    case EntryClass::kProduct:
    case EntryClass::kLanguage: break;
    case EntryClass::kComponent: componentCollapsedRow(n); break;
    case EntryClass::kPlain: plainCollapsedRow(n); break;
    }
}

void Builder::plainPreviousSiblingRows(Node& n) {
    if (n.level < r_.baseLevel || !n.previousId) return;
    std::vector<NodePtr> siblings;  // nearest first
    siblings.reserve(32);
    SiblingWalk walk = previousSiblings(n);
    for ([[maybe_unused]] Node* p : walk) siblings.push_back(walk.take());
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) collapsedRow(**it);
}

void Builder::plainFollowingSiblingRows(Node& n) {
    if (n.level < r_.baseLevel) return;
    for (Node* f : followingSiblings(n)) collapsedRow(*f);
}

void Builder::ancestorRows(Node& n) {
    if (!n.parentId) return;
    Nesting nest(r_);
    if (!nest.ok()) return;
    Upward up(upward_, n);
    NodePtr p = takeLoaded(n.parent());
    if (!p || metOnTheWayUp(*p)) return;
    if (p->level >= r_.baseLevel) {
        ancestorRows(*p);
        previousSiblingRows(*p);
    }
    expandedRow(*p);
}

void Builder::ancestorSiblingRows(Node& n) {
    if (n.level < r_.baseLevel || !n.parentId) return;
    Nesting nest(r_);
    if (!nest.ok()) return;
    Upward up(upward_, n);
    NodePtr p = takeLoaded(n.parent());
    if (!p || metOnTheWayUp(*p)) return;
    followingSiblingRows(*p);
    ancestorSiblingRows(*p);
}

void Builder::plainChildRows(Node& n) {
    if (!n.firstChildId) return;
    Nesting nest(r_);
    if (!nest.ok()) return;
    NodePtr c = takeLoaded(n.firstChild());
    if (!c) return;
    int raised = 0;
    if (c->type == kSiteBefore && c->firstChildId) {
        NodePtr c1 = takeLoaded(c->firstChild());
        if (c1) {
            c = std::move(c1);
            r_.baseLevel += 1;
            raised = 1;
        }
    }
    if (c->type == kSiteAfter) {
        NodePtr s;  // the last of the site's following siblings
        SiblingWalk walk(c->nextId, n.getDatabase());
        for ([[maybe_unused]] Node* f : walk) s = walk.take();
        Node* last = s ? s.get() : c.get();
        NodePtr f = takeLoaded(last->firstChild());
        if (f) {
            r_.baseLevel += 1;
            collapsedRow(*f);
            if (n.recordId != 0 && n.recordId == r_.pendingSiteAnchor) {
                r_.baseLevel -= 1;
                r_.levelOffset += 1;
                r_.pendingSiteAnchor = 0;
            }
            followingSiblingRows(*f);
            r_.baseLevel -= 1;
        }
    } else {
        collapsedRow(*c);
        followingSiblingRows(*c);
    }
    r_.baseLevel -= raised;
}

void Builder::plainExpandedRow(Node& n) {
    if (n.type == kSiteBefore || n.type == kSiteAfter) {
        r_.pendingSiteAnchor = n.nextId ? n.nextId : n.parentId;
        r_.baseLevel += 1;
        r_.levelOffset -= 1;
        return;
    }
    if (n.level < r_.baseLevel || n.recordId == r_.skippedEntryId) return;
    const char* title = n.getTitle();
    bool samples = startsWith(n.getFile(), '~');
    if (!title && !samples) return;
    int d = depthOf(r_, &n);
    if (!title) return;
    bool current = n.recordId == r_.requestedEntryId;
    int rowKind = n.firstChildId ? (current ? kRowExpandedCurrent : kRowExpanded)
                                 : (current ? kRowCurrentDocument : kRowDocument);
    addRow(r_, &n, rowKind, d, false);
    if (!samples) return;
    Nesting nest(r_);
    if (!nest.ok()) return;
    bool readme = false;
    NodePtr c = takeLoaded(n.firstChild());
    if (c) {
        expandedRow(*c);
        if (c->getFile() && std::strstr(c->getFile(), "readme.htm")) {
            r_.skippedEntryId = c->recordId;
            readme = true;
        }
    }
    r_.listSampleDir(&n, readme);
}

void Builder::plainCollapsedRow(Node& n) {
    if (n.type == kSiteAfter) {
        Nesting nest(r_);
        if (!nest.ok() || !sitesShown_.insert(keyOf(n)).second) return;
        NodePtr c = takeLoaded(n.firstChild());
        if (c) {
            r_.baseLevel += 1;
            r_.levelOffset -= 1;
            collapsedRow(*c);
            followingSiblingRows(*c);
            r_.baseLevel -= 1;
            r_.levelOffset += 1;
        }
        return;
    }
    if (n.level < r_.baseLevel) return;
    const char* file = n.getFile();
    if (!n.firstChildId && (!file || file[0] == '$')) return;
    if (!n.getTitle()) return;
    int d = depthOf(r_, &n);
    int rowKind =
        n.firstChildId ? kRowCollapsed : (n.recordId == r_.requestedEntryId ? kRowCurrentDocument : kRowDocument);
    addRow(r_, &n, rowKind, d, true);
}

// The rows of a configuration entry's children in the component view: the
// requested component expanded, the others collapsed.
void Builder::componentRows(Node& entry, int levelChange) {
    RootNode* db = entry.getDatabase();
    WalkBudget budget(db);
    uint32_t id = entry.firstChildId;
    // Not a SiblingWalk: each child is read as a ComponentNode, whatever its record's type.
    while (id && budget.step()) {
        ComponentNode child(id, db);
        if (!child.isLoaded()) break;
        child.level += levelChange;
        if (child.recordId == r_.requestedComponentId) componentExpandedRow(child);
        else componentCollapsedRow(child);
        id = child.nextId;
    }
}

// A component's row, collapsed: shown only when its navigation database
// opens and holds a first record.
void Builder::componentCollapsedRow(Node& component) {
    if (component.getFile() && std::strcmp(component.getFile(), kSamplesEntryName) == 0) return;
    uint32_t id = component.recordId;
    r_.currentComponentId = id;
    component.recordId = 0;
    std::unique_ptr<RootNode> db = r_.openNavDatabase(component.getFile());
    if (db && db->load()) {
        Node first(1, db.get());
        if (first.isLoaded()) {
            int before = r_.rowCount();
            plainExpandedRow(component);
            if (r_.rowCount() == before + 1) r_.makeComponentRow(before, kRowCollapsed, id, false);
        }
    }
    if (db) db->close();
}

// The requested component: its row, expanded, then its own navigation
// database rendered below it (around the requested entry, or its top level).
void Builder::componentExpandedRow(Node& component) {
    Nesting nest(r_);
    if (!nest.ok()) return;
    uint32_t id = component.recordId;
    r_.currentComponentId = id;
    component.recordId = 0;
    int before = r_.rowCount();
    plainExpandedRow(component);
    if (r_.rowCount() > before) r_.makeComponentRow(r_.rowCount() - 1, kRowExpanded, id, true);
    r_.baseLevel -= 1;
    r_.levelOffset += 2;
    std::unique_ptr<RootNode> db = r_.openNavDatabase(component.getFile());
    if (db && db->load()) {
        Node first(1, db.get());
        if (first.isLoaded()) {
            if (r_.requestedEntryId != 0) {
                NodePtr e = takeLoaded(loadNode(r_.requestedEntryId, db.get()));
                if (e) renderToc(*e, true);
            } else {
                renderToc(*db, true);
            }
        }
    }
    r_.baseLevel += 1;
    r_.levelOffset -= 2;
    if (db) db->close();
}

}  // namespace

void renderToc(TocRenderer& r, Node& entry, bool printLater) { Builder(r).renderToc(entry, printLater); }

void addCollapsedRow(TocRenderer& r, Node& entry) { Builder(r).collapsedRow(entry); }

void addExpandedRow(TocRenderer& r, Node& entry) { Builder(r).expandedRow(entry); }
