// What the per-entry commands (addprod to remcomp) share: "kohelp.cfg" with
// the tool's product entry, or its product and language entries, and the end
// of a command that appended an entry.
#ifndef KOH_CONFIGTOOL_COMMANDS_ENTRYACCESS_H
#define KOH_CONFIGTOOL_COMMANDS_ENTRYACCESS_H

#include <memory>

#include "configtool/install/ConfigDatabase.h"
#include "configtool/run/ExitStatus.h"
#include "helpdata/messages/MessageTable.h"
#include "helpdata/nodedb/ConfigNodes.h"

class ConfigTool;

// Opens the database in mode and finds the tool's product; kMsgComponentDirectoryNotFound (47) when
// it cannot be opened, 61 when the product is missing.
struct ProductAccess {
    ProductAccess(ConfigTool& tool, int mode);
    bool ok() const { return product != nullptr; }
    // Releases the entries and closes the database (a short write raises
    // IOException).
    void close();
    OpenConfig db;
    std::unique_ptr<ProductNode> product;
};

// The same (update or create) and the product's child named like the tool's
// language; kMsgLanguageNotAdded (62) when it is missing.
struct LanguageAccess : ProductAccess {
    explicit LanguageAccess(ConfigTool& tool);
    bool ok() const { return language != nullptr; }
    void close();
    std::unique_ptr<Node> language;
};

// The end of a command that appended an entry: kMsgConfigAccessFailed (73) and kExitFailed when
// the append failed; else the run's changes go into place (ToolRun::publish)
// and info message `message` with the arguments and 0.
ExitStatus reportAppend(ConfigTool& tool, bool appended, ToolMessage message, const char* a1, const char* a2 = nullptr,
                        const char* a3 = nullptr);

#endif
