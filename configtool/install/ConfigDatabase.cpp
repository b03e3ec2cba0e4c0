#include "configtool/install/ConfigDatabase.h"

#include <cstring>
#include <new>

#include "configtool/run/ToolSettings.h"
#include "helpdata/ConfigNodes.h"
#include "helpdata/Publication.h"
#include "helpdata/RecordFormat.h"
#include "helpdata/RootNode.h"

RString configPath(const ToolSettings& tool) {
    RString path = tool.fromDirectory;
    if (path.length() == 0 || path.text()[path.length() - 1] != '\\') path += "\\";
    path += "kohelp.cfg";
    return path;
}

RootNode* openConfig(const ToolSettings& tool, int mode) {
    RString path = configPath(tool);
    // Writing begins the run: its journal beside the file, held by one run.
    if (mode != RootNode::kRead && beginRun(path.text()) != RunStart::kBegun) return nullptr;
    RootNode* db = new (std::nothrow) RootNode(path.text(), &kConfigurationLayout, mode);
    if (db && mode != RootNode::kRead && db->openFailed()) {
        delete db;
        return nullptr;
    }
    return db;
}

void ConfigDeleter::operator()(RootNode* db) const { delete db; }

void closeConfig(OpenConfig& db) {
    if (!db) return;
    db->close();
    db.reset();
}

ProductNode* findProductEntry(RootNode* db, const RString& name) {
    if (!db || name.length() == 0) return nullptr;
    Node* found = db->findByFile(name.text(), 1);
    if (auto* product = dynamic_cast<ProductNode*>(found)) return product;
    delete found;  // a top-level record that is no product entry
    return nullptr;
}

std::vector<std::unique_ptr<Node>> childrenOf(Node& parent) {
    std::vector<std::unique_ptr<Node>> children;
    RootNode* db = parent.getDatabase();
    WalkBudget budget(db);
    for (uint32_t id = parent.firstChildId; id && budget.step();) {
        Node* child = loadLinked(id, db);
        if (!child) break;
        id = child->nextId;
        children.emplace_back(child);
    }
    return children;
}

void visitChildren(Node& parent, const std::function<void(Node& child)>& visit) {
    RootNode* db = parent.getDatabase();
    if (&parent != db) parent.load(1);
    WalkBudget budget(db);
    for (uint32_t id = parent.firstChildId; id && budget.step();) {
        std::unique_ptr<Node> child(loadLinked(id, db));
        if (!child) break;
        id = child->nextId;
        visit(*child);
    }
}

Node* findChildNamed(Node& parent, const RString& name) {
    for (auto& child : childrenOf(parent))
        if (child->getFile() && std::strcmp(child->getFile(), name.text()) == 0) return child.release();
    return nullptr;
}

bool isSamplesEntry(const Node& entry) {
    return (entry.type == kComponentEntry || entry.type == kLanguageComponentEntry) && entry.getFile() &&
           std::strcmp(entry.getFile(), kSamplesEntryName) == 0;
}
