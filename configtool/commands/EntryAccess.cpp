/*
 * Opens the configuration database, then finds the product and, for LanguageAccess, the language
 * below it. Each step runs only when the one before it succeeded, so a failure gives one message
 * and leaves ok() false. A command that appends an entry closes the access first and then ends in
 * reportAppend, which publishes the run's changes.
 */
#include "configtool/commands/EntryAccess.h"

#include "configtool/commands/ConfigTool.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/nodedb/NodeDatabase.h"
#include "helpdata/publish/Publication.h"

ProductAccess::ProductAccess(ConfigTool& tool, int mode) : db(openConfig(tool, mode)) {
    if (!db) {
        tool.messages.error(kMsgComponentDirectoryNotFound);
        return;
    }
    product = findProductEntry(db.get(), tool.product);
    if (!product) tool.messages.error(kMsgProductNotKnown, tool.product.text());
}

void ProductAccess::close() {
    // Entries are released before the database they were found in is closed; LanguageAccess::close
    // keeps this order by dropping the language first.
    product.reset();
    closeConfig(db);
}

LanguageAccess::LanguageAccess(ConfigTool& tool) : ProductAccess(tool, RootNode::kUpdateOrCreate) {
    if (!product) return;
    language = findChildNamed(*product, tool.language);
    if (!language) tool.messages.error(kMsgLanguageNotAdded, tool.language.text());
}

void LanguageAccess::close() {
    language.reset();
    ProductAccess::close();
}

ExitStatus reportAppend(ConfigTool& tool, bool appended, ToolMessage message, const char* a1, const char* a2,
                        const char* a3) {
    if (!appended) {
        tool.messages.error(kMsgConfigAccessFailed);
        return kExitFailed;
    }
    tool.publish();
    tool.messages.info(message, a1, a2, a3);
    return kExitOk;
}
