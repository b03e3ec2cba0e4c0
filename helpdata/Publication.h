// Publication: how a kohcfg run changes files. Every file it writes whole
// (a database, a page, a copy) is built aside in a new file beside it,
// created exclusively ("<name>.kohnew" and six characters), and flushed to
// the disk; every file or folder it removes is only marked. Nothing that a
// reader (kohwebx) may open changes before the run has succeeded: then each
// changed file is renamed into place and each marked one removed, one by
// one, so a reader sees each file either as it was before the run or as the
// run left it, and the directories are flushed after the renames.
//
// Meanwhile the run sees its own changes: runView gives the file to read for
// a name (FileStream opens through it), so a database, a page or a form the
// run wrote is read back as written, and one it removed is missing.
//
// A run that is begun (beginRun, from the first open of "kohelp.cfg" for
// writing) holds the lock of the journal beside "kohelp.cfg" (Journal.h)
// and records there, before each step, what it makes, replaces and
// removes, and where the old state is kept ("<name>.kohbak" and six
// characters, a second name of the replaced file), so that the next run
// can take back what a killed run left (recoverInterruptedRun). Without a
// begun run, and inside a PublishAtOnce scope, each file goes into place as
// soon as it is finished, its old state kept until discardBackups or the
// back-out: so the search engine's index files, which the engine reads
// during the run, and the library used alone (by tests and tools).
//
// The back-out of a failed run (rollBackRun) puts every replaced or removed
// file back as it was (same bytes, mode and owner: it is the same file),
// removes what the run put in place anew and every file the run made
// aside, and removes the directories it made when they are empty.
#ifndef KOH_HELPDATA_PUBLICATION_H
#define KOH_HELPDATA_PUBLICATION_H

#ifndef KOH_FLAVOUR_CGI

#include <string>

class FileStream;

// ---- the run ----------------------------------------------------------------

// The command word the journal records for the run.
void nameRun(const char* command);
// Begins the run: takes the journal beside configPath (rolling back the
// journal of a run that was killed first) and records the begin. kBegun
// also when the run was begun before; kLocked when another kohcfg holds the
// journal; kFailed when it cannot be written. Nothing is changed unless kBegun.
enum class RunStart { kBegun, kLocked, kFailed };
RunStart beginRun(const char* configPath);
// The begun run works below directory too (an index folder elsewhere):
// when that lies outside the directory of its journal, what the run changes
// there is recorded in a journal of its own in directory (named like the
// first, held and taken back the same way), which the first one names, so
// that the next command takes the run back there as well. A journal found
// there is taken back first. kBegun also when directory is the journal's
// own or below it; kLocked when another kohcfg holds the journal there;
// kFailed when it cannot be made (or the run works elsewhere already).
RunStart workBelow(const char* directory);
// The run succeeded: every change goes into place (in the order staged;
// "kohelp.cfg" after the other files, removals last), then the journal says
// so and the kept copies go. A failed step raises IOException (with the
// file's name) or Interrupted; the back-out then takes back what went in.
void publishRun();
// The run failed without an exception: what was kept aside goes, what is in
// place already (index files) stays, empty directories it made go.
void discardRun();
// The journal goes and its lock is released; the records are cleared. A
// journal that names copies or temporaries the run could not remove stays
// (unlocked): the next command removes them.
void endRun();
// Rolls back the run that the journal beside configPath records, when no
// run holds it: says so (message 101, or 104 for a run that had finished,
// 102 and 105 for damage, 103 for each name refused), and removes the
// journal. Names are used only when they lie below the directory of
// configPath, each component a plain name, and a made file's or copy's
// name is one that the run makes; nothing is followed through a link.
void recoverInterruptedRun(const char* configPath);

// ---- changes ----------------------------------------------------------------

// A new, empty file for path, built aside; out takes it (open for reading
// and writing, binary; the fault seam names it seamName). An existing file
// at path gives it its mode and owner. A version staged before is
// replaced. false when it cannot be made (nothing staged then).
bool stageNewFile(FileStream& out, const char* path, const char* seamName);
// A copy of the file path as the run sees it, built aside and open in out
// for reading and writing; when the run has a version of its own, out opens
// that one again. The seam names the copying path + ".kohnew" and then the
// file path. false when it cannot be made.
bool stageCopyOf(FileStream& out, const char* path);
// The file staged for path is complete: flushed to the disk and closed (put
// in place at once without a begun run). A failure raises IOException.
void finishStagedFile(FileStream& out, const char* path);
// The version staged for path goes (a failed write); the file stays as it is.
void dropStagedFile(const char* path);
// path (a file, or a link) is to be removed.
void stageRemoval(const char* path);
// The directory path is to be removed with everything below it (a link
// there goes as a link).
void stageTreeRemoval(const char* path);
// The directory path is to be removed when it is empty then.
void stageDirectoryRemoval(const char* path);

// The file the run reads for path: path itself, the version staged for it,
// or "" when the run removes it.
std::string runView(const char* path);
// Whether path exists as the run sees it.
bool existsInRun(const char* path);
// The name whose version the staged file is, "" when file is no such file.
std::string stagedLiveName(const char* file);

// A new file of the run's own (a copy to read once, a temporary), made
// exclusively as base followed by six characters and open in out; the
// caller removes it. The journal records it when it lies in the run's
// directory tree. false when it cannot be made.
bool createScratchFile(FileStream& out, const std::string& base, const char* seamName);
// mkdir, recorded first: the back-out removes the directory when empty.
// true when it was made (false also for a directory that exists).
bool makeRunDirectory(const char* path);
// Renames from to to (failing when to exists), recorded first: the
// back-out renames it back. For a folder moved out of the way for a while.
bool moveForRun(const char* from, const char* to);

// While one lives, changes go into place as soon as they are finished.
class PublishAtOnce {
public:
    PublishAtOnce();
    ~PublishAtOnce();
    PublishAtOnce(const PublishAtOnce&) = delete;
    PublishAtOnce& operator=(const PublishAtOnce&) = delete;
};

// ---- back-out ---------------------------------------------------------------

// Takes back every change of the run (see above); failures are passed over.
void rollBackRun();
// Forgets every change recorded, acting on none (a fresh start of the tool).
void resetPublication();

#endif

#endif
