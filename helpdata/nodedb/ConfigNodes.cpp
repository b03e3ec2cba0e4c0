/*
 * Builds the product, language and component entries of the configuration database and loads
 * stored records as the class that fits their type. New entries get their type and strings here
 * and are linked into the tree later through appendChild. loadNode reads a record's type and picks
 * the class, loadLinked adds the check that the record really loaded, and the getProduct methods
 * climb the parent ids to the product.
 */
#include "helpdata/nodedb/ConfigNodes.h"

#include <memory>

#include "helpdata/nodedb/RecordFormat.h"
#include "helpdata/nodedb/RootNode.h"

namespace {

// The parent of an entry loaded as a product entry.
std::unique_ptr<ProductNode> productAt(uint32_t id, RootNode* db) {
    // Id 0 means that there is no parent, as with an entry not yet appended.
    if (!id) return nullptr;
    auto p = std::make_unique<ProductNode>(id, db);
    if (!p->isLoaded()) return nullptr;
    return p;
}

}  // namespace

ProductNode::ProductNode(uint32_t recordId, RootNode* database) : Node(recordId, database) {}

ProductNode::ProductNode(RootNode* database, const char* file, const char* title, const char* aux, bool nlsEnabled)
    : Node(database) {
    type = nlsEnabled ? kNlsProductEntry : kProductEntry;
    setTitle(title);
    setFile(file);
    setAux(aux);
}

// ownChanged is not taken over, so the copy starts with it false whatever the source holds.
ProductNode::ProductNode(const ProductNode& other) : Node(other.getDatabase()) { copyEntry(other); }

// Looks at ownChanged and not at Node's changed flag, unlike the language and component entries.
// Setting changed alone on a product has no effect here.
bool ProductNode::stringsChanged() { return ownChanged; }
const char* ProductNode::getTitle() { return Node::getTitle(); }
void ProductNode::setFirstChild(uint32_t id) { firstChildId = id; }

LanguageNode::LanguageNode(uint32_t recordId, RootNode* database) : Node(recordId, database) {}

LanguageNode::LanguageNode(RootNode* database, const char* file, const char* title, const char* aux,
                           const char* readOnlyDir)
    : Node(database) {
    type = kLanguageEntry;
    setTitle(title);
    setFile(file);
    setAux(aux);
    // Extra string 0, the update files, is left unset in a new entry.
    setExtraString(1, readOnlyDir);
}

bool LanguageNode::stringsChanged() { return changed; }
const char* LanguageNode::getTitle() { return Node::getTitle(); }
void LanguageNode::setFirstChild(uint32_t id) { firstChildId = id; }
std::unique_ptr<ProductNode> LanguageNode::getProduct() { return productAt(parentId, getDatabase()); }

ComponentNode::ComponentNode(uint32_t recordId, RootNode* database) : Node(recordId, database) {}

ComponentNode::ComponentNode(RootNode* database, const char* file, const char* title, const char* aux,
                             bool underLanguage)
    : Node(database) {
    type = underLanguage ? kLanguageComponentEntry : kComponentEntry;
    setTitle(title);
    setFile(file);
    setAux(aux);
}

bool ComponentNode::stringsChanged() { return changed; }
const char* ComponentNode::getTitle() { return Node::getTitle(); }
void ComponentNode::setFirstChild(uint32_t id) { firstChildId = id; }

std::unique_ptr<ProductNode> ComponentNode::getProduct() {
    // Type 192 sits directly below its product, so one step is enough. Type 193 needs two:
    // component to language, then language to product.
    if (type != kLanguageComponentEntry) return productAt(parentId, getDatabase());
    if (!parentId) return nullptr;
    LanguageNode language(parentId, getDatabase());
    return language.isLoaded() ? language.getProduct() : nullptr;
}

// Loads the record as a plain Node first to learn its type. An unreadable record comes back as a
// Node that is not loaded, not as NULL, so callers must check isLoaded() or use loadLinked. NULL
// stands for a free record or an unknown type from 128 up, such as 130.
std::unique_ptr<Node> loadNode(uint32_t recordId, RootNode* database) {
    auto n = std::make_unique<Node>(recordId, database);
    int type = n->type;
    if (type < kProductEntry) {
        if (type == kFreeRecord) return nullptr;
        return n;
    }
    // The type was copied out above, so the probe can go before the record is read again as its
    // own class.
    n.reset();
    switch (type) {
    case kProductEntry:
    case kNlsProductEntry: return std::make_unique<ProductNode>(recordId, database);
    case kComponentEntry:
    case kLanguageComponentEntry: return std::make_unique<ComponentNode>(recordId, database);
    case kOldLanguageEntry:
    case kLanguageEntry: return std::make_unique<LanguageNode>(recordId, database);
    default: return nullptr;
    }
}

std::unique_ptr<Node> loadLinked(uint32_t recordId, RootNode* database) {
    return takeLoaded(recordId ? loadNode(recordId, database) : nullptr);
}

// Takes ownership and destroys a node that did not load, so the caller has only the pointer to
// test.
std::unique_ptr<Node> takeLoaded(std::unique_ptr<Node> node) {
    if (node && !node->isLoaded()) node.reset();
    return node;
}
