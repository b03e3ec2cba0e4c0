// Back-out: how a kohcfg run ends when it fails. The run's command runs
// under runBackedOut, the one place that publishes what a command changed
// or takes it back. The records the back-out walks are the run's
// publication's (the files and directories it made, Publication.h) and the
// list of search indexes registered during the run, kept in the run's
// settings.
#ifndef KOH_CONFIGTOOL_RUN_BACKOUT_H
#define KOH_CONFIGTOOL_RUN_BACKOUT_H

#include <functional>

#include "configtool/run/ExitStatus.h"

class ToolRun;
class IOException;

// Runs command for the run: first a run that was killed is taken back
// (from the journal beside configPath); what the command changed goes into
// place only when it returns kExitOk, else it goes. A failed write
// (IOException), an interrupt or any other exception backs the run out
// (backOutAfterFailedWrite, backOutAfterInterrupt, backOutAfterUnexpected).
// The run's journal goes in every case.
ExitStatus runBackedOut(ToolRun& run, const char* configPath, const std::function<ExitStatus()>& command);

// Records a registered index under the name it was registered with (an
// empty or NULL name is not recorded).
void recordRegisteredIndex(ToolRun& run, const char* name);

// The walks over the records.
// Files in the order of recording: a file the run created is removed, one it
// replaced or removed gets its earlier contents back (kMsgBackingOutFile for each);
// then every copy and temporary of the run goes.
void backOutFiles(ToolRun& run);
// Directories in the reverse order of their making, removed when empty
// (kMsgBackingOutDirectory for each).
void backOutDirectories(ToolRun& run);
// Starts the search server and deletes each recorded index (kMsgBackingOutIndex
// for each), with the double-byte tools for a Japanese, Chinese or Korean
// language.
void backOutIndexes(ToolRun& run);

// The back-out of a failed write: kMsgWriteFailed (or the one the exception
// names) with the file's name (after the "Insertion Error" page when two
// edits clashed), the three walks, the message again; the run's journal
// goes. Returns kExitFailed.
ExitStatus backOutAfterFailedWrite(const IOException& e, ToolRun& run);
// The same for a run that a signal interrupted: kMsgRunInterrupted with the
// signal's name around the walks.
ExitStatus backOutAfterInterrupt(int signal, ToolRun& run);
// The same for any other exception: "Unidentified exception caught\n" on
// standard output, then kMsgRunFailedUnexpectedly with what happened around
// the walks.
ExitStatus backOutAfterUnexpected(const char* what, ToolRun& run);

#endif
