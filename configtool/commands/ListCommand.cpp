/*
 * Opens the configuration database read-only and prints the entries that pass the command line's
 * filters, depth first. cmdList picks the start, either the root or one named product, and
 * listNode walks down from it with a new Lister. Inside, list() chooses a printer by record type,
 * and the product and language printers go on through children(), which calls list() again. Damage
 * met on the way is marked on the database itself, where cmdList finds it and turns it into the
 * exit status.
 */
#include "configtool/commands/ListCommand.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configtool/commands/Commands.h"
#include "configtool/commands/ConfigTool.h"
#include "configtool/install/ConfigDatabase.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "helpdata/nodedb/RecordFormat.h"

namespace {

// The configuration tree is four deep (root, product, language,
// component); anything deeper is damage.
constexpr int kMaxDepth = 8;

// A null passed to printf's %s is undefined, so absent strings are replaced first.
const char* text(const char* s) { return s ? s : "(null)"; }

// An entry without a name passes only the empty filter.
bool passes(const RString& filter, const char* name) {
    return filter.length() == 0 || (name != nullptr && std::strcmp(filter.text(), name) == 0);
}

// One listing: remembers the records it printed, so a damaged file whose
// links loop or cross is listed once and reported.
class Lister {
public:
    // Ids index seen_ directly, hence the extra slot: a limit of 5 gives slots 0 to 5, and a link
    // to id 6 counts as damage.
    Lister(const Messages& messages, RootNode* db, const RString& language, const RString& component)
        : messages_(messages),
          db_(db),
          language_(language),
          component_(component),
          seen_(db->recordLimit() + 1, false) {}

    void list(Node* node, int depth) {
        if (!node || node->type == kFreeRecord) return;
        // children() has marked its records already; this covers the start node, so a link from
        // below back to it is caught too.
        if (node->recordId < seen_.size()) seen_[node->recordId] = true;
        if (node == db_) {
            children(node, depth);
            return;
        }
        // An entry at level 0 prints nothing and is not descended into, but its siblings still
        // follow.
        if (node->level == 0) return;
        switch (node->type) {
        case kProductEntry:
        case kNlsProductEntry: product(node, depth); break;
        case kComponentEntry:
        case kLanguageComponentEntry: component(node); break;
        case kOldLanguageEntry:
        case kLanguageEntry: language(node, depth); break;
        default: std::printf("Unknown node type %d\n", node->type); break;
        }
    }

private:
    // The directories of an NLS-enabled product are parents of the language directories, so
    // "C:\help" is shown as "C:\help\$LANG". Its update files belong to the language entries and
    // are printed there.
    void product(Node* p, int depth) {
        bool nls = p->type == kNlsProductEntry;
        std::printf("Product: %s (%s)\n", text(p->getFile()), text(p->getTitle()));
        if (p->getAux()) std::printf("   Writable directory: %s%s\n", p->getAux(), nls ? "\\$LANG" : "");
        else std::printf("   No writable directory\n");
        if (p->getExtraString(1))
            std::printf("   Readonly directory: %s%s\n", p->getExtraString(1), nls ? "\\$LANG" : "");
        if (!nls) {
            if (p->getExtraString(0)) std::printf("      Update files: %s\n", p->getExtraString(0));
            else std::printf("      No update files for this product\n");
        }
        children(p, depth);
    }

    // Only the component filter is asked here, and it applies to the samples entry as well.
    void component(Node* c) {
        if (!passes(component_, c->getFile())) return;
        const char* indent = c->type == kLanguageComponentEntry ? "   " : "";
        bool underLanguage = c->type == kLanguageComponentEntry;
        if (c->getFile() && std::strcmp(c->getFile(), kSamplesEntryName) == 0) {
            std::printf("%s   Samples directory: %s\n", indent, text(c->getAux()));
            return;
        }
        std::printf("%s   Comp: %s (%s)\n", indent, text(c->getFile()), text(c->getTitle()));
        // Directory "C:\help" and name "guide" give "C:\help\guide.zip", or
        // "C:\help\$LANG\guide.zip" for a language component.
        std::printf("%s        Zip file: %s%s%s%s.zip\n", indent, text(c->getAux()), underLanguage ? "\\$LANG" : "",
                    "\\", text(c->getFile()));
        if (c->getExtraString(0)) std::printf("%s        Index: %s\n", indent, c->getExtraString(0));
        else std::printf("%s        No index for this component\n", indent);
    }

    void language(Node* l, int depth) {
        // A language that is filtered out takes everything below it along.
        if (!passes(language_, l->getFile())) return;
        RString title(l->getTitle());
        title.trim();
        std::printf("   Language: %s \"%s\"\n", text(l->getFile()), l->getTitle() ? title.text() : "(null)");
        if (l->getAux()) std::printf("      Writable path: %s\n", l->getAux());
        if (l->getExtraString(1)) std::printf("      Readonly path: %s\n", l->getExtraString(1));
        if (l->getExtraString(0)) std::printf("      Update files: %s\n", l->getExtraString(0));
        else std::printf("      No update files for this language\n");
        children(l, depth);
    }

    // Each child is loaded, listed and released before the next. A free
    // record or one of an unknown type does not end the list; a record
    // that cannot be read, or one met a second time, does.
    void children(Node* parent, int depth) {
        // The start node has depth 0, so from the root a product is at 1 and its languages at 2. A
        // node at depth 8 without children is no damage: damaged() ignores id 0.
        if (depth >= kMaxDepth) {
            damaged(parent->firstChildId);
            return;
        }
        for (uint32_t id = parent->firstChildId; id;) {
            if (id >= seen_.size() || seen_[id]) {
                damaged(id);
                return;
            }
            // Marked before loading, so a record that links to itself is caught on the next turn.
            seen_[id] = true;
            std::unique_ptr<Node> child(loadNode(id, db_));
            if (child && child->isLoaded()) {
                list(child.get(), depth + 1);
                id = child->nextId;
                continue;
            }
            // With no typed node to use, the record is read as a plain Node, just for its type and
            // the link to the next one.
            Node plain(id, db_);
            if (!plain.isLoaded()) {
                damaged(id);
                return;
            }
            if (plain.type != kFreeRecord) std::printf("Unknown node type %d\n", plain.type);
            id = plain.nextId;
        }
    }

    void damaged(uint32_t id) {
        if (!id) return;
        db_->markDamaged();
        messages_.error(kMsgDatabaseDamaged, db_->getPath(), std::to_string(id).c_str());
    }

    const Messages& messages_;
    RootNode* db_;
    // The filters are held by reference and must outlive the Lister.
    const RString& language_;
    const RString& component_;
    std::vector<bool> seen_;
};

}  // namespace

void listNode(const Messages& messages, Node* node, const RString& languageFilter, const RString& componentFilter) {
    if (!node) return;
    Lister lister(messages, node->getDatabase(), languageFilter, componentFilter);
    lister.list(node, 0);
}

ExitStatus cmdList(ConfigTool& tool) {
    OpenConfig db = openConfig(tool, RootNode::kRead);
    bool filtered = tool.product.length() != 0 || tool.language.length() != 0 || tool.component.length() != 0;
    // An empty database is an error only for a run that asked for something by name; a plain list
    // still exits with kExitOk.
    if (!db || db->firstChildId == 0) {
        tool.messages.error(kMsgNoProducts);
        if (db) db->close();
        return filtered ? kExitFailed : kExitOk;
    }
    ExitStatus status = kExitOk;
    if (tool.product.length()) {
        std::unique_ptr<Node> product(db->findByFile(tool.product.text(), 1));
        if (!product) {
            tool.messages.error(kMsgListItemNotFound, tool.product.text());
            status = kExitFailed;
        } else if (tool.language.length() && product->type == kProductEntry) {
            // A product without languages has no language entries for the filter to match.
            tool.messages.error(kMsgProductNotNls, tool.product.text());
            status = kExitFailed;
        } else {
            listNode(tool.messages, product.get(), tool.language, tool.component);
        }
    } else {
        listNode(tool.messages, db.get(), tool.language, tool.component);
    }
    std::fflush(stdout);
    // Asked before the close; damage fails the run even though the readable entries were printed.
    if (db->isDamaged()) status = kExitFailed;
    db->close();
    return status;
}
