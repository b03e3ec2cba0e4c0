// The records of a kohcfg run for the back-out's messages: every file the
// run creates, rewrites whole or removes, and every directory it makes, in
// the order of recording. What the back-out does with them is the
// publication's (Publication.h): a file the run changed was built aside and
// goes, one it replaced or removed comes back as it was.
#ifndef KOH_HELPDATA_PUBLISH_BACKOUTLISTS_H
#define KOH_HELPDATA_PUBLISH_BACKOUTLISTS_H

#include "helpdata/files/StringList.h"

#ifndef KOH_FLAVOUR_CGI
// Constructed on first use with room for 10000 files and 50 directories.
StringList& createdFiles();
StringList& createdDirectories();
// Start-up of the tool: fresh lists with room for 50000 files and 500
// directories, and no change of a run recorded.
void resetBackoutLists();

// Back-out of one recorded file: a version built aside goes; a file the
// run put in place goes, or gets back the state it had before the run.
// Failures are ignored.
void backOutFile(const char* path);
// Without a begun run (the library used alone): the changes put in place
// so far stay, and the copies kept of what they replaced go.
void discardBackups();
#endif

#endif
