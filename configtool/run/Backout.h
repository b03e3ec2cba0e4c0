// Back-out after a failed write: what kohcfg does when an IOException
// reaches its entry. The run's records are the back-out lists of
// helpdata/BackoutLists.h (files and directories) and the list of search
// indexes registered during the run, kept in the tool's settings.
#ifndef KOH_CONFIGTOOL_RUN_BACKOUT_H
#define KOH_CONFIGTOOL_RUN_BACKOUT_H

#include "configtool/run/ExitStatus.h"

struct ToolSettings;
class IOException;

// Start-up of the tool: fresh, empty lists of files and directories (room
// for 50000 files and 500 directories; every list grows when full).
void prepareBackout();
// Records a registered index under the name it was registered with (an
// empty or NULL name is not recorded).
void recordRegisteredIndex(ToolSettings& tool, const char* name);

// The walks over the records.
// Files in the order of recording: a file the run created is removed, one it
// replaced or removed gets its earlier contents back (message 81 for each);
// then every copy and temporary of the run goes (rollBackRun).
void backOutFiles();
// Directories in the reverse order of their making, removed when empty
// (message 83 for each).
void backOutDirectories();
// Starts the search server and deletes each recorded index (message 82 for
// each), with the double-byte tools for a Japanese, Chinese or Korean
// language.
void backOutIndexes(const ToolSettings& tool);

// The handler of kohcfg's entry: message 80 (or the one the exception
// names) with the file's name, the three walks, the message again; the
// run's journal goes. Returns kExitFailed.
// tool may be NULL when the failure came before the tool object was made.
ExitStatus backOutAfterFailedWrite(const IOException& e, const ToolSettings* tool);
// The same for a run that a signal interrupted: message 100 with the
// signal's name around the walks.
ExitStatus backOutAfterInterrupt(int signal, const ToolSettings* tool);

#endif
