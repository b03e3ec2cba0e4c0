// install and regen: one InstallUnit per language of an NLS-enabled product,
// or one for a product without languages; then the product, language and
// component entries of "kohelp.cfg".
#include <ctime>
#include <memory>
#include <vector>

#include "configtool/commands/Commands.h"
#include "configtool/commands/ConfigTool.h"
#include "configtool/install/ConfigDatabase.h"
#include "configtool/install/InstallUnit.h"
#include "configtool/run/Backout.h"
#include "helpdata/files/FileList.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/files/IOException.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "helpdata/nodedb/RecordFormat.h"
#include "helpdata/publish/Interrupt.h"
#include "helpdata/publish/Publication.h"

namespace {

// The subdirectories of directory, lower-cased, in the scan's order.
RString languageDirectories(const RString& directory) {
    RString names;
    if (directory.length() == 0) return names;
    FileList list(directory.text(), "*.", FileList::kDirectories, 0, 0);
    if (list.failed()) throw IOException(directory.text());  // a language would be missed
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

// Regen: the directories and the NLS flag as the product entry holds them,
// where the command line left them open.
void takeEntrySettings(ConfigTool& tool, ProductNode& entry) {
    tool.writableDir = tool.wordCount() > 1 ? RString(tool.words[1].c_str()) : RString(entry.getAux());
    if (tool.readOnlyDir.length() == 0) tool.readOnlyDir = entry.getExtraString(1);
    if (!tool.nls) tool.nls = entry.type == kNlsProductEntry;
}

// The language list of an NLS-enabled run: every language directory of both
// directories once, or the one /lang names. Without any language directory
// the run goes on without languages. false (kMsgNoLocaleDirectories, 15) when /lang names no
// directory.
bool chooseLanguages(ConfigTool& tool, RString& languages) {
    RString writable = languageDirectories(tool.writableDir);
    RString readOnly = languageDirectories(tool.readOnlyDir);
    if (tool.language.length() == 0) {
        if (writable.wordCount() == 0 && readOnly.wordCount() == 0) {
            tool.nls = false;
            return true;
        }
        RString all = " ";
        for (const RString* scan : {&writable, &readOnly})
            for (int i = 1; i <= scan->wordCount(); ++i)
                if (!listed(all, scan->wordAt(i))) all += scan->wordAt(i) + " ";
        languages = all;
        return true;
    }
    tool.language = lowerCopy(tool.language);
    if (!listed(" " + readOnly, tool.language) && !listed(" " + writable, tool.language)) {
        tool.messages.error(kMsgNoLocaleDirectories);
        return false;
    }
    languages = tool.language;
    return true;
}

// One unit for a product without languages, else one per listed language.
void makeUnits(ConfigTool& tool, const RString& languages, InstallRun& run) {
    if (!tool.nls) {
        run.units.push_back(std::make_unique<InstallUnit>(tool.product, tool.writableDir, tool.readOnlyDir, tool.nls,
                                                          &tool, tool.language));
        return;
    }
    for (int i = 1; i <= languages.wordCount(); ++i) {
        RString code = languages.wordAt(i);
        RString readOnly = tool.readOnlyDir.length() ? tool.readOnlyDir + "\\" + code : RString();
        run.units.push_back(std::make_unique<InstallUnit>(tool.product, tool.writableDir + "\\" + code, readOnly,
                                                          tool.nls, &tool, code));
    }
}

// Regen: the update files the unit's entry lists, which earlier runs
// installed (and which its update files may replace).
RString earlierUpdateFiles(ProductNode& product, const InstallUnit& unit) {
    if (!unit.nls || unit.language.length() == 0) return RString(product.getExtraString(0));
    std::unique_ptr<Node> language = findChildNamed(product, unit.language);
    return language ? RString(language->getExtraString(0)) : RString();
}

// What the units' steps came to.
struct UnitsOutcome {
    int succeeded = 0;           // units through navigation, indexes and search forms
    bool productExists = false;  // install: the product a description named is there already
    RString title;               // the first title a unit read
};

// One unit's steps, from its components to its search forms; a failed step
// skips the rest. false when install finds the product its description names.
bool runUnit(ConfigTool& tool, InstallRun& run, InstallUnit& unit, bool regen, bool& productLookedUp,
             UnitsOutcome& outcome) {
    if (unit.loadComponents() == kStepFailed) return true;
    // A language whose archives are all read-only still needs its
    // writable directory for what the run generates.
    if (!tool.publication.makeNeededDirectory(unit.writableDir.text())) throw IOException(unit.writableDir.text());
    if (regen && run.product) unit.generatedFiles = earlierUpdateFiles(*run.product, unit);
    // An install that learns its product from the description: refused
    // update files are reported once it is known not to be there already.
    unit.refusalsHeld = !regen && !productLookedUp;
    if (unit.installUpdates() == kStepFailed) return true;
    bool described = unit.readProductConfig() == kStepDone;
    if (described && !productLookedUp && unit.productName.length()) {
        tool.product = unit.productName;
        productLookedUp = true;
        run.product = findProductEntry(run.db.get(), tool.product);
        if (!regen && run.product) return false;
    }
    unit.reportHeldRefusals();
    if (!described) return true;
    if (tool.product.length()) {
        if (unit.productName.length() == 0) unit.productName = tool.product;
        tool.interrupts.check();
        if (unit.buildNavigation(false) == kStepDone) {
            unit.navigationBuilt = true;
            if (unit.registerIndexes() == kStepDone && unit.updateSearchForms() == kStepDone) ++outcome.succeeded;
        }
    }
    if (outcome.title.length() == 0) outcome.title = unit.title;
    return true;
}

UnitsOutcome runUnits(ConfigTool& tool, InstallRun& run, bool regen) {
    UnitsOutcome outcome;
    bool productLookedUp = tool.product.length() != 0;
    for (auto& unit : run.units) {
        tool.interrupts.check();  // between the units' steps
        if (!runUnit(tool, run, *unit, regen, productLookedUp, outcome)) {
            outcome.productExists = true;
            break;
        }
    }
    return outcome;
}

// Install: the new product entry, appended to the database's top level.
// false when the append failed (a damaged database).
bool addProductEntry(ConfigTool& tool, InstallRun& run, const RString& title) {
    run.product = std::make_unique<ProductNode>(run.db.get(), tool.product.text(), title.text(),
                                                tool.writableDir.text(), tool.nls);
    if (tool.readOnlyDir.length()) run.product->setExtraString(1, tool.readOnlyDir.text());
    return run.db->appendChild(run.product.get());
}

// Every unit's entries under the product entry, then the entries no unit
// claims pruned.
void storeUnits(InstallRun& run) {
    std::vector<InstallUnit*> stored;
    for (auto& unit : run.units) {
        // A unit skipped before its navigation was built has no titles or
        // index names to store; its entries stay as they were.
        if (unit->navigationBuilt) unit->storeInConfig(*run.product);
        stored.push_back(unit.get());
    }
    pruneConfigTree(*run.product, stored.data(), static_cast<int>(stored.size()));
}

// The checks before the database is opened: the usage and the search prefix.
// kExitOk with a usage printed, kExitFailed for a bad prefix.
bool commandLineUsable(ConfigTool& tool, bool regen, ExitStatus& status) {
    if ((!regen && tool.writableDir.length() == 0) ||
        (regen && tool.writableDir.length() == 0 && tool.product.length() == 0)) {
        printUsage(tool, true);
        status = kExitOk;
        return false;
    }
    if (tool.searchPrefix.length() && !isSearchPrefix(tool.searchPrefix)) {
        tool.messages.error(kMsgInvalidIndexPrefix, tool.searchPrefix.text());
        status = kExitFailed;
        return false;
    }
    return true;
}

// The product entry the command line names: regen needs it, install must not
// find it. Regen takes its settings from it.
bool checkProductEntry(ConfigTool& tool, InstallRun& run, bool regen, ExitStatus& status) {
    if (tool.product.length()) run.product = findProductEntry(run.db.get(), tool.product);
    if (regen) {
        if (!run.product) {
            tool.messages.error(kMsgNoProductToRegenerate);
            status = kExitNoProductToRegenerate;
            return false;
        }
        takeEntrySettings(tool, *run.product);
    } else if (run.product) {
        tool.messages.error(kMsgProductExists);
        status = kExitProductExists;
        return false;
    }
    return true;
}

// A failed install leaves nothing it extracted: the index files, which went
// into place as they were written, go with everything else the run made,
// and the indexes it registered are deleted again.
void takeBackInstall(ConfigTool& tool, InstallRun& run) {
    run.release();
    tool.publication.rollBack();
    if (!tool.registeredIndexes.empty()) backOutIndexes(tool);
}

}  // namespace

ExitStatus cmdInstall(ConfigTool& tool) {
    std::time_t start = std::time(nullptr);
    bool regen = tool.command == kCmdRegen;
    ExitStatus status = kExitOk;
    if (!commandLineUsable(tool, regen, status)) return status;
    InstallRun run;
    run.db = openConfig(tool, RootNode::kUpdateOrCreate);
    if (!run.db) {
        tool.messages.error(kMsgComponentDirectoryNotFound);
        return kExitConfigUnavailable;
    }
    if (!checkProductEntry(tool, run, regen, status)) return status;
    if (tool.writableDir == tool.readOnlyDir) tool.readOnlyDir = "";

    RString languages;
    if (tool.nls && !chooseLanguages(tool, languages)) return kExitNoLocaleDirectories;
    makeUnits(tool, languages, run);

    UnitsOutcome outcome = runUnits(tool, run, regen);
    if (outcome.productExists || outcome.succeeded == 0) {
        tool.messages.error(outcome.productExists ? kMsgProductExists : kMsgNoValidHelpFiles);
        if (!regen) takeBackInstall(tool, run);
        return outcome.productExists ? kExitDescribedProductExists : kExitNoValidHelpFiles;
    }
    if (!regen && !addProductEntry(tool, run, outcome.title)) {
        // A damaged database (reported): nothing more is written to it.
        tool.messages.error(kMsgConfigAccessFailed);
        return kExitFailed;
    }
    tool.interrupts.check();
    storeUnits(run);

    run.release();
    // Everything the run wrote goes into place now, before it says it is done.
    tool.publish();
    long seconds = static_cast<long>(std::difftime(std::time(nullptr), start));
    tool.messages.info(regen ? kMsgRegenerationCompleted : kMsgInstallationCompleted, RString(seconds).text());
    return kExitOk;
}
