// Fuzz target: a node database made of arbitrary bytes is opened, walked,
// searched, listed and edited in both layouts. Nothing may crash, leak or
// run without end.
//
// Input: byte 0 chooses the layout (bit 0: configuration) and the form
// (bit 1: the rest is the whole file; else the rest are records behind a
// made-up header whose root and every bucket head name record 1, so short
// inputs reach the records at once); bit 2 also edits the database in
// memory and closes it (rebuilding its index); bit 3, in the navigation
// layout, builds a product's navigation from the database twice merged
// into a copy of itself (through the tree index when the tree is plain).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "configtool/commands/ListCommand.h"
#include "configtool/navigation/NavigationMerge.h"
#include "configtool/run/ToolRun.h"
#include "helpdata/files/ByteOrder.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/files/IOException.h"
#include "helpdata/nodedb/MemoryRootNode.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "helpdata/nodedb/RootNode.h"

namespace {

std::string scratchPath() { return "/tmp/nodedb_fuzz_" + std::to_string(getpid()) + ".db"; }

void walk(RootNode& db) {
    std::unique_ptr<Node> first(db.firstChild());
    if (!first) return;
    std::vector<uint32_t> pending{first->recordId};
    WalkBudget budget(&db);
    while (!pending.empty() && budget.step()) {
        std::unique_ptr<Node> n(loadNode(pending.back(), &db));
        pending.pop_back();
        if (!n || !n->isLoaded()) continue;
        if (n->getFile()) {
            std::unique_ptr<Node> found(db.findByFile(n->getFile(), -1));
        }
        if (n->nextId) pending.push_back(n->nextId);
        if (n->firstChildId) pending.push_back(n->firstChildId);
    }
    // These give the node itself or a newly loaded one.
    NodeRef site = first->firstSite(nullptr);
    NodeRef equal = first->findSibling(first.get());
    NodeRef lastSibling = first->lastSibling();
    std::unique_ptr<Node> last(first->lastChild());
}

void edit(ToolRun& run, const std::string& path, const RecordLayout& layout) {
    try {
        MemoryRootNode db(run.publication, path.c_str(), &layout, RootNode::kUpdate);
        Node n(&db);
        n.setFile("new.htm");
        n.setTitle("New");
        db.appendChild(&n);
        std::unique_ptr<Node> first(db.firstChild());
        if (first && first->isLoaded()) {
            std::unique_ptr<Node> list(first->firstChild());
            if (list && list->isLoaded()) first->attachUnder(list.get(), 1);  // same database: refused
            first->remove(0, false);
        }
        db.indexState = RootNode::kRebuildChains;
        db.close();
    } catch (const IOException&) {
        // A value that does not fit its field, or a failed write.
    }
    run.publication.discardBackups();
}

void mergeIntoItself(ToolRun& run, const std::string& path) {
    std::string product = path + ".product";
    try {
        ProductNavigation navigation(run.publication, product.c_str());
        navigation.replaceBy(path.c_str());
        navigation.merge(path.c_str());
        navigation.merge(path.c_str());
        navigation.write();
    } catch (const IOException&) {
        // A value that does not fit its field, or a failed write.
    }
    std::remove(product.c_str());
    run.publication.discardBackups();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Messages and list reports are not the point here.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const uint8_t mode = data[0];
    const RecordLayout& layout = (mode & 1) ? kConfigurationLayout : kNavigationLayout;
    std::vector<uint8_t> file;
    if (mode & 2) {
        file.assign(data + 1, data + size);
    } else {
        file.assign(layout.firstRecordOffset, 0);
        for (int b = 0; b < kBucketCount; ++b) writeLE(&file[b * layout.bucketWidth], 1, layout.bucketWidth);
        writeLE(&file[layout.rootIdOffset], 1, kRootIdWidth);
        file.insert(file.end(), data + 1, data + size);
    }
    const std::string path = scratchPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    ToolRun run;
    {
        RootNode db(diskFiles(), path.c_str(), &layout);
        walk(db);
        if (&layout == &kConfigurationLayout) listNode(run.messages, &db, RString(), RString());
        db.close();
    }
    {
        NodeDatabase db(run.publication, path.c_str(), &layout, RootNode::kUpdate);  // loads the hash index
        db.close();
    }
    if (mode & 4) edit(run, path, layout);
    if ((mode & 8) && &layout == &kNavigationLayout) mergeIntoItself(run, path);
    std::remove(path.c_str());
    return 0;
}
