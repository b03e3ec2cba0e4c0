// addcomp and remcomp: one component added to, or removed from, one
// language of a product, and the language's update files, navigation
// database and search forms brought up to date (Ostra mode).
#include <memory>

#include "configtool/commands/Commands.h"
#include "configtool/commands/ConfigTool.h"
#include "configtool/commands/EntryAccess.h"
#include "configtool/component/ComponentInfo.h"
#include "configtool/install/ConfigDatabase.h"
#include "configtool/install/InstallUnit.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/files/IOException.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "helpdata/publish/Publication.h"

ExitStatus cmdRemComp(ConfigTool& tool) {
    if (tool.product.length() == 0 || tool.language.length() == 0 || tool.component.length() == 0)
        printUsage(tool, false);
    LanguageAccess access(tool);
    if (!access.ok()) return kExitFailed;
    Node& language = *access.language;

    std::unique_ptr<Node> removed;
    RString remaining;
    for (auto& child : childrenOf(language)) {
        if (!removed && child->getFile() && tool.component == child->getFile()) removed = std::move(child);
        else remaining += RString(child->getFile()) + ".zip ";
    }
    if (!removed) {
        access.close();
        tool.messages.error(kMsgComponentNotFound, tool.component.text(), tool.language.text(), tool.product.text());
        return kExitOk;
    }

    // The language's directories; an entry without its own writable
    // directory lives in the product's.
    RString base = language.getAux() ? language.getAux() : access.product->getAux();
    RString directory = base + "\\" + tool.language;
    tool.writableDir = directory;
    tool.readOnlyDir = language.getExtraString(1) ? RString(language.getExtraString(1)) + "\\" + tool.language : "";

    // The component's name is the one stored in kohelp.cfg.
    if (usableStoredName(tool.messages, tool.component, "component"))
        tool.publication.removeIn(directory, tool.component + ".toc");
    tool.publication.removeIn(directory, tool.product + ".toc");
    RString updates = language.getExtraString(0);
    for (int i = 1; i <= updates.wordCount(); ++i)
        removeInstalledUpdate(tool.publication, tool.messages, directory, updates.wordAt(i));

    removed->remove(0, false);
    removed.reset();
    language.load(true);
    if (language.firstChildId == 0) {
        tool.publication.removeIn(directory, "hgssrch.htm");
        tool.publication.removeIn(directory, "hgcsrch.htm");
        tool.publication.removeIn(directory, tool.product + ".toc");
    } else {
        InstallUnit unit(language, &tool, tool.writableDir, tool.readOnlyDir);
        unit.componentList = remaining;
        bool ok = unit.loadComponents() == kStepDone;
        if (ok) {
            unit.loadIndexNames(&language);
            ok = unit.installUpdates() == kStepDone;
        }
        if (ok) storeUpdateFiles(*access.db, language, unit.generatedFiles);
        if (ok) ok = unit.buildNavigation(true) == kStepDone;
        if (ok) ok = unit.updateSearchForms() == kStepDone;
        if (!ok) {
            access.close();  // the entry is gone: its hash chains are rebuilt
            tool.messages.error(kMsgComponentRemovalFailed, tool.component.text());
            return kExitFailed;
        }
    }
    access.close();
    tool.publish();
    tool.messages.error(kMsgComponentRemoved, tool.product.text(), tool.language.text(), tool.component.text());
    return kExitOk;
}

namespace {

// The language's components as an archive list ("name.zip " each) and their
// count. false when one of them is the component already.
bool listComponents(Node& language, const RString& component, RString& list, int& count) {
    for (auto& child : childrenOf(language)) {
        if (component == child->getFile()) return false;
        list += RString(child->getFile()) + ".zip ";
        ++count;
    }
    return true;
}

// The language directories: the tool's directories, else the language
// entry's, each with the language below it; the writable one made.
void useLanguageDirectories(ConfigTool& tool, Node& language) {
    if (tool.writableDir.length() == 0) tool.writableDir = language.getAux();
    if (tool.readOnlyDir.length() == 0) tool.readOnlyDir = language.getExtraString(1);
    if (tool.writableDir.length()) tool.writableDir += "\\" + tool.language;
    if (tool.readOnlyDir.length()) tool.readOnlyDir += "\\" + tool.language;
    if (tool.writableDir.length() && !tool.publication.makeNeededDirectory(tool.writableDir.text()))
        throw IOException(tool.writableDir.text());
}

// Opens the component's archive and imports its navigation into the
// language's navigation database at position count. false (reported) when
// either fails.
bool importComponent(ConfigTool& tool, ComponentInfo& record, int count) {
    if (!record.openZip(tool.publication, tool.component + ".zip", tool.writableDir, tool.readOnlyDir)) {
        tool.messages.error(kMsgComponentArchiveMissing, (tool.component + ".zip").text());
        return false;
    }
    if (!record.importNavigation(tool.publication, count, tool.writableDir + "\\" + tool.product + ".toc", false)) {
        tool.publication.removeIn(tool.writableDir, tool.component + ".toc");
        tool.messages.error(kMsgNoValidHelpFiles);
        return false;
    }
    return true;
}

// The first component's product description, extracted and read. false
// (reported, but for a read's other failures) when it is missing or unusable.
bool readFirstDescription(ConfigTool& tool, ComponentInfo& record, InstallUnit& unit) {
    if (!record.extractControlMember(tool.publication, "helpcfg.htm")) {
        tool.messages.error(kMsgFirstComponentWithoutHelpCfg, tool.component.text());
        return false;
    }
    HelpConfigRead read = unit.readHelpConfig();
    if (read == kHelpConfigUnreadable) tool.messages.error(kMsgCannotReadMarkup, "helpcfg.htm");
    if (read == kProductNameNotAlphanumeric) tool.messages.error(kMsgInvalidProductName, tool.product.text());
    return read == kHelpConfigRead;
}

// The description's title for the language entry, and for the product entry
// while it has addprod's title. A written record may move: the links to it
// follow.
void retitleEntries(NodeDatabase& db, ProductNode& product, Node& language, const RString& productName,
                    const RString& title) {
    language.setTitle(title.text());
    language.changed = true;
    bool firstChild = product.firstChildId == language.recordId;
    db.writeNode(&language);  // may move the record
    if (firstChild) product.setFirstChild(language.recordId);
    bool retitled = false;
    if (RString(product.getTitle()) == "Product " + productName) {
        product.setTitle(title.text());
        product.ownChanged = true;
        retitled = true;
    }
    if (!firstChild && !retitled) return;
    bool firstProduct = db.firstChildId == product.recordId && product.recordId == 1;
    db.writeNode(&product);
    language.parentId = product.recordId;
    db.writeNode(&language);
    if (firstProduct && product.recordId != 1) {
        db.setFirstChild(product.recordId);
        db.writeNode(&db);
    }
}

// The language's components, the new one last, opened again; its update
// files (listed in the language entry) and search forms brought up to date.
// false when a step failed.
bool refreshLanguage(NodeDatabase& db, InstallUnit& unit, ComponentInfo& record, Node& language, const RString& list,
                     const RString& component) {
    unit.componentList = list + " " + component + ".zip";
    bool loaded = unit.loadComponents() == kStepDone;
    bool updated = loaded && unit.installUpdates() == kStepDone;
    if (updated) storeUpdateFiles(db, language, unit.generatedFiles);
    unit.loadIndexNames(&language);
    unit.takeIndexName(record);
    return updated && unit.updateSearchForms() == kStepDone;
}

// The new component's entry appended below the language entry; its
// position is count. true when the append succeeded.
bool appendComponentEntry(ConfigTool& tool, NodeDatabase& db, Node& language, const ComponentInfo& record, int count) {
    // An entry under a language says so by its type; kohwebx then adds the
    // language to the stored directory itself.
    RString directory = storedComponentDirectory(record.directory, tool.nls);
    auto entry =
        std::make_unique<ComponentNode>(&db, record.name.text(), record.title.text(), directory.text(), tool.nls);
    entry->componentNumber = static_cast<uint32_t>(count + 1);
    entry->setExtraString(0, orNull(record.indexName));
    language.load(true);
    return language.appendChild(entry.get());
}

}  // namespace

ExitStatus cmdAddComp(ConfigTool& tool) {
    if (tool.product.length() == 0 || tool.language.length() == 0 || tool.component.length() == 0) {
        printUsage(tool, false);
        return kExitFailed;
    }
    if (!tool.component.isAlphanumeric()) {
        tool.messages.error(kMsgInvalidComponentName, tool.component.text());
        return kExitFailed;
    }
    LanguageAccess access(tool);
    if (!access.ok()) return kExitFailed;
    NodeDatabase& db = *access.db;
    ProductNode& product = *access.product;
    Node& language = *access.language;

    RString list;
    int count = 0;
    if (!listComponents(language, tool.component, list, count)) {
        access.close();
        tool.messages.error(kMsgComponentExists, tool.product.text(), tool.language.text(), tool.component.text());
        return kExitOk;
    }
    useLanguageDirectories(tool, language);
    ComponentInfo record;
    if (!importComponent(tool, record, count)) return kExitFailed;
    InstallUnit unit(language, &tool, tool.writableDir, tool.readOnlyDir);

    if (count == 0) {
        // The language's first component brings the product description.
        if (!readFirstDescription(tool, record, unit)) return kExitFailed;
        retitleEntries(db, product, language, tool.product, unit.title);
    }
    if (!refreshLanguage(db, unit, record, language, list, tool.component)) {
        access.close();  // a record moved above leaves consistent bucket heads
        tool.messages.error(kMsgUpdatesOrSearchFormsFailed, tool.component.text());
        return kExitFailed;
    }
    bool appended = appendComponentEntry(tool, db, language, record, count);
    access.close();
    return reportAppend(tool, appended, kMsgComponentAdded, tool.product.text(), tool.language.text(),
                        tool.component.text());
}
