// The commands that add or remove single entries of "kohelp.cfg": addprod,
// addlang, remprod and remlang (Ostra mode), addsamp and remsamp (the
// samples directory of a product) and remove (a whole product with the files
// generated for it).
#include <memory>
#include <vector>

#include "configtool/commands/Commands.h"
#include "configtool/commands/ConfigTool.h"
#include "configtool/commands/EntryAccess.h"
#include "configtool/install/ConfigDatabase.h"
#include "configtool/install/InstallUnit.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/files/IOException.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "helpdata/nodedb/RecordFormat.h"
#include "helpdata/publish/Publication.h"

namespace {

// The end of remprod and remove: the run's changes in place, then the message
// for the last product gone or for this one.
ExitStatus reportProductRemoved(ConfigTool& tool, bool lastProduct, const RString& product) {
    // The message comes after publish has returned, so a publish that throws is not announced as a
    // removal.
    tool.publish();
    if (lastProduct) {
        tool.messages.info(kMsgOnlyProductRemoved);
    } else {
        tool.messages.info(kMsgProductRemoved, product.text());
    }
    return kExitOk;
}

}  // namespace

ExitStatus cmdAddProd(ConfigTool& tool) {
    if (tool.product.length() == 0) {
        printUsage(tool, true);
        return kExitFailed;
    }
    if (!tool.product.isAlphanumeric()) {
        tool.messages.error(kMsgInvalidProductName, tool.product.text());
        return kExitFailed;
    }
    tool.nls = false;
    OpenConfig db = openConfig(tool, RootNode::kUpdateOrCreate);
    if (!db) {
        tool.messages.error(kMsgComponentDirectoryNotFound);
        return kExitFailed;
    }
    // A product that exists already gets an error message but ends the run with kExitOk; nothing
    // is appended or published.
    if (std::unique_ptr<ProductNode> existing{findProductEntry(db.get(), tool.product)}) {
        tool.messages.error(kMsgProductExists);
        return kExitOk;
    }
    // The title is a placeholder that addcomp recognises by this exact text: for product abc,
    // "Product abc" gives way to the title from the product description when a language gets its
    // first component. A wording changed only here would no longer match there.
    auto entry = std::make_unique<ProductNode>(db.get(), tool.product.text(), ("Product " + tool.product).text(),
                                               nullptr, false);
    bool appended = db->appendChild(entry.get());
    // The entry is released while its database is still open. Closing can raise IOException on a
    // short write, so it comes before reportAppend publishes and prints the success message.
    entry.reset();
    closeConfig(db);
    return reportAppend(tool, appended, kMsgProductAdded, tool.product.text());
}

ExitStatus cmdAddLang(ConfigTool& tool) {
    if (tool.product.length() == 0 || tool.language.length() == 0 || tool.writableDir.length() == 0) {
        printUsage(tool, true);
        return kExitFailed;
    }
    tool.nls = false;
    ProductAccess access(tool, RootNode::kUpdateOrCreate);
    if (!access.ok()) return kExitFailed;
    ProductNode& product = *access.product;
    // The type is written to the product's record because remove reads it later: it makes one unit
    // for each language of an NLS product, but a single unit for any other product.
    if (product.firstChildId == 0) {
        // The first entry below a product makes it NLS-enabled.
        product.type = kNlsProductEntry;
        access.db->writeLinks(&product);
    }
    if (std::unique_ptr<Node> existing{findChildNamed(product, tool.language)}) {
        tool.messages.error(kMsgLanguageExists, tool.product.text(), tool.language.text());
        return kExitOk;
    }
    const char* readOnly = tool.readOnlyDir.length() ? tool.readOnlyDir.text() : nullptr;
    // The directories are handed over without the language. Commands that need the full path add
    // it themselves: in remlang, a stored directory d:\help and the language en give d:\help\en.
    // Storing the joined path here would add the language twice.
    auto entry =
        std::make_unique<LanguageNode>(access.db.get(), tool.language.text(),
                                       (tool.product + " " + tool.language).text(), tool.writableDir.text(), readOnly);
    bool appended = product.appendChild(entry.get());
    entry.reset();
    access.close();
    return reportAppend(tool, appended, kMsgLanguageAdded, tool.product.text(), tool.language.text());
}

// Removes a product only while no entry is left below it; remove does not make this test.
ExitStatus cmdRemProd(ConfigTool& tool) {
    if (tool.product.length() == 0) {
        printUsage(tool, true);
        return kExitOk;
    }
    ProductAccess access(tool, RootNode::kUpdate);
    // The database is tested before ok(), which is false in both cases, because the results
    // differ: a database that cannot be opened ends with kExitFailed, an unknown product with
    // kExitOk.
    if (!access.db) return kExitFailed;
    if (!access.ok()) return kExitOk;
    ProductNode& product = *access.product;
    if (std::unique_ptr<Node> child{product.firstChild()}) {
        tool.messages.error(kMsgProductHasLanguages, tool.product.text(), child->getFile());
        return kExitFailed;
    }
    // Read before the entry is removed, while its links still describe its neighbours. Without a
    // neighbour on either side this is the only product, and the configuration file itself is
    // deleted once the database has been closed.
    bool onlyProduct = product.previousId == 0 && product.nextId == 0;
    product.remove(0, false);
    access.close();
    if (onlyProduct) tool.publication.remove(configPath(tool).text());
    return reportProductRemoved(tool, onlyProduct, tool.product);
}

ExitStatus cmdRemLang(ConfigTool& tool) {
    if (tool.product.length() == 0 || tool.language.length() == 0 || tool.component.length() != 0)
        printUsage(tool, false);
    ProductAccess access(tool, RootNode::kUpdateOrCreate);
    if (!access.ok()) return kExitFailed;
    std::unique_ptr<Node> language(findChildNamed(*access.product, tool.language));
    if (!language) {
        tool.messages.error(kMsgLanguageNotAdded, tool.language.text());
        return kExitFailed;
    }
    // One component is enough to refuse the removal, and the message names the first; remcomp has
    // to take the components out beforehand.
    if (std::unique_ptr<Node> component{language->firstChild()}) {
        tool.messages.error(kMsgLanguageHasComponents, tool.language.text(), component->getFile());
        return kExitFailed;
    }
    // Built now because the entry is gone when the files are removed. It stays empty when the
    // entry has no directory of its own, and then no file is touched.
    RString directory = language->getAux() ? RString(language->getAux()) + "\\" + tool.language : RString();
    language->remove(0, false);
    language.reset();
    access.close();
    // The navigation database and the search forms go only after the database has been closed, so
    // an exception while closing comes before any file removal. remcomp removes the same files
    // when a language loses its last component.
    if (directory.length()) {
        tool.publication.removeIn(directory, tool.product + ".toc");
        tool.publication.removeIn(directory, "hgssrch.htm");
        tool.publication.removeIn(directory, "hgcsrch.htm");
    }
    tool.publish();
    tool.messages.info(kMsgLanguageRemoved, tool.product.text(), tool.language.text());
    return kExitOk;
}

ExitStatus cmdRemove(ConfigTool& tool) {
    // The product may also be given as a positional word. words[0] is the command itself, so
    // "remove abc" has a word count of 2 and takes abc from words[1]; a value given with /prod
    // wins.
    if (tool.product.length() == 0 && tool.wordCount() > 1) tool.product = tool.words[1].c_str();
    if (tool.product.length() == 0) {
        printUsage(tool, true);
        return kExitOk;
    }
    // The units are made from the entries, which go first, and the files go
    // only once kohelp.cfg has been written and read back: a failure before
    // that leaves the product's files in place.
    std::vector<std::unique_ptr<InstallUnit>> units;
    {
        ProductAccess access(tool, RootNode::kUpdate);
        if (!access.db) return kExitFailed;
        if (!access.ok()) return kExitOk;
        ProductNode& product = *access.product;
        if (product.type == kNlsProductEntry) {
            // Children of other types get no unit, so no removeLanguage call is made for them.
            for (auto& child : childrenOf(product))
                if (child->type == kLanguageEntry || child->type == kOldLanguageEntry)
                    units.push_back(std::make_unique<InstallUnit>(*child, &tool));
        } else {
            // A product that is not NLS-enabled is its own unit; a language given on the command
            // line replaces the one the unit was made with.
            units.push_back(std::make_unique<InstallUnit>(product, &tool));
            if (tool.language.length()) units.back()->language = tool.language;
        }
        product.remove(0, false);
        // The database object is itself the root node. Writing it stores the root's link to its
        // first product, which is read back below to see whether products are left.
        access.db->writeNode(access.db.get());
        access.close();
    }
    bool empty;
    {
        // Whether products are left; a database that cannot be read again is
        // a failed run, backed out like a failed write.
        OpenConfig db = openConfig(tool, RootNode::kUpdate);
        if (!db || db->openState() == RootNode::kClosed) throw IOException(configPath(tool).text());
        // The root's children are the products, so a first child of 0 means that the last one has
        // gone.
        empty = db->firstChildId == 0;
        closeConfig(db);
    }
    // removeIndexFiles is true unless the command line held an option word beginning with /i.
    for (auto& unit : units) unit->removeLanguage(tool.removeIndexFiles);
    if (empty) {
        // The run goes back to its from directory before the configuration file is deleted,
        // wherever the work on the units left it.
        changeDirectory(tool.fromDirectory.text());
        tool.publication.remove(configPath(tool).text());
    }
    return reportProductRemoved(tool, empty, tool.product);
}

// Sets the samples directory of a product from the tool's read-only directory. An existing samples
// entry is changed in place, so running the command again replaces the directory and adds no
// second entry. A directory that cannot be entered is reported but still stored.
ExitStatus cmdAddSamp(ConfigTool& tool) {
    if (tool.product.length() == 0) {
        printUsage(tool, false);
        return kExitFailed;
    }
    ProductAccess access(tool, RootNode::kUpdateOrCreate);
    if (!access.ok()) return kExitFailed;
    std::unique_ptr<Node> samples(findChildNamed(*access.product, kSamplesEntryName));
    // Only a test that the directory can be reached; the run goes on where it was.
    if (!canEnterDirectory(tool.readOnlyDir.text()))
        tool.messages.error(kMsgSamplesDirectoryInaccessible, tool.readOnlyDir.text());
    // Only the append below yields a result; a rewritten entry leaves this true, so reportAppend
    // publishes it like a new one.
    bool stored = true;
    if (samples) {
        samples->setAux(tool.readOnlyDir.text());
        samples->changed = true;
        access.db->writeNode(samples.get());
    } else {
        samples = std::make_unique<ComponentNode>(access.db.get(), kSamplesEntryName, kSamplesEntryTitle,
                                                  tool.readOnlyDir.text(), false);
        stored = access.product->appendChild(samples.get());
    }
    samples.reset();
    access.close();
    return reportAppend(tool, stored, kMsgSamplesDirectoryAdded, tool.product.text(), tool.readOnlyDir.text());
}

ExitStatus cmdRemSamp(ConfigTool& tool) {
    if (tool.product.length() == 0) {
        printUsage(tool, false);
        return kExitFailed;
    }
    ProductAccess access(tool, RootNode::kUpdateOrCreate);
    if (!access.ok()) return kExitFailed;
    std::unique_ptr<Node> samples(findChildNamed(*access.product, kSamplesEntryName));
    // Kept in a flag because the entry is released before the database is closed, while the choice
    // of message comes last. A product without a samples entry is no failure: the run still ends
    // with kExitOk.
    bool found = samples != nullptr;
    if (found) samples->remove(0, false);
    samples.reset();
    access.close();
    tool.publish();
    tool.messages.info(found ? kMsgSamplesDirectoryRemoved : kMsgSamplesDirectoryNotFound, tool.product.text());
    return kExitOk;
}
