// Access to "kohelp.cfg", the configuration database of kohcfg.
#ifndef KOH_CONFIGTOOL_INSTALL_CONFIGDATABASE_H
#define KOH_CONFIGTOOL_INSTALL_CONFIGDATABASE_H

#include <functional>
#include <memory>
#include <vector>

#include "string/RString.h"

class Node;
class NodeDatabase;
class ProductNode;
class RootNode;
class ToolRun;

// The tool's fromDirectory, a backslash unless it already ends in one,
// "kohelp.cfg".
RString configPath(const ToolRun& tool);

// Deletes the database without writing anything more to it.
struct ConfigDeleter {
    void operator()(NodeDatabase* db) const;
};
// An open "kohelp.cfg"; deleted when it goes out of scope (also while an
// IOException unwinds), written to only through closeConfig.
using OpenConfig = std::unique_ptr<NodeDatabase, ConfigDeleter>;

// configPath(tool) in the configuration layout, opened through the run's
// publication in mode (0 read, 1 update or create, 2 update, 3 create). A
// database that cannot be read is returned all the same and looks empty. A
// mode that writes begins the run (Publication.h): the journal beside
// "kohelp.cfg" is taken. NULL when no memory can be had, when another kohcfg holds the
// journal or it cannot be made, and when an update open of an existing
// file, or the creation of a new one, failed.
OpenConfig openConfig(ToolRun& tool, int mode);
// Closes the database, writing what its index state asks for (a short write
// raises IOException), and releases it.
void closeConfig(OpenConfig& db);

// Walks over the entries of the open database.
// The product entry named name (without regard to case), newly loaded;
// NULL when there is none.
std::unique_ptr<ProductNode> findProductEntry(RootNode* db, const RString& name);
// The children of parent, each newly loaded, in order (a chain that breaks
// or loops ends the list).
std::vector<std::unique_ptr<Node>> childrenOf(Node& parent);
// Calls visit for each child of parent in order, each loaded from the file
// just before its visit, so the visitor may remove it (parent is reloaded
// first).
void visitChildren(Node& parent, const std::function<void(Node& child)>& visit);
// The first child of parent whose name (file string) equals name exactly,
// newly loaded; NULL when there is none.
std::unique_ptr<Node> findChildNamed(Node& parent, const RString& name);
// A text as an entry's string: NULL (the string absent) when it is empty.
inline const char* orNull(const RString& text) { return text.length() ? text.text() : nullptr; }
// The samples directory entry: a component entry named "sampdir".
bool isSamplesEntry(const Node& entry);

#endif
