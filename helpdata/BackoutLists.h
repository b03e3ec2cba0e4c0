// The records of a kohcfg run for back-out after a failed write: every file
// the run creates or rewrites whole, and every directory it makes.
//
// A file that existed before the run and is rewritten whole is first copied
// to a backup beside it (recordWholeFileWrite): a new file of a unique name
// ("<name>.kohbak" and six characters) with the file's mode and owner, so
// the back-out restores it as it was; a run that ends without a failed write
// discards the backups.
#ifndef KOH_HELPDATA_BACKOUTLISTS_H
#define KOH_HELPDATA_BACKOUTLISTS_H

#include "helpdata/StringList.h"

#ifndef KOH_FLAVOUR_CGI
// Constructed on first use with room for 10000 files and 50 directories.
StringList& createdFiles();
StringList& createdDirectories();
// Start-up of the tool: fresh lists with room for 50000 files and 500 directories.
void resetBackoutLists();

// Call before a file is created or rewritten whole: records it in
// createdFiles and, the first time an existing file is named, keeps a copy
// of it. Returns false when the existing file could not be backed up (the
// caller must not overwrite it then).
bool recordWholeFileWrite(const char* path);
// Back-out of one recorded file: puts the backup back when there is one,
// else removes the file. Failures are ignored.
void backOutFile(const char* path);
// The run succeeded: removes every backup.
void discardBackups();
#endif

#endif
