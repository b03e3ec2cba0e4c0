// The records of a kohcfg run for back-out after a failed write: every file
// the run creates or rewrites whole, and every directory it makes.
#ifndef KOH_HELPDATA_BACKOUTLISTS_H
#define KOH_HELPDATA_BACKOUTLISTS_H

#include "helpdata/StringList.h"

#ifndef KOH_FLAVOUR_CGI
// Constructed on first use with room for 10000 files and 50 directories.
StringList& createdFiles();
StringList& createdDirectories();
// Start-up of the tool: fresh lists with room for 50000 files and 500 directories.
void resetBackoutLists();
#endif

#endif
