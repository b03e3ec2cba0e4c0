// Access to "kohelp.cfg", the configuration database of kohcfg.
#ifndef KOH_CONFIGTOOL_CONFIGDATABASE_H
#define KOH_CONFIGTOOL_CONFIGDATABASE_H

#include "string/RString.h"

class RootNode;

// fromDirectory, a backslash unless it already ends in one, "kohelp.cfg".
RString configPath();

// A new RootNode on configPath() in the configuration layout, opened in
// mode (0 read, 1 update or create, 2 update, 3 create); the caller closes
// and deletes it. A database that cannot be read is returned all the same
// and looks empty. NULL when no memory can be had, and when an update open
// of an existing file, or the creation of a new one, failed.
RootNode* openConfig(int mode);

#endif
