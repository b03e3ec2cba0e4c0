// The list command: "kohelp.cfg" as a plain-text report on standard output.
#ifndef KOH_CONFIGTOOL_COMMANDS_LISTCOMMAND_H
#define KOH_CONFIGTOOL_COMMANDS_LISTCOMMAND_H

#include "string/RString.h"

class Messages;
class Node;

// Prints one entry and, recursively, what lies below it; the database root
// lists every top-level entry. A filter that is not empty passes only
// language (or component) entries of exactly its name. Records that cannot
// be read end their list with kMsgDatabaseDamaged (92) (the database is then marked
// damaged); unknown record types print "Unknown node type %d".
void listNode(const Messages& messages, Node* node, const RString& languageFilter, const RString& componentFilter);

#endif
