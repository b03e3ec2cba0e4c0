/*
 * Holds the component records of one unit and carries out loading, navigation and removal on them.
 * The records come either from archives, through loadComponents, or from the children of a
 * configuration entry, through fromConfigNode; both replace the earlier list. Later steps rely on
 * the order of that list, and buildNavigation shortens it when an import fails. File changes go
 * through the run's publication, so tool must be set before these steps are called.
 */
#include "configtool/install/InstallUnit.h"

#include <memory>

#include "configtool/install/ConfigDatabase.h"
#include "configtool/navigation/NavigationMerge.h"
#include "configtool/run/ToolRun.h"
#include "configtool/search/SearchEngine.h"
#include "helpdata/files/FileList.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/files/IOException.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/RecordFormat.h"
#include "helpdata/publish/Publication.h"

namespace {

// The archive names of a directory, in the scan's order.
RString archivesIn(const RString& directory) {
    RString names;
    // A unit may have no read-only directory; it then contributes no names instead of a scan of an
    // empty path.
    if (directory.length() == 0) return names;
    FileList list(directory.text(), "*.zip", FileList::kBoth, 0, 1);
    if (list.failed()) throw IOException(directory.text());  // an archive would be missed
    // Each name is followed by a blank, so further names can be appended directly.
    list.eachFile([&](const char* name) { names += RString(name) + " "; });
    return names;
}

// Compares whole words, so "main.zip" is not found in a list that holds only "domain.zip".
bool listsWithoutCase(const RString& list, const RString& name) {
    RString wanted = lowerCopy(name);
    for (int i = 1; i <= list.wordCount(); ++i)
        if (lowerCopy(list.wordAt(i)) == wanted) return true;
    return false;
}

}  // namespace

InstallUnit::InstallUnit(const RString& product, const RString& writable, const RString& readOnly, bool nlsFlag,
                         ToolRun* owner, const RString& languageCode)
    : language(languageCode), nls(nlsFlag), tool(owner) {
    if (product.length()) productName = product;
    writableDir = writable;
    if (readOnly.length()) readOnlyDir = readOnly;
}

InstallUnit::InstallUnit(Node& configEntry, ToolRun* owner, const RString& writable, const RString& readOnly) {
    // Must run before the assignments below: it fills writableDir from the entry, and the given
    // directory has to replace that value.
    fromConfigNode(configEntry, owner);
    writableDir = writable;
    readOnlyDir = readOnly;
}

InstallUnit::InstallUnit(Node& configEntry, ToolRun* owner) { fromConfigNode(configEntry, owner); }

InstallUnit::~InstallUnit() = default;

void InstallUnit::fromConfigNode(Node& entry, ToolRun* owner) {
    tool = owner;
    dbcsState = DbcsState::kUndecided;
    failed = false;
    nls = (entry.type & kLanguageTypeBit) != 0;
    if (entry.type == kLanguageEntry || entry.type == kOldLanguageEntry) {
        language = entry.getFile();
        generatedFiles = entry.getExtraString(0);
        // The parent entry is owned here and freed at the end of the block, so its strings are
        // copied or used before then.
        std::unique_ptr<Node> product(entry.parent());
        if (product) productName = product->getFile();
        // A language made by addlang keeps its writable directory itself.
        // A language name that is no plain name gives no directory.
        const char* base = product && product->getAux() ? product->getAux() : entry.getAux();
        // The stored directory lacks the language part: a base of "D:\help" and the language
        // "en_us" give "D:\help\en_us". If the name is refused, or no directory is stored, the
        // remove constructor leaves writableDir empty, which removeLanguage takes as having no
        // files to delete.
        if (base && usableStoredName(tool->messages, language, "language"))
            writableDir = RString(base) + "\\" + language;
    } else {
        // A product entry stores its full directory, so nothing is appended to it.
        language = "";
        writableDir = entry.getAux();
        productName = entry.getFile();
        generatedFiles = entry.getExtraString(0);
    }
    components.clear();
    for (auto& child : childrenOf(entry)) {
        if (isSamplesEntry(*child)) continue;  // not a component
        auto record = std::make_unique<ComponentInfo>();
        record->name = child->getFile();
        record->indexName = indexNameOf(child->getExtraString(0));
        record->directory = writableDir;
        components.push_back(std::move(record));
    }
}

UnitStep InstallUnit::loadComponents() {
    // An empty list means a scan of both directories, and the result is kept in componentList.
    if (componentList.length() == 0) {
        RString writable = archivesIn(writableDir);
        RString readOnly = archivesIn(readOnlyDir);
        if (writable.wordCount() == 0 && readOnly.wordCount() == 0) {
            failed = true;
            return kStepFailed;
        }
        componentList = lowerCopy(writable);
        for (int i = 1; i <= readOnly.wordCount(); ++i) {
            RString name = readOnly.wordAt(i);
            // The writable directory comes first and wins over a read-only archive of the same
            // name: "Main.zip" there and "MAIN.zip guide.zip" in the read-only one give "main.zip
            // guide.zip".
            if (!listsWithoutCase(componentList, name)) componentList += name + " ";
        }
    }
    // This returns before the list is cleared, so records the unit already has stay as they are.
    if (componentList == "none") return kStepDone;
    int count = componentList.wordCount();
    // Reached with a list that holds only blanks: it is not empty, so no scan was made, yet it
    // names no archive.
    if (count == 0) {
        failed = true;
        return kStepFailed;
    }
    components.clear();
    for (int i = 1; i <= count; ++i) {
        auto record = std::make_unique<ComponentInfo>();
        // An archive that cannot be opened is left out; the unit fails only when none is left.
        // Positions in components may therefore differ from those in componentList.
        if (record->openZip(tool->publication, componentList.wordAt(i), writableDir, readOnlyDir))
            components.push_back(std::move(record));
    }
    if (components.empty()) failed = true;
    // failed is not cleared in this method, so an earlier failure still gives kStepFailed even
    // when archives were opened.
    return failed ? kStepFailed : kStepDone;
}

bool InstallUnit::fetchControlFile(const RString& name) {
    RString target = writableDir + "\\" + name;
    // A file already in the writable directory wins and is not overwritten by the read-only copy
    // or an archive member.
    if (fileThere(tool->publication, target.text())) return true;
    if (readOnlyDir.length()) {
        RString source = readOnlyDir + "\\" + name;
        if (fileThere(tool->publication, source.text())) {
            tool->publication.copy(source.text(), target.text());
            return true;
        }
    }
    for (auto& record : components)
        if (record->extractControlMember(tool->publication, name)) return true;
    return false;
}

bool InstallUnit::isDbcs() {
    if (dbcsState != DbcsState::kUndecided) return dbcsState == DbcsState::kDoubleByte;
    // The answer without a language is not remembered, so a call made too early does not fix the
    // result. Once decided, it stays even if language is changed afterwards.
    if (language.length() == 0) return false;
    dbcsState = isDoubleByteLanguage(language) ? DbcsState::kDoubleByte : DbcsState::kSingleByte;
    return dbcsState == DbcsState::kDoubleByte;
}

UnitStep InstallUnit::buildNavigation(bool reuseImported) {
    // Every component is merged in memory; the product's database is
    // written once, when all are in.
    ProductNavigation product(tool->publication, writableDir + "\\" + productName + ".toc");
    // The index advances only after a successful import. If record 1 of 0 to 2 fails, the former
    // record 2 moves to position 1 and is imported under that number, which keeps the numbers free
    // of gaps.
    for (size_t i = 0; i < components.size();) {
        // A component that fails leaves the unit; the next takes its place.
        if (!components[i]->importNavigation(tool->publication, static_cast<int>(i), product, reuseImported))
            components.erase(components.begin() + static_cast<long>(i));
        else ++i;
    }
    product.write();
    return components.empty() ? kStepFailed : kStepDone;
}

bool InstallUnit::hasComponent(const RString& name) const {
    for (auto& record : components)
        if (record->name == name) return true;
    return false;
}

void InstallUnit::takeIndexName(ComponentInfo& other) {
    for (auto& record : components) {
        if (record->name == other.name) {
            record->indexName = indexNameOf(other.indexName.text());
            return;
        }
    }
}

void InstallUnit::loadIndexNames(Node* entry) {
    if (!entry) return;
    std::vector<std::unique_ptr<Node>> children = childrenOf(*entry);
    // Stops at the first difference and at the end of the shorter list. With records a, b, c and
    // entries a, c, b only a gets its index name; the others keep what they had. A samples entry,
    // stored after the components, does not disturb the pairs before it.
    for (size_t i = 0; i < children.size() && i < components.size(); ++i) {
        if (!(components[i]->name == children[i]->getFile())) break;
        components[i]->indexName = indexNameOf(children[i]->getExtraString(0));
    }
}

void InstallUnit::removeLanguage(bool removeIndexFiles) {
    if (nls) tool->messages.info(kMsgRemovingLanguage, language.text());
    // Without a writable directory there is no file of the unit to remove
    // (the paths would name the root directory).
    bool files = writableDir.length() != 0;
    for (auto& record : components) {
        tool->messages.info(kMsgRemovingComponent, record->name.text());
        // Runs even without a writable directory, unlike the file removals, since the index also
        // has to be unregistered from the engine.
        record->removeIndex(*tool, removeIndexFiles, isDbcs());
        if (files) record->removeTocFile(tool->publication);
    }
    tool->messages.info(kMsgRemovingGeneratedFiles);
    if (!files) return;
    removeSearchForms();
    removeGeneratedFiles();
    // The product name comes from a stored entry, so it is checked before it becomes part of a
    // file name.
    if (usableStoredName(tool->messages, productName, "product"))
        tool->publication.removeIn(writableDir, productName + ".toc");
    tool->publication.removeEmptyDirectory((writableDir + "\\work").text());  // only when empty
}

void InstallUnit::removeGeneratedFiles() {
    // Goes from the last name to the first and leaves generatedFiles unchanged, so the list still
    // names the files afterwards.
    for (int i = generatedFiles.wordCount(); i >= 1; --i)
        removeInstalledUpdate(tool->publication, tool->messages, writableDir, generatedFiles.wordAt(i));
}

void InstallUnit::removeSearchForms() {
    tool->publication.removeIn(writableDir, "hgssrch.htm");
    tool->publication.removeIn(writableDir, "hgcsrch.htm");
}
