// install and regen: one InstallUnit per language of an NLS-enabled product,
// or one for a product without languages; then the product, language and
// component entries of "kohelp.cfg".
#include <ctime>
#include <memory>
#include <vector>

#include "configtool/commands/Commands.h"
#include "configtool/commands/ConfigTool.h"
#include "configtool/commands/Usage.h"
#include "configtool/install/ConfigDatabase.h"
#include "configtool/install/InstallUnit.h"
#include "helpdata/ConfigNodes.h"
#include "helpdata/FileList.h"
#include "helpdata/FileUtil.h"
#include "helpdata/Interrupt.h"
#include "helpdata/Messages.h"
#include "helpdata/Publication.h"
#include "helpdata/RecordFormat.h"
#include "helpdata/RootNode.h"

namespace {

// The subdirectories of directory, lower-cased, in the scan's order.
RString languageDirectories(const RString& directory) {
    RString names;
    if (directory.length() == 0) return names;
    FileList list(directory.text(), "*.", FileList::kDirectories, 0, 0);
    list.eachDirectory([&](const char* name) { names += lowerCopy(RString(name)) + " "; });
    return names;
}

bool listed(const RString& list, const RString& name) { return list.contains((" " + name + " ").text()); }

bool isSearchPrefix(const RString& prefix) { return prefix.length() == 4 && prefix.isAlphanumeric(); }

// The run's database, units and product entry, released together.
struct InstallRun {
    // The configuration database is closed last: its close rebuilds the
    // hash chains and writes the bucket heads.
    void release() {
        product.reset();
        units.clear();
        closeConfig(db);
    }
    OpenConfig db;
    std::unique_ptr<ProductNode> product;
    std::vector<std::unique_ptr<InstallUnit>> units;
};

}  // namespace

int cmdInstall(ConfigTool& tool) {
    std::time_t start = std::time(nullptr);
    bool regen = tool.command == kCmdRegen;
    if ((!regen && tool.writableDir.length() == 0) ||
        (regen && tool.writableDir.length() == 0 && tool.product.length() == 0)) {
        printUsage(tool, 1);
        return kExitOk;
    }
    if (tool.searchPrefix.length() && !isSearchPrefix(tool.searchPrefix)) {
        errorMessage(kMsgInvalidIndexPrefix, tool.searchPrefix.text());
        return kExitFailed;
    }
    InstallRun run;
    run.db.reset(openConfig(RootNode::kUpdateOrCreate));
    if (!run.db) {
        errorMessage(kMsgComponentDirectoryNotFound);
        return kExitConfigUnavailable;
    }
    if (tool.product.length()) run.product.reset(findProductEntry(run.db.get(), tool.product));
    if (regen) {
        if (!run.product) {
            errorMessage(kMsgNoProductToRegenerate);
            return kExitNoProductToRegenerate;
        }
        tool.writableDir = tool.wordCount > 1 ? RString(tool.words[1]) : RString(run.product->getAux());
        if (tool.readOnlyDir.length() == 0) tool.readOnlyDir = run.product->getExtraString(1);
        if (tool.nls == 0) tool.nls = run.product->type == kNlsProductEntry ? 1 : 0;
    } else if (run.product) {
        errorMessage(kMsgProductExists);
        return kExitProductExists;
    }
    if (tool.writableDir == tool.readOnlyDir) tool.readOnlyDir = "";

    RString languages;
    if (tool.nls) {
        RString writable = languageDirectories(tool.writableDir);
        RString readOnly = languageDirectories(tool.readOnlyDir);
        if (tool.language.length() == 0) {
            if (writable.wordCount() == 0 && readOnly.wordCount() == 0) {
                tool.nls = 0;
            } else {
                RString all = " ";
                for (const RString* scan : {&writable, &readOnly})
                    for (int i = 1; i <= scan->wordCount(); ++i)
                        if (!listed(all, scan->wordAt(i))) all += scan->wordAt(i) + " ";
                languages = all;
            }
        } else {
            tool.language = lowerCopy(tool.language);
            if (!listed(" " + readOnly, tool.language) && !listed(" " + writable, tool.language)) {
                errorMessage(kMsgNoLocaleDirectories);
                return kExitNoLocaleDirectories;
            }
            languages = tool.language;
        }
    }

    if (tool.nls == 0) {
        run.units.emplace_back(
            new InstallUnit(tool.product, tool.writableDir, tool.readOnlyDir, tool.nls, &tool, tool.language));
    } else {
        for (int i = 1; i <= languages.wordCount(); ++i) {
            RString code = languages.wordAt(i);
            RString readOnly = tool.readOnlyDir.length() ? tool.readOnlyDir + "\\" + code : RString();
            run.units.emplace_back(
                new InstallUnit(tool.product, tool.writableDir + "\\" + code, readOnly, tool.nls, &tool, code));
        }
    }

    RString title;
    int succeeded = 0;
    bool productLookedUp = tool.product.length() != 0;
    for (auto& unit : run.units) {
        checkInterrupt();  // between the units' steps
        if (unit->loadComponents()) continue;
        // A language whose archives are all read-only still needs its
        // writable directory for what the run generates.
        makeDirectory(unit->writableDir.text());
        if (unit->installUpdates() || unit->readProductConfig()) continue;
        if (!productLookedUp && unit->productName.length()) {
            tool.product = unit->productName;
            productLookedUp = true;
            run.product.reset(findProductEntry(run.db.get(), tool.product));
            if (!regen && run.product) {
                errorMessage(kMsgProductExists);
                return kExitDescribedProductExists;
            }
        }
        if (tool.product.length()) {
            if (unit->productName.length() == 0) unit->productName = tool.product;
            checkInterrupt();
            if (unit->buildNavigation(0) == 0) {
                unit->navigationBuilt = 1;
                if (unit->registerIndexes() == 0 && unit->updateSearchForms() == 0) ++succeeded;
            }
        }
        if (title.length() == 0) title = unit->title;
    }
    if (succeeded == 0) {
        errorMessage(kMsgNoValidHelpFiles);
        return kExitNoValidHelpFiles;
    }

    if (!regen) {
        auto* entry = new ProductNode(run.db.get(), tool.product.text(), title.text(), tool.writableDir.text(), tool.nls != 0);
        if (tool.readOnlyDir.length()) entry->setExtraString(1, tool.readOnlyDir.text());
        run.product.reset(entry);
        if (!run.db->appendChild(entry)) {
            // A damaged database (reported): nothing more is written to it.
            errorMessage(kMsgConfigAccessFailed);
            return kExitFailed;
        }
    }
    checkInterrupt();
    std::vector<InstallUnit*> stored;
    for (auto& unit : run.units) {
        // A unit skipped before its navigation was built has no titles or
        // index names to store; its entries stay as they were.
        if (unit->navigationBuilt) unit->storeInConfig(*run.product);
        stored.push_back(unit.get());
    }
    pruneConfigTree(*run.product, stored.data(), static_cast<int>(stored.size()));

    run.release();
    // Everything the run wrote goes into place now, before it says it is done.
    publishRun();
    long seconds = static_cast<long>(std::difftime(std::time(nullptr), start));
    infoMessage(regen ? kMsgRegenerationCompleted : kMsgInstallationCompleted, RString(seconds).text());
    return kExitOk;
}
