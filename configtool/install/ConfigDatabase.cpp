/*
 * Opens and closes the configuration database and hands its entries to the rest of the tool. An
 * opening that writes first takes the run's journal, and only then is the database object made.
 * Changes are stored through closeConfig; a handle that merely goes out of scope drops the object
 * without that step. The lookups give the caller nodes of its own, while visitChildren lends each
 * node for the length of one call.
 */
#include "configtool/install/ConfigDatabase.h"

#include <cstring>
#include <memory>
#include <new>

#include "configtool/run/ToolRun.h"
#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "helpdata/nodedb/RecordFormat.h"
#include "helpdata/nodedb/SiblingWalk.h"

RString configPath(const ToolRun& tool) {
    RString path = tool.fromDirectory;
    // The length test comes first, so an empty directory is not indexed at -1; it gives
    // "\kohelp.cfg".
    if (path.length() == 0 || path.text()[path.length() - 1] != '\\') path += "\\";
    path += "kohelp.cfg";
    return path;
}

OpenConfig openConfig(ToolRun& tool, int mode) {
    RString path = configPath(tool);
    // Writing begins the run: its journal beside the file, held by one run.
    if (mode != RootNode::kRead && tool.publication.begin(path.text()) != Publication::RunStart::kBegun) return nullptr;
    OpenConfig db(new (std::nothrow) NodeDatabase(tool.publication, path.text(), &kConfigurationLayout, mode));
    if (db && mode != RootNode::kRead && db->openFailed()) return nullptr;
    return db;
}

void ConfigDeleter::operator()(NodeDatabase* db) const { std::default_delete<NodeDatabase>()(db); }

void closeConfig(OpenConfig& db) {
    if (!db) return;
    // Closing may throw; the caller's handle still owns the object then and deletes it.
    db->close();
    db.reset();
}

std::unique_ptr<ProductNode> findProductEntry(RootNode* db, const RString& name) {
    if (!db || name.length() == 0) return nullptr;
    std::unique_ptr<Node> found = db->findByFile(name.text(), 1);
    // A top-level record that is no product entry is dropped.
    if (!dynamic_cast<ProductNode*>(found.get())) return nullptr;
    // Ownership moves only after the type check; until then found deletes the node.
    return std::unique_ptr<ProductNode>(static_cast<ProductNode*>(found.release()));
}

std::vector<std::unique_ptr<Node>> childrenOf(Node& parent) {
    std::vector<std::unique_ptr<Node>> list;
    SiblingWalk walk = children(parent);
    for ([[maybe_unused]] Node* child : walk) list.push_back(walk.take());
    return list;
}

void visitChildren(Node& parent, const std::function<void(Node& child)>& visit) {
    if (&parent != parent.getDatabase()) parent.load(true);
    for (Node* child : children(parent)) visit(*child);
}

std::unique_ptr<Node> findChildNamed(Node& parent, const RString& name) {
    // The match is moved out of the temporary list and the other nodes are freed with it.
    for (auto& child : childrenOf(parent))
        if (child->getFile() && std::strcmp(child->getFile(), name.text()) == 0) return std::move(child);
    return nullptr;
}

bool isSamplesEntry(const Node& entry) {
    return (entry.type == kComponentEntry || entry.type == kLanguageComponentEntry) && entry.getFile() != nullptr &&
           std::strcmp(entry.getFile(), kSamplesEntryName) == 0;
}
