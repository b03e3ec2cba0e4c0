// What install and regen write into "kohelp.cfg" after the units ran: the
// search indexes registered with the engine, one language entry per language
// and one component entry per component, and the removal of the product's
// entries that the run did not install.
//
// The samples directory entry ("sampdir") is neither a component nor a
// language: it is kept, after the components.
#include <cstring>
#include <memory>
#include <vector>

#include "configtool/install/ConfigDatabase.h"
#include "configtool/install/InstallUnit.h"
#include "configtool/run/ToolRun.h"
#include "configtool/search/SearchEngine.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "helpdata/publish/Publication.h"

namespace {

// The navigation database of a component that left the product; a failed
// run brings it back.
void removeTocFile(ToolRun& run, const RString& directory, const RString& name) {
    run.publication.removeIn(directory, name + ".toc");
}

// The directory stored for a component of the unit: where its archive is.
RString storedDirectory(const InstallUnit& unit, const ComponentInfo& record) {
    return storedComponentDirectory(record.inReadOnlyDirectory ? unit.readOnlyDir : unit.writableDir, unit.nls);
}

}  // namespace

bool storeUpdateFiles(NodeDatabase& db, Node& language, const RString& files) {
    if (RString(language.getExtraString(0)) == files) return false;
    language.setExtraString(0, orNull(files));
    language.changed = true;
    // A record that grows moves; the records that link it follow it.
    return db.writeNode(&language) == NodeDatabase::kRecordMoved;
}

RString storedComponentDirectory(const RString& directory, bool nls) {
    if (!nls) return directory;
    unsigned cut = directory.lastIndexOf("\\");
    return cut ? directory.substring(1, cut - 1) : directory;
}

UnitStep InstallUnit::registerIndexes() {
    if (failed) return kStepFailed;
    RString firstIndexPrefix;
    for (auto& record : components) {
        if (record->indexName.length()) {
            firstIndexPrefix = record->indexName.substring(1, kIndexPrefixLength, ' ');
            break;
        }
    }
    if (firstIndexPrefix.length() == 0) return kStepDone;
    // The engine reads the index files while the run goes on: each is put
    // in place as soon as it is written (and taken back by a back-out).
    Publication::AtOnce atOnce(tool->publication);
    SearchEngineContext engine = initSearchEngine(tool->fromDirectory, readOnlyDir, writableDir, firstIndexPrefix,
                                                  tool->searchPrefix, productName, isDbcs(), *tool);
    unregisterOldIndexes(engine);
    stopSearchServer(engine);
    RString indexOwners = " ";
    for (auto& record : components) {
        if (record->indexName.length() == 0) continue;
        IndexEntry entry{record.get(), record->indexName, record->name};
        if (!registerIndex(engine, entry, indexOwners)) record->indexName = "";
    }
    const RString& failedIndexes = tool->failedIndexes;
    for (int i = 1; i <= failedIndexes.wordCount(); ++i) {
        RString name = failedIndexes.wordAt(i);
        for (auto& record : components) {
            if (record->indexName == name) {
                record->indexName = "";
                break;
            }
        }
    }
    startSearchServer(engine);
    return kStepDone;
}

namespace {

// The parent of the unit's component entries: its language entry (held by
// holder; made and appended when missing) or the product entry, which takes
// the unit's generated files. NULL when a new language entry could not be
// appended (a damaged chain, reported).
Node* parentEntry(InstallUnit& unit, ProductNode& product, std::unique_ptr<Node>& holder) {
    NodeDatabase* db = product.getDatabase()->writable();
    if (!unit.nls || unit.language.length() == 0) {
        product.setExtraString(0, orNull(unit.generatedFiles));
        product.ownChanged = true;
        db->writeNode(&product);
        return &product;
    }
    holder = findChildNamed(product, unit.language);
    if (!holder) {
        holder = std::make_unique<LanguageNode>(db, unit.language.text(), unit.title.text(), nullptr, nullptr);
        holder->setExtraString(0, orNull(unit.generatedFiles));
        if (!product.appendChild(holder.get())) return nullptr;
    } else if (storeUpdateFiles(*db, *holder, unit.generatedFiles)) {
        product.load(true);  // its first child may have moved with the record
    }
    return holder.get();
}

// The parent's children as they were, matched one by one to the unit's
// records, and the parent's children in their new order.
struct EntryMerge {
    explicit EntryMerge(Node& parent) : existing(childrenOf(parent)), matched(existing.size(), false) {}
    std::vector<std::unique_ptr<Node>> existing;
    std::vector<bool> matched;
    std::vector<std::unique_ptr<Node>> added;
    std::vector<Node*> list;
};

// The first unmatched component entry whose lower-cased file is name, now
// matched; NULL for none.
Node* matchEntry(EntryMerge& merge, const RString& name) {
    for (size_t k = 0; k < merge.existing.size(); ++k) {
        if (merge.matched[k] || isSamplesEntry(*merge.existing[k])) continue;
        if (lowerCopy(merge.existing[k]->getFile()) == name) {
            merge.matched[k] = true;
            return merge.existing[k].get();
        }
    }
    return nullptr;
}

// An entry read again before it is written: a record written since it was
// loaded may have moved, and so changed this one's links in the file. false
// (the database marked damaged) when it cannot be read any more.
bool reread(NodeDatabase* db, Node& entry) {
    if (entry.load(true)) return true;
    db->markDamaged();
    return false;
}

// An existing entry takes the record's title and index name; written when
// either changed.
void updateEntry(NodeDatabase* db, Node& entry, const ComponentInfo& record) {
    if (!reread(db, entry)) return;
    bool change = false;
    if (RString(entry.getTitle()) != record.title) {
        entry.setTitle(record.title.text());
        change = true;
    }
    if (RString(entry.getExtraString(0)) != record.indexName) {
        entry.setExtraString(0, orNull(record.indexName));
        change = true;
    }
    if (change) {
        entry.changed = true;
        db->writeNode(&entry);  // may move the record; the relinking follows it
    }
}

// A new entry for the record at position i, appended below the parent.
void appendEntry(const InstallUnit& unit, NodeDatabase* db, Node& parent, const ComponentInfo& record, int i,
                 EntryMerge& merge) {
    merge.added.push_back(std::make_unique<ComponentNode>(db, record.name.text(), record.title.text(),
                                                          storedDirectory(unit, record).text(), unit.nls));
    Node* entry = merge.added.back().get();
    entry->componentNumber = static_cast<uint32_t>(i + 1);
    entry->setExtraString(0, orNull(record.indexName));
    parent.load(true);  // a record written above may have moved the first child
    if (parent.appendChild(entry)) merge.list.push_back(entry);
}

// The entries no record matched: a samples entry stays, after the
// components; a component's entry goes with its navigation database.
void dropUnmatched(ToolRun& run, NodeDatabase* db, const RString& writableDir, EntryMerge& merge) {
    for (size_t k = 0; k < merge.existing.size(); ++k) {
        if (merge.matched[k]) continue;
        if (isSamplesEntry(*merge.existing[k])) {
            merge.list.push_back(merge.existing[k].get());
            continue;
        }
        removeTocFile(run, writableDir, merge.existing[k]->getFile());
        if (reread(db, *merge.existing[k])) merge.existing[k]->remove(0, true);
    }
}

// The parent's children linked in the list's order; the hash chains are
// rebuilt when the database closes.
void relink(NodeDatabase* db, Node& parent, const std::vector<Node*>& list) {
    parent.load(true);
    parent.setFirstChild(list.empty() ? 0 : list.front()->recordId);
    db->writeLinks(&parent);
    for (size_t i = 0; i < list.size(); ++i) {
        if (!reread(db, *list[i])) continue;
        list[i]->previousId = i ? list[i - 1]->recordId : 0;
        list[i]->nextId = i + 1 < list.size() ? list[i + 1]->recordId : 0;
        db->writeLinks(list[i]);
    }
    db->indexState = RootNode::kRebuildChains;
}

}  // namespace

void InstallUnit::storeInConfig(ProductNode& product) {
    if (failed || components.empty()) return;
    NodeDatabase* db = product.getDatabase()->writable();
    std::unique_ptr<Node> languageEntry;
    Node* parent = parentEntry(*this, product, languageEntry);
    if (!parent) return;

    EntryMerge merge(*parent);
    for (int i = 0; i < componentCount(); ++i) {
        // A damaged database (reported) is written no further: the run fails.
        if (db->isDamaged()) return;
        ComponentInfo& record = component(i);
        if (Node* found = matchEntry(merge, record.name)) {
            updateEntry(db, *found, record);
            merge.list.push_back(found);
        } else {
            appendEntry(*this, db, *parent, record, i, merge);
        }
    }
    if (db->isDamaged()) return;
    dropUnmatched(*tool, db, writableDir, merge);
    relink(db, *parent, merge.list);
}

void pruneConfigTree(ProductNode& product, InstallUnit* units[], int unitCount) {
    if (unitCount <= 0) return;
    if (!units[0]->nls) {
        visitChildren(product, [&](Node& child) {
            if (isSamplesEntry(child)) return;
            RString name = lowerCopy(child.getFile());
            for (int u = 0; u < unitCount; ++u)
                if (units[u]->hasComponent(name)) return;
            for (int u = 0; u < unitCount; ++u) removeTocFile(*units[u]->tool, units[u]->writableDir, name);
            child.remove(0, false);
        });
        return;
    }
    // A run restricted to one language leaves the other languages alone.
    ToolRun* tool = units[0]->tool;
    bool oneLanguage = tool != nullptr && tool->language.length() != 0;
    visitChildren(product, [&](Node& child) {
        if (isSamplesEntry(child)) return;
        InstallUnit* unit = nullptr;
        for (int u = 0; u < unitCount && !unit; ++u)
            if (units[u]->language == child.getFile()) unit = units[u];
        if (!unit) {
            if (!oneLanguage) child.remove(0, false);
            return;
        }
        visitChildren(child, [&](Node& entry) {
            RString name = lowerCopy(entry.getFile());
            if (unit->hasComponent(name)) return;
            entry.remove(0, false);
            removeTocFile(*unit->tool, unit->writableDir, name);
        });
    });
}
