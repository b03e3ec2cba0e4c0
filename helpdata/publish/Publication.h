// Publication: the one writer of a kohcfg run. Every file the run writes
// whole (a database, a page, a copy) is built aside in a new file beside
// it, created exclusively ("<name>.kohnew" and six characters), and flushed
// to the disk; every file or folder it removes is only marked. Nothing that
// a reader (kohwebx) may open changes before the run has succeeded: then
// each changed file is renamed into place and each marked one removed, one
// by one, so a reader sees each file either as it was before the run or as
// the run left it, and the directories are flushed after the renames.
//
// Meanwhile the run sees its own changes: the Publication is the run's
// FileAccess, so a database, a page or a form the run wrote is read back as
// written, and one it removed is missing. Every open through it is a safe
// point of the run's interrupts.
//
// A run that is begun (begin, from the first open of "kohelp.cfg" for
// writing) holds the lock of the journal beside "kohelp.cfg" (Journal.h)
// and records there, before each step, what it makes, replaces and
// removes, and where the old state is kept ("<name>.kohbak" and six
// characters, a second name of the replaced file), so that the next run can
// take back what a killed run left (recover). Without a begun run, and
// inside an AtOnce scope, each file goes into place as soon as it is
// finished, its old state kept until discardBackups or the back-out: so the
// search engine's index files, which the engine reads during the run, and
// the library used alone (by tests and tools).
//
// The back-out of a failed run (rollBack) puts every replaced or removed
// file back as it was (same bytes, mode and owner: it is the same file),
// removes what the run put in place anew and every file the run made
// aside, and removes the directories it made when they are empty.
//
// For the back-out's messages the Publication also keeps, in the order of
// recording, every file the run creates, rewrites whole or removes
// (createdFiles) and every directory it makes (createdDirectories).
#ifndef KOH_HELPDATA_PUBLISH_PUBLICATION_H
#define KOH_HELPDATA_PUBLISH_PUBLICATION_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "helpdata/files/FileAccess.h"
#include "helpdata/files/FileStream.h"
#include "helpdata/files/StringList.h"
#include "helpdata/publish/Journal.h"
#include "string/RString.h"

class Interrupts;
class Messages;
class Publication;

// A file being written for the run: a version built aside (or a file of the
// run's own, see Publication::scratch), open for reading and writing in
// binary. One that is dropped goes, and the file it stands for stays as it
// was; one destroyed before it is finished is left to the run, which puts
// it in place as it stands with its other changes, or takes it back with
// them.
class WrittenFile {
public:
    ~WrittenFile();
    WrittenFile(const WrittenFile&) = delete;
    WrittenFile& operator=(const WrittenFile&) = delete;

    FileStream& stream() { return stream_; }
    // Writes n bytes at the stream's position (a safe point); a short write
    // drops the file and raises IOException with its name.
    void write(const void* data, size_t n);
    // The file is complete: flushed to the disk and closed, and handed to
    // the run (put in place at once outside a begun run). A failure drops
    // it and raises IOException with its name.
    void finish();
    // The file goes (a failed write).
    void drop();
    // drop, then IOException with the name the user knows it by (a file of
    // the run's own: the base it was made from).
    [[noreturn]] void fail();
    // The file it stands for, in the caller's spelling (a file of the run's
    // own: its own name).
    const std::string& name() const { return name_; }

private:
    friend class Publication;
    enum class Kind { kVersion, kScratch };
    WrittenFile(Publication& publication, FileAccess& files, Kind kind, std::string name);

    Publication& publication_;
    FileStream stream_;
    Kind kind_;
    std::string name_;
    std::string shown_;
    bool done_ = false;
};

// A file of the run's own once it is written (a copy to read once, a
// listing): it goes through the run when this object goes, or at remove().
// A removal that fails leaves it to the run's end, which removes the run's
// own files again and names one it still cannot remove.
class ScratchFile {
public:
    ScratchFile() = default;
    ScratchFile(Publication& run, std::string path) : run_(&run), path_(std::move(path)) {}
    ~ScratchFile() { remove(); }
    ScratchFile(ScratchFile&& other) noexcept;
    ScratchFile& operator=(ScratchFile&& other) noexcept;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // The file's path; "" for none.
    const std::string& path() const { return path_; }
    void remove();

private:
    Publication* run_ = nullptr;
    std::string path_;
};

class Publication : public FileAccess {
public:
    // The Publication reports through messages and honours interrupts at
    // its safe points; both must outlive it.
    Publication(Messages& messages, const Interrupts& interrupts);
    ~Publication() override;
    Publication(const Publication&) = delete;
    Publication& operator=(const Publication&) = delete;

    Messages& messages() { return messages_; }
    const Interrupts& interrupts() const { return interrupts_; }

    // ---- reading as the run sees it -----------------------------------------

    // Opens the file the run reads for name (a safe point): name itself, the
    // version built aside for it, or none (kErrNoFile) when the run removes it.
    platform::Opened open(const char* name, const char* mode) override;
    // An archive the run needs cannot be read: kMsgArchiveUnreadable with its name and
    // the system's text, then IOException with its name.
    void archiveUnreadable(const char* path, const std::string& systemText) override;
    // Whether path exists (any kind of object) as the run sees it.
    bool exists(const char* path);

    // ---- the run --------------------------------------------------------------

    // The command word the journal records for the run.
    void nameRun(const char* command);
    // Begins the run: takes the journal beside configPath (rolling back the
    // journal of a run that was killed first) and records the begin. kBegun
    // also when the run was begun before; kLocked when another kohcfg holds
    // the journal; kFailed when it cannot be written. Nothing is changed
    // unless kBegun.
    enum class RunStart { kBegun, kLocked, kFailed };
    RunStart begin(const char* configPath);
    bool begun() const;
    // The begun run works below directory too (an index folder elsewhere):
    // when that lies outside the directory of its journal, what the run
    // changes there is recorded in a journal of its own in directory (named
    // like the first, held and taken back the same way), which the first one
    // names, so that the next command takes the run back there as well. A
    // journal found there is taken back first. kBegun also when directory
    // is the journal's own or below it; kLocked when another kohcfg holds
    // the journal there; kFailed when it cannot be made (or the run works
    // elsewhere already).
    RunStart workBelow(const char* directory);
    // The run succeeded: every change goes into place (in the order staged;
    // "kohelp.cfg" after the other files, removals last), then the journal
    // says so and the kept copies go. A failed step raises IOException
    // (with the file's name) or Interrupted; the back-out then takes back
    // what went in. false when there was nothing to put in place (no begun
    // run, or published already).
    bool publish();
    // The run failed without an exception: what was kept aside goes, what is
    // in place already (index files) stays, empty directories it made go.
    void discard();
    // The journal goes and its lock is released; the records are cleared. A
    // journal that names copies or temporaries the run could not remove
    // stays (unlocked): the next command removes them.
    void end();
    // Rolls back the run that the journal beside configPath records, when no
    // run holds it: says so (kMsgInterruptedRunRolledBack, or
    // kMsgInterruptedRunFinished for a run that had finished,
    // kMsgJournalDamaged and kMsgNotAJournal for damage,
    // kMsgJournalNameRefused for each name refused), and
    // removes the journal. Names are used only when they lie below the
    // directory of configPath, each component a plain name, and a made
    // file's or copy's name is one that the run makes; nothing is followed
    // through a link.
    void recover(const char* configPath);

    // ---- changes --------------------------------------------------------------

    // A new, empty version of path (the fault seam names it seamName, path
    // for NULL); an existing file at path gives it its mode and owner, and
    // a version made before is replaced. NULL when it cannot be made
    // (nothing changes then); a full disk or a read-only file system raises
    // IOException naming the directory with kMsgDiskFull or
    // kMsgReadOnlyFileSystem (so does
    // change, and begin for the journal).
    std::unique_ptr<WrittenFile> create(const char* path, const char* seamName = nullptr);
    // A version of path to change: a copy of the file as the run sees it
    // (the seam names the copying path + ".kohnew", then path), or the
    // version the run made before, open again. NULL when it cannot be made.
    std::unique_ptr<WrittenFile> change(const char* path);
    // Copies source (as the run sees it) over destination; raises
    // IOException with the destination's name when it fails, and the
    // destination stays as it was.
    // writable: the copy can be changed by its owner whatever the source's
    // mode (a file from read-only media).
    void copy(const char* source, const char* destination, bool writable = false);
    // Writes text (length bytes) as the whole of the file path, in text mode
    // (each LF written as CR LF); failures as copy's.
    void writeText(const char* path, const char* text, size_t length);
    // The file path (or a link there) is to be removed; a missing file, or a
    // directory, is no error and nothing is done.
    void remove(const char* path);
    // The same for directory + "\\" + name (refuseLinkOnTheWay first).
    void removeIn(const RString& directory, const RString& name);
    // kohcfg writes and deletes nothing through a link it did not make: when
    // linkOnTheWay (FileUtil.h) finds one on the way from directory to
    // directory + "\\" + path, the run fails with IOException naming it
    // (kMsgThroughSymbolicLink), and the back-out takes back what the run did.
    static void refuseLinkOnTheWay(const RString& directory, const RString& path, bool lastToo);
    // The directory path is to be removed with everything below it (a link
    // there goes as a link).
    void removeTree(const char* path);
    // The directory path is to be removed when it is empty then.
    void removeEmptyDirectory(const char* path);
    // mkdir, recorded first: the back-out removes the directory when empty.
    // true when it was made (false also for a directory that exists).
    bool makeDirectory(const char* path);
    // makeDirectory for a directory the run goes on in: true when it is there
    // afterwards (made now, or there before), false when it could not be made.
    bool makeNeededDirectory(const char* path);
    // Renames from to to (failing when to exists), recorded first: the
    // back-out renames it back. For a folder moved out of the way for a
    // while.
    bool move(const char* from, const char* to);
    // A new file of the run's own (a copy to read once, a temporary), made
    // exclusively as base followed by six characters; the journal records
    // it when it lies in the run's directory tree, and the back-out removes
    // it (a killed run's, only when the last component of base is one of
    // the scratch forms that Publication.cpp lists). Finishing it only closes it, and the caller removes it; named, it
    // is also named in the back-out's messages. NULL when it cannot be made.
    std::unique_ptr<WrittenFile> scratch(const std::string& base, const char* seamName, bool named);
    // The file of the run's own at path (made by scratch) goes now; one that
    // cannot be removed is left to the run's end (see ScratchFile).
    void removeOwnFile(const std::string& path);
    // What an outside program left in the folder the run gave it to work in
    // goes (nothing there is the user's: no copy is kept); links are removed
    // as links. false when something could not be removed.
    bool emptyWorkFolder(const char* path);

    // While one lives, changes go into place as soon as they are finished.
    class AtOnce {
    public:
        explicit AtOnce(Publication& publication);
        ~AtOnce();
        AtOnce(const AtOnce&) = delete;
        AtOnce& operator=(const AtOnce&) = delete;

    private:
        Publication& publication_;
    };

    // ---- back-out ---------------------------------------------------------------

    const StringList& createdFiles() const { return *createdFiles_; }
    const StringList& createdDirectories() const { return *createdDirectories_; }
    // Back-out of one recorded file: a version built aside goes; a file the
    // run put in place goes, or gets back the state it had before the run.
    // Failures are ignored.
    void backOutFile(const char* path);
    // Back-out of a directory the run made: it goes when it is empty.
    void backOutDirectory(const char* path);
    // Takes back every change of the run (see above); failures are passed over.
    void rollBack();
    // Whether a copy or a file of the run's own could not be removed (or put
    // back) since the Publication was made: each is named by kMsgFileLeftBehind
    // with the system's reason, the journal that names it stays for the
    // next command, and the command does not succeed.
    bool leftBehind() const { return leftBehind_; }
    // Without a begun run (the library used alone): the changes put in place
    // so far stay, and the copies kept of what they replaced go.
    void discardBackups();

private:
    friend class WrittenFile;
    struct Staged;
    struct Run;

    // The version or file of w is complete / goes.
    void finishWritten(WrittenFile& w);
    void dropWritten(WrittenFile& w);
    std::string view(const char* path);
    std::unique_ptr<WrittenFile> adopt(WrittenFile::Kind kind, platform::Opened file, const std::string& madeName,
                                       const std::string& name);

    std::string keyOf(const std::string& path);
    void record(JournalRecord::Kind kind, const std::string& path, const std::string& second = std::string());
    void syncJournal();
    void syncChangedDirectories();
    void dropStagedVersions();
    void forgetRun();
    Staged* find(const std::string& key);
    void erase(const Staged* s);
    bool atOnce() const;
    platform::Opened makeFile(const std::string& base, const char* tag, const std::string& seamName, std::string* made);
    std::string recordCopy(const Staged& s);
    void makeCopy(const Staged& s, std::string& copy);
    static bool keepsFile(const Staged& s, const std::string& copy);
    bool prepare(Staged& s, std::string& copy);
    void putInPlace(const Staged& s, const std::string& copy);
    void publishNow(const Staged* s);
    void finishRecords(bool removeMadeDirectories);
    // Whether the journal said the run had put everything in place; the
    // journal of a run's work elsewhere says nothing of its own.
    bool recoverFrom(JournalFile& j, const std::string& root, bool elsewhere = false);
    bool recoverElsewhere(const std::string& path);
    std::unique_ptr<JournalFile> takeJournal(const std::string& name, const std::string& root, RunStart& why);
    void dropStaged(const char* path);
    // Names a file of the run it could not remove (kMsgFileLeftBehind, with
    // the reason of the call that failed); the command does not succeed.
    void leftBehind(const std::string& name, const platform::SystemError& why);
    void stageGoing(const char* path, int kind);

    Messages& messages_;
    const Interrupts& interrupts_;
    std::unique_ptr<Run> run_;
    std::unique_ptr<StringList> createdFiles_;
    std::unique_ptr<StringList> createdDirectories_;
    bool leftBehind_ = false;
};

#endif
