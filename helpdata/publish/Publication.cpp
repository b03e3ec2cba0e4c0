#include "helpdata/publish/Publication.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "helpdata/files/FileUtil.h"
#include "helpdata/files/IOException.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/publish/Interrupt.h"
#include "platform/ascii.h"
#include "platform/attributes.h"
#include "platform/errors.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/path.h"

namespace {

// The lists of what a run made start this large (they grow when full).
constexpr int kCreatedFilesCapacity = 50000;
constexpr int kCreatedDirectoriesCapacity = 500;
// Names tried for a new file or copy before the run gives up.
constexpr int kNameAttempts = 100;

const char kStagedTag[] = ".kohnew";
const char kKeptTag[] = ".kohbak";
constexpr size_t kRandomPart = 6;  // characters that uniqueNameBeside appends

// The forms of the bases of the run's scratch files (Publication::scratch):
// a name that is the form, or, stemmed, an alphanumeric name followed by it.
struct ScratchForm {
    const char* text;
    bool stemmed;
};
const ScratchForm kScratchForms[] = {
    {".tim", true},     // a component's navigation page, beside its database
    {"up.htm", false},  // a component's updates page
    {"kohixl", false},  // the search engine's index listing
    {"nav", false},     // navigation pages merged
    {"navhtm", false},  // a navigation page imported
};

// Whether the last component of base has one of the scratch forms.
bool isScratchStem(const std::string& base) {
    std::string name = base.substr(base.find_last_of("/\\") + 1);
    for (const ScratchForm& form : kScratchForms) {
        std::string text = form.text;
        if (!form.stemmed) {
            if (name == text) return true;
            continue;
        }
        if (name.size() <= text.size() || name.compare(name.size() - text.size(), text.size(), text) != 0) continue;
        bool plain = true;
        for (size_t i = 0; i < name.size() - text.size(); ++i) plain = plain && platform::isAsciiAlphanumeric(name[i]);
        if (plain) return true;
    }
    return false;
}

// Whether name ends, from from on, in the six characters of a unique name.
bool randomTail(const std::string& name, size_t from) {
    if (name.size() != from + kRandomPart) return false;
    for (size_t i = from; i < name.size(); ++i)
        if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= '0' && name[i] <= '9'))) return false;
    return true;
}

// Whether the last component of key is a name the run makes for a file of
// its own: a version built aside (a name, ".kohnew", six characters) or a
// scratch file (one of the scratch forms, six characters); never a name
// that merely ends in six such characters.
bool madeName(const std::string& key) {
    std::string name = key.substr(key.find_last_of('/') + 1);
    if (name.size() <= kRandomPart) return false;
    std::string stem = name.substr(0, name.size() - kRandomPart);
    if (!randomTail(name, stem.size())) return false;
    size_t tag = sizeof kStagedTag - 1;
    if (stem.size() > tag && stem.compare(stem.size() - tag, tag, kStagedTag) == 0) return true;
    return isScratchStem(stem);
}

// ---- names ------------------------------------------------------------------

std::string parentOf(const std::string& key) {
    size_t slash = key.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : key.substr(0, slash);
}

bool inTree(const std::string& root, const std::string& key) {
    return !root.empty() && key.size() > root.size() + 1 && key.compare(0, root.size(), root) == 0 &&
           key[root.size()] == '/';
}

// What is at the name itself (a link is not followed). The run asks
// checked: a path that cannot be examined raises IOException with its name.
// A taking back asks unchecked and passes such a path over.
platform::PathAnswer asked(const std::string& path, bool checked) {
    platform::PathAnswer answer = platform::examineName(path.c_str());
    if (checked && answer.unknown()) throw IOException(path.c_str(), 0, answer.error);
    return answer;
}

// A disk that takes nothing more (why: full, or a read-only file system) is
// said plainly: IOException naming the directory of name, with the message
// that says which.
void refuseWhenDiskRefuses(platform::WriteRefusal why, const std::string& name) {
    if (why == platform::WriteRefusal::kNone) return;
    throw IOException(shownDirectoryOf(name).c_str(),
                      why == platform::WriteRefusal::kDiskFull ? kMsgDiskFull : kMsgReadOnlyFileSystem);
}

// Whether anything is at path (a link counts as itself).
bool present(const std::string& path, bool checked = false) { return asked(path, checked).there(); }

bool isRealDirectory(const std::string& path, bool checked = false) {
    platform::PathAnswer answer = asked(path, checked);
    return answer.directory && !answer.link;
}

// Asked by the run only: a directory that cannot be read raises IOException.
bool isEmptyDirectory(const std::string& path) {
    platform::DirReader reader;
    if (platform::Outcome opened = reader.open(path.c_str()); !opened)
        throw IOException(path.c_str(), 0, opened.error());
    platform::DirItem item;
    while (reader.next(item))
        if (item.name != "." && item.name != "..") return false;
    if (reader.failed()) throw IOException(path.c_str(), 0, reader.failure());
    return true;
}

// The journal's name beside "kohelp.cfg", in the caller's spelling.
std::string besideConfig(const char* configPath, const char* name) {
    std::string p = configPath ? configPath : "";
    size_t slash = p.find_last_of("/\\");
    return slash == std::string::npos ? std::string(name) : p.substr(0, slash + 1) + name;
}

// ---- records ----------------------------------------------------------------

bool namesPaths(JournalRecord::Kind kind) { return kind != JournalRecord::kBegin && kind != JournalRecord::kDone; }

// A name as the journal holds it: relative to the run's directory when it
// lies below it, so that a directory moved or copied after a killed run is
// taken back where it is now; else absolute.
std::string storedName(const std::string& root, const std::string& key) {
    return inTree(root, key) ? key.substr(root.size() + 1) : key;
}

// The record a journal below root holds, with its names absolute.
JournalRecord fromJournal(const std::string& root, JournalRecord rec) {
    if (!namesPaths(rec.kind)) return rec;
    for (std::string* name : {&rec.path, &rec.second})
        if (!name->empty() && (*name)[0] != '/') *name = (root == "/" ? "" : root) + "/" + *name;
    return rec;
}

// The names of the records that say a step was not taken after all.
std::set<std::string> skippedPaths(const std::vector<JournalRecord>& records) {
    std::set<std::string> skipped;
    for (const JournalRecord& r : records)
        if (r.kind == JournalRecord::kSkip) skipped.insert(r.path);
    return skipped;
}

// ---- taking back --------------------------------------------------------------

// Puts the kept state copy back at live; the failure that left the copy
// where it is.
platform::Outcome restore(const std::string& live, const std::string& copy) {
    if (!present(copy)) return platform::Outcome();
    // A folder is not moved back over one that took its name meanwhile.
    if (isRealDirectory(copy))
        return present(live) ? platform::Outcome(platform::SystemError::fromErrno(EEXIST))
                             : platform::moveFile(copy.c_str(), live.c_str());
    platform::Outcome back = platform::replaceFile(copy.c_str(), live.c_str());
    // The copy was a second name of the file still in place: it goes.
    if (present(copy) && platform::sameFile(copy.c_str(), live.c_str())) back = platform::removeFile(copy.c_str());
    return back;
}

// A copy or temporary still there after its removal, and why.
struct LeftFile {
    std::string name;
    platform::SystemError error;
};

// Failed when the copy may still be there.
platform::Outcome removeKeptCopy(const std::string& copy) {
    platform::PathAnswer answer = asked(copy, false);
    if (answer.unknown()) return platform::Outcome(answer.error);
    if (!answer.there()) return platform::Outcome();
    if (answer.directory && !answer.link) return platform::removeTree(copy.c_str());
    platform::Outcome gone = platform::removeFile(copy.c_str());
    return gone || gone.error().absent() ? platform::Outcome() : gone;
}

// A temporary the run made goes, never anything else at its name; failed
// when it may still be there.
platform::Outcome removeMadeFile(const std::string& path) {
    platform::PathAnswer answer = asked(path, false);
    if (answer.regular) return platform::removeFile(path.c_str());
    return answer.unknown() ? platform::Outcome(answer.error) : platform::Outcome();
}

// Where a name that records[at] gives is once the later moves of the run
// are made: a folder moved carries what was made in it.
std::string afterMoves(const std::string& path, const std::vector<JournalRecord>& records, size_t at,
                       const std::set<std::string>& skipped, const std::function<bool(const JournalRecord&)>& usable) {
    std::string now = path;
    for (size_t j = at + 1; j < records.size(); ++j) {
        const JournalRecord& m = records[j];
        if (m.kind != JournalRecord::kMove || skipped.count(m.second) || !usable(m)) continue;
        if (inTree(m.path, now)) now = m.second + now.substr(m.path.size());
    }
    return now;
}

// Where the directory dir is once the moves that records give are made: a
// folder moved (or moved aside to be removed) carries what is in it.
std::string movedDirectory(std::string dir, const std::vector<JournalRecord>& records) {
    std::set<std::string> skipped = skippedPaths(records);
    for (const JournalRecord& r : records) {
        bool moves = r.kind == JournalRecord::kMove || r.kind == JournalRecord::kKeep;
        if (moves && !skipped.count(r.second) && (dir == r.path || inTree(r.path, dir)))
            dir = r.second + dir.substr(r.path.size());
    }
    return dir;
}

// The files of the run's own forms (madeName) in the roots (the journals'
// folders) and in the directories below them where the run named a file or
// made a folder: also those it made before their records were on the disk.
// Only plain files.
std::set<std::string> madeFilesBeside(const std::vector<JournalRecord>& records, const std::vector<std::string>& roots,
                                      bool done, const std::function<bool(const JournalRecord&)>& usable) {
    auto below = [&](const std::string& dir) {
        for (const std::string& root : roots)
            if (dir == root || inTree(root, dir)) return true;
        return false;
    };
    std::set<std::string> dirs(roots.begin(), roots.end());
    for (const JournalRecord& r : records) {
        if (!namesPaths(r.kind) || r.kind == JournalRecord::kJournal || !usable(r)) continue;
        dirs.insert(parentOf(r.path));
        if (r.kind == JournalRecord::kDirectory) dirs.insert(r.path);
    }
    std::set<std::string> made;
    for (const std::string& named : dirs) {
        // Taken back, every move is undone; done, a folder is where the moves took it.
        std::string dir = done ? movedDirectory(named, records) : named;
        if (!below(dir)) continue;
        platform::DirReader reader;
        if (!reader.open(dir.c_str())) continue;
        platform::DirItem item;
        while (reader.next(item)) {
            std::string path = (dir == "/" ? "" : dir) + "/" + item.name;
            if (!item.directory && madeName(path) && platform::isPlainFile(path.c_str())) made.insert(path);
        }
    }
    return made;
}

// Takes back what records say (all of it, or, after "done", only the copies
// and temporaries left), acting only on the records usable accepts, and
// removes the files of the run's own forms that madeFilesBeside finds below
// roots. The copies and temporaries still there afterwards (a rename or
// removal that failed), in the order met, each with the reason its own
// call failed.
std::vector<LeftFile> undoRecords(const std::vector<JournalRecord>& records,
                                  const std::function<bool(const JournalRecord&)>& usable,
                                  const std::vector<std::string>& roots) {
    std::vector<LeftFile> left;
    auto leave = [&left](const std::string& name, const platform::Outcome& why) {
        if (!why) left.push_back(LeftFile{name, why.error()});
    };
    bool done = false;
    for (const JournalRecord& r : records)
        if (r.kind == JournalRecord::kDone) done = true;
    std::set<std::string> skipped = skippedPaths(records);
    std::set<std::string> touched;
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        switch (r->kind) {
        case JournalRecord::kKeep:
            if (skipped.count(r->second) || !usable(*r)) break;
            if (done) {
                size_t at = static_cast<size_t>(records.rend() - r) - 1;
                std::string copy = afterMoves(r->second, records, at, skipped, usable);
                leave(copy, removeKeptCopy(copy));
            } else {
                platform::Outcome why = restore(r->path, r->second);
                if (present(r->second)) left.push_back(LeftFile{r->second, why.error()});
            }
            touched.insert(parentOf(r->path));
            break;
        case JournalRecord::kCreate:
            if (done || !usable(*r)) break;
            if (platform::isPlainFile(r->path.c_str())) platform::removeFile(r->path.c_str());
            touched.insert(parentOf(r->path));
            break;
        case JournalRecord::kMove:
            if (done || skipped.count(r->second) || !usable(*r)) break;
            if (present(r->second) && !present(r->path)) platform::moveFile(r->second.c_str(), r->path.c_str());
            touched.insert(parentOf(r->path));
            break;
        default: break;
        }
    }
    // Not done: every move is taken back by now.
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        if (r->kind != JournalRecord::kFile || skipped.count(r->path) || !usable(*r)) continue;
        size_t at = static_cast<size_t>(records.rend() - r) - 1;
        std::string made = done ? afterMoves(r->path, records, at, skipped, usable) : r->path;
        leave(made, removeMadeFile(made));
        touched.insert(parentOf(made));
    }
    // Files of the run's own that no record names: made before the record
    // was durable (a power loss), or by a build that did not wait for it.
    for (const std::string& made : madeFilesBeside(records, roots, done, usable)) {
        leave(made, removeMadeFile(made));
        touched.insert(parentOf(made));
    }
    if (!done) {
        for (auto r = records.rbegin(); r != records.rend(); ++r) {
            if (r->kind != JournalRecord::kDirectory || skipped.count(r->path) || !usable(*r)) continue;
            platform::removeDirectory(r->path.c_str());  // only when empty
            touched.insert(parentOf(r->path));
        }
    }
    for (const std::string& dir : touched) platform::syncDirectory(dir.c_str());
    return left;
}

// ---- putting in place ---------------------------------------------------------

void syncDirectories(const std::set<std::string>& dirs) {
    for (const std::string& dir : dirs)
        if (platform::Outcome synced = platform::syncDirectory(dir.c_str()); !synced)
            throw IOException(dir.c_str(), 0, synced.error());
}

// ---- roll-back of a journal found -------------------------------------------

// The checks a name from a journal passes before anything is done through it.
class JournalNames {
public:
    // journal: the journal's one spelling, which messages name it by too.
    JournalNames(Messages& messages, std::string root, std::string journal)
        : messages_(messages), root_(std::move(root)), journal_(std::move(journal)) {}

    bool usable(const JournalRecord& r) {
        bool ok = true;
        const std::string* bad = &r.path;
        switch (r.kind) {
        case JournalRecord::kFile: ok = inside(r.path) && madeName(r.path); break;
        case JournalRecord::kDirectory: ok = inside(r.path); break;
        case JournalRecord::kCreate: ok = inside(r.path) && r.path != journal_; break;
        case JournalRecord::kKeep:
            ok = inside(r.path) && r.path != journal_;
            if (ok && !(inside(r.second) && copyOf(r.path, r.second))) {
                ok = false;
                bad = &r.second;
            }
            break;
        case JournalRecord::kMove:
            ok = inside(r.path) && r.path != journal_;
            if (ok && !(inside(r.second) && parentOf(r.second) == parentOf(r.path))) {
                ok = false;
                bad = &r.second;
            }
            break;
        default: break;
        }
        if (!ok && refused_.insert(*bad).second)
            messages_.error(kMsgJournalNameRefused, journal_.c_str(), bad->c_str());
        return ok;
    }

private:
    // Below the root, each component a plain name, each directory on the
    // way a directory itself (a link there could lead out of the tree).
    // Below the first directory that is not there nothing can be a link, so
    // the disk is asked only that far: the check is linear in the name.
    bool inside(const std::string& key) const {
        if (!inTree(root_, key)) return false;
        size_t i = root_.size() + 1;
        bool onDisk = true;
        while (i <= key.size()) {
            size_t j = key.find('/', i);
            if (j == std::string::npos) j = key.size();
            if (!isPlainName(key.substr(i, j - i).c_str())) return false;
            if (j < key.size() && onDisk) {
                std::string directory = key.substr(0, j);
                // A directory that cannot be examined may be a link.
                platform::PathAnswer answer = platform::examineName(directory.c_str());
                if (answer.link || answer.unknown()) return false;
                onDisk = answer.directory;
            }
            i = j + 1;
        }
        return true;
    }
    // The name of a copy kept of live.
    static bool copyOf(const std::string& live, const std::string& copy) {
        std::string prefix = live + kKeptTag;
        return copy.compare(0, prefix.size(), prefix) == 0 && randomTail(copy, prefix.size());
    }

    Messages& messages_;
    std::string root_;
    std::string journal_;
    std::set<std::string> refused_;
};

}  // namespace

// One change of the run that is not in place yet.
struct Publication::Staged {
    enum Kind { kFile, kRemoval, kTree, kEmptyDirectory };
    Kind kind;
    std::string live;  // the caller's spelling
    std::string key;   // the absolute path on the disk
    std::string temp;  // kFile: the version built aside
    bool finished = false;
};

struct Publication::Run {
    std::string command;
    std::string journalName;  // the caller's spelling
    std::string root;         // the from directory, absolute
    std::string configKey;
    std::unique_ptr<JournalFile> journal;
    bool begun = false;
    bool keepJournal = false;  // it names what the run could not remove
    // The journal of the run's work below another directory (workBelow),
    // its name and that directory.
    std::unique_ptr<JournalFile> outside;
    std::string outsideName;
    std::string outsideRoot;
    // Records written since the journal (or the other one) was last made
    // durable: the next change waits for that.
    bool journalUnsynced = false;
    bool outsideUnsynced = false;
    // The directories in which the run made, renamed, linked or removed a
    // name the journals record: synced before "done" is written.
    std::set<std::string> changedDirectories;
    int atOnce = 0;
    std::vector<Staged> staged;
    // What the run recorded since it began (or, without a run, since the
    // last discardBackups): the journal's records, also without a journal.
    std::vector<JournalRecord> records;
    platform::PathResolver keys;  // each directory resolved once
};

// The absolute path on the disk, one spelling for each name: a directory
// reached through a link or with ".." is named as it is.
std::string Publication::keyOf(const std::string& path) { return run_->keys.resolvedPath(path.c_str()); }

// ---- the written file -----------------------------------------------------------

WrittenFile::WrittenFile(Publication& publication, FileAccess& files, Kind kind, std::string name)
    : publication_(publication), stream_(files), kind_(kind), name_(std::move(name)), shown_(name_) {}

WrittenFile::~WrittenFile() { stream_.close(); }

void WrittenFile::write(const void* data, size_t n) {
    publication_.interrupts().check();
    if (stream_.write(data, 1, n) != n) fail();
}

void WrittenFile::finish() {
    if (done_) return;
    publication_.finishWritten(*this);
}

void WrittenFile::drop() {
    if (done_) return;
    done_ = true;
    publication_.dropWritten(*this);
}

void WrittenFile::fail() {
    drop();
    throw IOException(shown_.c_str());
}

// ---- the publication ------------------------------------------------------------

Publication::Publication(Messages& messages, const Interrupts& interrupts)
    : messages_(messages),
      interrupts_(interrupts),
      run_(new Run),
      createdFiles_(new StringList(kCreatedFilesCapacity)),
      createdDirectories_(new StringList(kCreatedDirectoriesCapacity)) {}

Publication::~Publication() = default;

// Records a step before it is taken. A made file or directory outside the
// run's tree is kept in memory only: the next run would not touch it.
void Publication::record(JournalRecord::Kind kind, const std::string& path, const std::string& second) {
    Run& r = *run_;
    JournalRecord rec{kind, path, second};
    bool made = kind == JournalRecord::kFile || kind == JournalRecord::kDirectory || kind == JournalRecord::kSkip;
    // A name below the directory of the run's work elsewhere goes into that
    // directory's journal.
    JournalFile* journal = r.journal.get();
    const std::string* root = &r.root;
    const std::string* journalName = &r.journalName;
    if (namesPaths(kind) && r.outside && !inTree(r.root, path) && inTree(r.outsideRoot, path)) {
        journal = r.outside.get();
        root = &r.outsideRoot;
        journalName = &r.outsideName;
    }
    JournalRecord stored = rec;
    if (namesPaths(kind)) {
        stored.path = storedName(*root, path);
        stored.second = storedName(*root, second);
    }
    // Kept in memory only once the journal has it: a "done" that could not
    // be written leaves the run to be taken back.
    if (journal && !(made && !inTree(*root, path))) {
        if (platform::Outcome appended = journal->append(stored); !appended)
            throw IOException(journalName->c_str(), 0, appended.error());
        (journal == r.journal.get() ? r.journalUnsynced : r.outsideUnsynced) = true;
        if (namesPaths(kind) && kind != JournalRecord::kJournal && kind != JournalRecord::kSkip)
            for (const std::string* name : {&path, &second})
                if (!name->empty()) r.changedDirectories.insert(parentOf(*name));
    }
    r.records.push_back(rec);
}

// The versions built aside go, and the changes waiting with them.
void Publication::dropStagedVersions() {
    Run& r = *run_;
    for (const Staged& s : r.staged)
        if (s.kind == Staged::kFile && !s.temp.empty()) platform::removeFile(s.temp.c_str());
    r.staged.clear();
}

// The run's state emptied; the journal, when there is one, is let go.
void Publication::forgetRun() {
    Run& r = *run_;
    r.journal.reset();
    r.outside.reset();
    r.outsideName.clear();
    r.outsideRoot.clear();
    r.begun = false;
    r.keepJournal = false;
    r.journalUnsynced = r.outsideUnsynced = false;
    r.changedDirectories.clear();
    r.atOnce = 0;
    r.staged.clear();
    r.records.clear();
    r.root.clear();
    r.configKey.clear();
}

// Every change waits here for the records that describe it: the journals
// written since they were last synced are synced (one fsync covers every
// record written before it).
void Publication::syncJournal() {
    Run& r = *run_;
    if (r.journal && r.journalUnsynced) {
        if (platform::Outcome synced = r.journal->sync(); !synced)
            throw IOException(r.journalName.c_str(), 0, synced.error());
        r.journalUnsynced = false;
    }
    if (r.outside && r.outsideUnsynced) {
        if (platform::Outcome synced = r.outside->sync(); !synced)
            throw IOException(r.outsideName.c_str(), 0, synced.error());
        r.outsideUnsynced = false;
    }
}

Publication::Staged* Publication::find(const std::string& key) {
    for (Staged& s : run_->staged)
        if (s.key == key) return &s;
    return nullptr;
}

void Publication::erase(const Staged* s) {
    std::vector<Staged>& staged = run_->staged;
    staged.erase(staged.begin() + (s - staged.data()));
}

bool Publication::atOnce() const { return !run_->begun || run_->atOnce > 0; }

// A new file at base + tag + six characters, recorded before it is made.
platform::Opened Publication::makeFile(const std::string& base, const char* tag, const std::string& seamName,
                                       std::string* made) {
    platform::Opened f(platform::SystemError::fromErrno(EEXIST));
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = platform::uniqueNameBeside(base.c_str(), tag);
        std::string key = keyOf(name);
        record(JournalRecord::kFile, key);
        syncJournal();
        f = platform::File::createNew(name.c_str(), seamName.c_str());
        if (f) {
            *made = name;
            return f;
        }
        record(JournalRecord::kSkip, key);
        if (!f.error().nameTaken()) return f;
    }
    return f;
}

// The name of the copy that keeps the present state of s, recorded (the
// record is flushed before the copy is made: makeCopy).
std::string Publication::recordCopy(const Staged& s) {
    std::string copy = platform::uniqueNameBeside(s.live.c_str(), kKeptTag);
    record(JournalRecord::kKeep, s.key, keyOf(copy));
    return copy;
}

// Makes the copy recorded for s: a second name of live (or, where the file
// system has no second names, a copy with its mode and owner). A name taken
// meanwhile gets another one, recorded and flushed first.
void Publication::makeCopy(const Staged& s, std::string& copy) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        platform::Outcome linked = platform::linkFile(s.live.c_str(), copy.c_str());
        if (linked) return;
        if (linked.error().nameTaken()) {
            record(JournalRecord::kSkip, keyOf(copy));
            copy = recordCopy(s);
            syncJournal();
            continue;
        }
        platform::Opened in = platform::File::open(s.live.c_str(), "rb", s.live.c_str());
        platform::Opened out = platform::File::createNew(copy.c_str(), (s.live + kKeptTag).c_str());
        platform::Outcome copied = !in ? platform::Outcome(in.error()) : platform::Outcome();
        if (copied && !out) copied = platform::Outcome(out.error());
        if (copied) copied = platform::copyContents(*in.get(), *out.get());
        if (copied) copied = out->sync();
        if (copied && !out->close()) copied = platform::Outcome(out->failure());
        out.take().reset();
        if (copied) copied = platform::copyFileAttributes(s.live.c_str(), copy.c_str());
        if (copied) return;
        if (platform::isPlainFile(copy.c_str())) platform::removeFile(copy.c_str());
        throw IOException(s.live.c_str(), 0, copied.error());
    }
    throw IOException(s.live.c_str());
}

// Records how the change of s is taken back, and keeps what it replaces.
// false when there is nothing to do.
bool Publication::prepare(Staged& s, std::string& copy) {
    bool there = present(s.live, true);
    switch (s.kind) {
    case Staged::kFile:
        if (there && !isRealDirectory(s.live, true)) copy = recordCopy(s);
        else if (!there) record(JournalRecord::kCreate, s.key);
        return true;
    case Staged::kRemoval:
        if (!there || isRealDirectory(s.live, true)) return false;
        copy = recordCopy(s);
        return true;
    case Staged::kTree:
    case Staged::kEmptyDirectory:
        if (!isRealDirectory(s.live, true) || (s.kind == Staged::kEmptyDirectory && !isEmptyDirectory(s.live)))
            return false;
        copy = recordCopy(s);
        return true;
    }
    return false;
}

// Whether the copy prepared for s is a file's, made before s goes in place
// (a folder's copy is the folder itself, renamed by putInPlace).
bool Publication::keepsFile(const Staged& s, const std::string& copy) {
    return !copy.empty() && (s.kind == Staged::kFile || s.kind == Staged::kRemoval);
}

void Publication::putInPlace(const Staged& s, const std::string& copy) {
    interrupts_.check();
    platform::Outcome placed;
    switch (s.kind) {
    case Staged::kFile: placed = platform::replaceFile(s.temp.c_str(), s.live.c_str()); break;
    case Staged::kRemoval: placed = platform::removeFile(s.live.c_str()); break;
    case Staged::kTree:
    case Staged::kEmptyDirectory: placed = platform::moveFile(s.live.c_str(), copy.c_str()); break;
    }
    if (!placed) throw NotPutInPlace(s.live.c_str(), placed.error());
}

// Puts one finished change in place now.
void Publication::publishNow(const Staged* s) {
    Staged change = *s;
    erase(s);
    std::string copy;
    if (!prepare(change, copy)) return;
    syncJournal();
    std::set<std::string> dirs{parentOf(change.key)};
    if (keepsFile(change, copy)) makeCopy(change, copy);
    if (!copy.empty()) syncDirectories(dirs);
    putInPlace(change, copy);
    syncDirectories(dirs);
}

// The directories of the names the run changed, where they are now, are
// synced; one that is gone went with a change in its parent, synced too.
void Publication::syncChangedDirectories() {
    Run& r = *run_;
    std::set<std::string> dirs;
    for (const std::string& dir : r.changedDirectories) {
        std::string now = movedDirectory(dir, r.records);
        if (platform::isDirectory(now.c_str())) dirs.insert(now);
    }
    syncDirectories(dirs);
    r.changedDirectories.clear();
}

// The copies kept and the temporaries left go; with a journal, it says
// first that nothing is to be taken back any more.
void Publication::finishRecords(bool removeMadeDirectories) {
    Run& r = *run_;
    // Every name the run changed is on the disk before a journal says done.
    if (r.journal) syncChangedDirectories();
    // The work elsewhere is done first: a run killed before its own journal
    // says so is still taken back there.
    if (r.journal && r.outside) {
        platform::Outcome done = r.outside->append(JournalRecord{JournalRecord::kDone, std::string(), std::string()});
        if (done) done = r.outside->sync();
        if (!done) throw IOException(r.outsideName.c_str(), 0, done.error());
    }
    if (r.journal) {
        record(JournalRecord::kDone, std::string());
        // A "done" that is not on the disk is not done: a back-out takes
        // everything back.
        try {
            syncJournal();
        } catch (const IOException&) {
            r.records.pop_back();
            throw;
        }
    }
    std::vector<JournalRecord> records;
    records.swap(r.records);
    std::set<std::string> skipped = skippedPaths(records);
    // A version still being written (the library used alone) stays.
    for (const Staged& s : r.staged)
        if (s.kind == Staged::kFile) skipped.insert(keyOf(s.temp));
    // What cannot be removed now is named, and left to the next command
    // with the journal that names it. The removals are on the disk before
    // the journal goes.
    bool removed = true;
    std::set<std::string> dirs;
    auto any = [](const JournalRecord&) { return true; };
    for (size_t at = 0; at < records.size(); ++at) {
        const JournalRecord& rec = records[at];
        bool kept = rec.kind == JournalRecord::kKeep && skipped.count(rec.second) == 0;
        bool made = rec.kind == JournalRecord::kFile && skipped.count(rec.path) == 0;
        if (!kept && !made) continue;
        std::string name = afterMoves(kept ? rec.second : rec.path, records, at, skipped, any);
        platform::Outcome gone = kept ? removeKeptCopy(name) : removeMadeFile(name);
        if (!gone) {
            leftBehind(name, gone.error());
            removed = false;
        }
        dirs.insert(parentOf(name));
    }
    // Removals that may not be on the disk keep the journal, which is named
    // as left: the next command makes them again.
    if (r.journal) {
        platform::SystemError unsynced;
        for (const std::string& dir : dirs)
            if (platform::Outcome synced = platform::syncDirectory(dir.c_str()); !synced && !unsynced.failed())
                unsynced = synced.error();
        if (unsynced.failed() && removed) leftBehind(keyOf(r.journal->path()), unsynced);
        removed = removed && !unsynced.failed();
    }
    if (!removed && r.journal) r.keepJournal = true;
    if (removeMadeDirectories) {
        for (auto rec = records.rbegin(); rec != records.rend(); ++rec)
            if (rec->kind == JournalRecord::kDirectory && !skipped.count(rec->path))
                platform::removeDirectory(rec->path.c_str());
    }
}

// The journal of a run's work below another directory that a journal names
// (a plain file named like a journal): taken back in its own directory,
// its names checked against that one as every journal's are. Whether it
// said that the run had put everything in place.
bool Publication::recoverElsewhere(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || path[0] != '/' || path.substr(slash + 1) != kJournalName) return false;
    if (!platform::isPlainFile(path.c_str())) return false;
    bool busy = false;
    std::unique_ptr<JournalFile> other = JournalFile::openLocked(path, &busy);
    return other && recoverFrom(*other, parentOf(keyOf(path)), true);
}

// Whether the journal said the run had put everything in place. The journal
// of a run's work elsewhere (elsewhere) says nothing of its own: the one that
// names it says what came of the run.
bool Publication::recoverFrom(JournalFile& j, const std::string& root, bool elsewhere) {
    // A journal that cannot be read is left for a later command, untouched.
    std::string text;
    if (!j.readAll(text)) throw IOException(j.path().c_str());
    if (text.empty()) {
        j.remove();
        return false;
    }
    JournalReading reading = readJournalText(text);
    for (JournalRecord& r : reading.records) r = fromJournal(root, r);
    std::string journalKey = keyOf(j.path());
    if (!reading.header) {
        messages_.error(kMsgNotAJournal, journalKey.c_str());
        j.remove();
        return false;
    }
    if (reading.unreadBytes)
        messages_.error(kMsgJournalDamaged, journalKey.c_str(), std::to_string(reading.records.size()).c_str());
    std::string command = "(unknown)";
    bool done = false;
    for (const JournalRecord& r : reading.records) {
        if (r.kind == JournalRecord::kBegin && command == "(unknown)" && !r.path.empty()) command = r.path;
        if (r.kind == JournalRecord::kDone) done = true;
    }
    // The run's work elsewhere is taken back first, where it is; it says
    // it is done only once everything of the run is in place.
    bool doneElsewhere = false;
    if (!elsewhere)
        for (const JournalRecord& r : reading.records)
            if (r.kind == JournalRecord::kJournal && recoverElsewhere(r.path)) doneElsewhere = true;
    if (doneElsewhere && !done) {
        reading.records.push_back(JournalRecord{JournalRecord::kDone, std::string(), std::string()});
        done = true;
    }
    JournalNames names(messages_, root, journalKey);
    std::vector<LeftFile> left =
        undoRecords(reading.records, [&](const JournalRecord& r) { return names.usable(r); }, {root});
    if (!elsewhere) messages_.error(done ? kMsgInterruptedRunFinished : kMsgInterruptedRunRolledBack, command.c_str());
    for (const LeftFile& file : left) leftBehind(file.name, file.error);
    // The journal stays with what it names, for a later command.
    if (left.empty()) j.remove();
    return done;
}

// ---- the run ----------------------------------------------------------------

void Publication::nameRun(const char* command) { run_->command = command ? command : ""; }

// Makes the journal name below root and takes its lock; a journal of a run
// that ended there is taken back first. NULL with why set when it cannot.
std::unique_ptr<JournalFile> Publication::takeJournal(const std::string& name, const std::string& root, RunStart& why) {
    std::unique_ptr<JournalFile> journal;
    why = RunStart::kLocked;
    for (int attempt = 0; attempt < 3 && !journal; ++attempt) {
        bool existed = false;
        platform::SystemError failure;
        journal = JournalFile::create(name, &existed, &failure);
        if (journal) break;
        if (!existed) {
            refuseWhenDiskRefuses(failure.refusal(), name);
            if (!present(name, true)) {
                why = RunStart::kFailed;
                return nullptr;
            }
            continue;
        }
        // A journal is there: taken back first when its run has ended.
        bool busy = false;
        std::unique_ptr<JournalFile> old = JournalFile::openLocked(name, &busy);
        if (busy) return nullptr;
        if (old) recoverFrom(*old, root);
    }
    return journal;
}
Publication::RunStart Publication::begin(const char* configPath) {
    Run& r = *run_;
    if (r.begun) return RunStart::kBegun;
    std::string name = besideConfig(configPath, kJournalName);
    std::string root = parentOf(keyOf(name));
    RunStart why;
    std::unique_ptr<JournalFile> journal = takeJournal(name, root, why);
    if (!journal) return why;
    r.journal = std::move(journal);
    r.journalName = name;
    r.root = root;
    r.configKey = keyOf(configPath);
    r.begun = true;
    try {
        record(JournalRecord::kBegin, r.command);
        syncJournal();
    } catch (const IOException& e) {
        end();
        refuseWhenDiskRefuses(e.reason().refusal(), name);
        return RunStart::kFailed;
    }
    // The journal is found by the next command, however this run ends.
    if (platform::Outcome synced = platform::syncDirectory(root.c_str()); !synced) {
        end();
        refuseWhenDiskRefuses(synced.error().refusal(), name);
        return RunStart::kFailed;
    }
    return RunStart::kBegun;
}

Publication::RunStart Publication::workBelow(const char* directory) {
    Run& r = *run_;
    if (!r.begun || !directory || !*directory) return RunStart::kFailed;
    std::string root = keyOf(directory);
    if (root == r.root || inTree(r.root, root) || root == r.outsideRoot) return RunStart::kBegun;
    if (r.outside) return RunStart::kFailed;  // one directory elsewhere in a run
    std::string name = (root == "/" ? std::string() : root) + "/" + kJournalName;
    // Named before it is made: a run killed in between leaves nothing the
    // next command does not find.
    record(JournalRecord::kJournal, name);
    syncJournal();
    RunStart why;
    std::unique_ptr<JournalFile> journal = takeJournal(name, root, why);
    if (!journal) return why;
    r.outside = std::move(journal);
    r.outsideName = name;
    r.outsideRoot = root;
    if (platform::Outcome begun = r.outside->append(JournalRecord{JournalRecord::kBegin, r.command, std::string()});
        !begun)
        throw IOException(name.c_str(), 0, begun.error());
    r.outsideUnsynced = true;
    syncJournal();
    if (platform::Outcome synced = platform::syncDirectory(root.c_str()); !synced)
        throw IOException(root.c_str(), 0, synced.error());
    return RunStart::kBegun;
}

bool Publication::publish() {
    Run& r = *run_;
    // Published already (the command did, before its closing message).
    if (!r.begun || (r.staged.empty() && r.records.empty())) return false;
    interrupts_.check();
    // Files first, "kohelp.cfg" after them, what goes last.
    std::vector<size_t> order;
    auto pick = [&](const std::function<bool(const Staged&)>& which) {
        for (size_t i = 0; i < r.staged.size(); ++i)
            if (which(r.staged[i])) order.push_back(i);
    };
    pick([&](const Staged& s) { return s.kind == Staged::kFile && s.key != r.configKey; });
    pick([&](const Staged& s) { return s.kind == Staged::kFile && s.key == r.configKey; });
    pick([&](const Staged& s) { return s.kind != Staged::kFile; });

    std::set<std::string> dirs;
    for (size_t i : order) {
        Staged& s = r.staged[i];
        dirs.insert(parentOf(s.key));
        if (s.kind != Staged::kFile || s.finished) continue;
        // A version its writer did not finish is flushed as it is.
        platform::Opened f = platform::File::open(s.temp.c_str(), "rb", s.live.c_str());
        platform::Outcome synced = f ? f->sync() : platform::Outcome(f.error());
        if (!synced) throw IOException(s.live.c_str(), 0, synced.error());
        s.finished = true;
    }
    std::vector<std::string> copies(order.size());
    std::vector<bool> act(order.size());
    for (size_t k = 0; k < order.size(); ++k) act[k] = prepare(r.staged[order[k]], copies[k]);
    // The records are on the disk before the copies they name are made, and
    // the copies before anything changes.
    syncJournal();
    for (size_t k = 0; k < order.size(); ++k)
        if (act[k] && keepsFile(r.staged[order[k]], copies[k])) makeCopy(r.staged[order[k]], copies[k]);
    syncDirectories(dirs);
    for (size_t k = 0; k < order.size(); ++k)
        if (act[k]) putInPlace(r.staged[order[k]], copies[k]);
    syncDirectories(dirs);
    r.staged.clear();
    finishRecords(false);
    return true;
}

void Publication::discard() {
    dropStagedVersions();
    try {
        finishRecords(true);
    } catch (const IOException&) {
        // The journal cannot say so: the next run takes everything back.
    }
}

void Publication::end() {
    Run& r = *run_;
    // A journal that stays is named as left: the next command removes it.
    // The one of the work elsewhere goes first; while it stays, its
    // journal is found through the first one, which stays with it.
    platform::SystemError why;
    if (!r.keepJournal && r.outside && !r.outside->remove(&why)) leftBehind(keyOf(r.outside->path()), why);
    else if (!r.keepJournal && r.journal && !r.journal->remove(&why)) leftBehind(keyOf(r.journal->path()), why);
    forgetRun();
}

void Publication::recover(const char* configPath) {
    std::string name = besideConfig(configPath, kJournalName);
    if (!present(name, true)) return;
    bool busy = false;
    std::unique_ptr<JournalFile> journal = JournalFile::openLocked(name, &busy);
    if (journal) recoverFrom(*journal, parentOf(keyOf(name)));
}

// ---- reading --------------------------------------------------------------

// The file the run reads for path: path itself, the version staged for it,
// or "" when the run removes it.
std::string Publication::view(const char* path) {
    if (!path) return std::string();
    if (run_->staged.empty()) return path;
    const Staged* s = find(keyOf(path));
    if (!s) return path;
    return s->kind == Staged::kFile ? s->temp : std::string();
}

platform::Opened Publication::open(const char* name, const char* mode) {
    interrupts_.check();
    std::string seen = view(name);
    if (seen.empty()) return platform::Opened(platform::SystemError::fromErrno(ENOENT));  // removed by the run
    return platform::File::open(seen.c_str(), mode, name);
}

void Publication::archiveUnreadable(const char* path, const std::string& systemText) {
    messages_.error(kMsgArchiveUnreadable, path, systemText.c_str());
    throw IOException(path);
}

bool Publication::exists(const char* path) {
    std::string seen = view(path);
    if (seen.empty()) return false;
    platform::PathAnswer answer = platform::examinePath(seen.c_str());
    if (answer.unknown()) throw IOException(path, 0, answer.error);
    return answer.there();
}

// ---- changes ----------------------------------------------------------------

std::unique_ptr<WrittenFile> Publication::adopt(WrittenFile::Kind kind, platform::Opened file,
                                                const std::string& madeName, const std::string& name) {
    std::unique_ptr<WrittenFile> w(new WrittenFile(*this, *this, kind, name));
    w->stream_.adopt(std::move(file), madeName);
    return w;
}

std::unique_ptr<WrittenFile> Publication::create(const char* path, const char* seamName) {
    interrupts_.check();
    createdFiles_->add(path);
    std::string made;
    platform::Opened f = makeFile(path, kStagedTag, seamName ? seamName : path, &made);
    if (!f) refuseWhenDiskRefuses(f.error().refusal(), path);
    if (!f) return nullptr;
    // It takes the mode and owner of the file it replaces.
    platform::PathAnswer replaced = platform::examinePath(path);
    if (replaced.unknown() || (replaced.regular && !platform::copyFileAttributes(path, made.c_str()))) {
        f.take().reset();
        platform::removeFile(made.c_str());
        return nullptr;
    }
    std::string key = keyOf(path);
    if (Staged* s = find(key)) {
        if (s->kind == Staged::kFile) platform::removeFile(s->temp.c_str());
        s->kind = Staged::kFile;
        s->temp = made;
        s->finished = false;
    } else {
        run_->staged.push_back(Staged{Staged::kFile, path, key, made});
    }
    return adopt(WrittenFile::Kind::kVersion, std::move(f), made, path);
}

std::unique_ptr<WrittenFile> Publication::change(const char* path) {
    interrupts_.check();
    createdFiles_->add(path);
    std::string key = keyOf(path);
    if (Staged* s = find(key)) {
        if (s->kind != Staged::kFile) return nullptr;  // the run removes it
        platform::Opened f = platform::File::open(s->temp.c_str(), "rb+", path);
        if (!f) return nullptr;
        s->finished = false;
        return adopt(WrittenFile::Kind::kVersion, std::move(f), s->temp, path);
    }
    platform::Opened in = platform::File::open(path, "rb", path);
    if (!in) return nullptr;
    std::string made;
    platform::Opened f = makeFile(path, kStagedTag, std::string(path) + kStagedTag, &made);
    if (!f) refuseWhenDiskRefuses(f.error().refusal(), path);
    if (!f) return nullptr;
    platform::Outcome copied = platform::copyContents(*in.get(), *f.get());
    if (copied) copied = platform::copyFileAttributes(path, made.c_str());
    if (copied && !f->seek(0, SEEK_SET)) copied = platform::Outcome(f->failure());
    if (!copied) {
        f.take().reset();
        platform::removeFile(made.c_str());
        refuseWhenDiskRefuses(copied.error().refusal(), path);
        return nullptr;
    }
    f->setSeamName(path);
    run_->staged.push_back(Staged{Staged::kFile, path, key, made});
    return adopt(WrittenFile::Kind::kVersion, std::move(f), made, path);
}

void Publication::finishWritten(WrittenFile& w) {
    FileStream& out = w.stream_;
    if (w.kind_ == WrittenFile::Kind::kScratch) {
        out.close();
        w.done_ = true;
        return;
    }
    bool ok = out.sync();
    out.close();
    // A close that failed (or a read of it that did) leaves it unsure.
    if (!ok || out.failed()) w.fail();
    w.done_ = true;
    Staged* s = find(keyOf(w.name_));
    if (!s) return;
    s->finished = true;
    if (atOnce()) publishNow(s);
}

void Publication::dropWritten(WrittenFile& w) {
    FileStream& out = w.stream_;
    std::string made = out.getName();
    out.close();
    if (w.kind_ == WrittenFile::Kind::kScratch) {
        if (!made.empty()) platform::removeFile(made.c_str());
        return;
    }
    dropStaged(w.name_.c_str());
}

// The version staged for path goes; the file stays as it is.
void Publication::dropStaged(const char* path) {
    Staged* s = find(keyOf(path));
    if (!s || s->kind != Staged::kFile) return;
    platform::removeFile(s->temp.c_str());
    erase(s);
}

void Publication::copy(const char* source, const char* destination, bool writable) {
    createdFiles_->add(destination);
    FileStream in(*this, source, "rb", -1);
    if (!in.isOpen()) throw IOException(destination);
    std::unique_ptr<WrittenFile> out = create(destination, destination);
    if (!out) throw IOException(destination);
    // The version built aside gets the mode, never the file in place.
    if (writable && !platform::makeReadWrite(out->stream().getName())) out->fail();
    char buffer[64 * 1024];
    size_t n;
    while ((n = in.read(buffer, 1, sizeof buffer)) > 0) out->write(buffer, n);
    // A source whose read failed is no shorter source: the copy goes.
    if (in.failed()) out->fail();
    out->finish();
}

void Publication::writeText(const char* path, const char* text, size_t length) {
    // Text mode: each LF is written as CR LF.
    std::string bytes;
    bytes.reserve(length + length / 16);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n') bytes += '\r';
        bytes += text[i];
    }
    std::unique_ptr<WrittenFile> out = create(path, path);
    if (!out) throw IOException(path);
    out->write(bytes.data(), bytes.size());
    out->finish();
}

void Publication::stageGoing(const char* path, int kindValue) {
    Staged::Kind kind = static_cast<Staged::Kind>(kindValue);
    std::string key = keyOf(path);
    Staged* s = find(key);
    if (s && s->kind == Staged::kFile) platform::removeFile(s->temp.c_str());
    bool there =
        kind == Staged::kRemoval ? present(path, true) && !isRealDirectory(path, true) : isRealDirectory(path, true);
    if (!there) {
        if (s) erase(s);
        return;
    }
    if (s) {
        s->kind = kind;
        s->temp.clear();
    } else {
        run_->staged.push_back(Staged{kind, path, key, std::string()});
        s = &run_->staged.back();
    }
    if (atOnce()) publishNow(s);
}

void Publication::remove(const char* path) {
    if (!path || !*path || !exists(path)) return;
    platform::PathAnswer answer = platform::examinePath(path);
    if (answer.unknown()) throw IOException(path, 0, answer.error);
    if (answer.directory) return;
    createdFiles_->add(path);
    stageGoing(path, Staged::kRemoval);
}

void Publication::removeIn(const RString& directory, const RString& name) {
    refuseLinkOnTheWay(directory, name, false);
    remove((directory + "\\" + name).text());
}

void Publication::refuseLinkOnTheWay(const RString& directory, const RString& path, bool lastToo) {
    std::string link = linkOnTheWay(directory, path, lastToo);
    if (!link.empty()) throw IOException(link.c_str(), kMsgThroughSymbolicLink);
}

void Publication::removeTree(const char* path) {
    if (!path || !*path) return;
    // A link there goes as a link.
    bool link = asked(path, true).link;
    stageGoing(path, link ? Staged::kRemoval : Staged::kTree);
}

void Publication::removeEmptyDirectory(const char* path) {
    if (!path || !*path) return;
    stageGoing(path, Staged::kEmptyDirectory);
}

std::unique_ptr<WrittenFile> Publication::scratch(const std::string& base, const char* seamName, bool named) {
    // A base of another form would be refused when a killed run is recovered.
    if (!isScratchStem(base)) throw platform::ProgramFault("not a scratch base: " + base);
    interrupts_.check();
    std::string made;
    platform::Opened f = makeFile(base, "", seamName ? seamName : base, &made);
    if (!f) return nullptr;
    if (named) createdFiles_->add(made.c_str());
    std::unique_ptr<WrittenFile> w = adopt(WrittenFile::Kind::kScratch, std::move(f), made, made);
    w->shown_ = base;
    return w;
}

void Publication::removeOwnFile(const std::string& path) {
    // A failure stays recorded as the run's file: its end tries again.
    if (!path.empty()) platform::removeFile(path.c_str());
}

bool Publication::emptyWorkFolder(const char* path) {
    platform::DirReader reader;
    if (platform::Outcome opened = reader.open(path); !opened) return opened.error().absent();
    std::vector<std::string> names;
    platform::DirItem item;
    while (reader.next(item))
        if (item.name != "." && item.name != "..") names.push_back(item.name);
    bool removed = !reader.failed();
    std::string dir = path;
    char separator = dir.find('\\') != std::string::npos ? '\\' : '/';
    for (const std::string& name : names)
        removed = static_cast<bool>(platform::removeTree((dir + separator + name).c_str())) && removed;
    return removed;
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept : run_(other.run_), path_(std::move(other.path_)) {
    other.path_.clear();
}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
    if (this != &other) {
        remove();
        run_ = other.run_;
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

void ScratchFile::remove() {
    if (run_ && !path_.empty()) run_->removeOwnFile(path_);
    path_.clear();
}

bool Publication::makeDirectory(const char* path) {
    if (path == nullptr || *path == '\0' || present(path, true))
        return static_cast<bool>(platform::makeDirectory(path));
    std::string key = keyOf(path);
    record(JournalRecord::kDirectory, key);
    syncJournal();
    bool made = static_cast<bool>(platform::makeDirectory(path));
    if (!made) {
        record(JournalRecord::kSkip, key);
        return false;
    }
    createdDirectories_->add(path);
    return true;
}

bool Publication::makeNeededDirectory(const char* path) {
    // One that is there is not made again: a mkdir bound to fail is no change.
    if (path != nullptr && *path != '\0' && present(path, true)) return platform::isDirectory(path);
    return makeDirectory(path) || platform::isDirectory(path);
}

bool Publication::move(const char* from, const char* to) {
    std::string target = keyOf(to);
    record(JournalRecord::kMove, keyOf(from), target);
    syncJournal();
    if (platform::moveFile(from, to)) return true;
    record(JournalRecord::kSkip, target);
    return false;
}

Publication::AtOnce::AtOnce(Publication& publication) : publication_(publication) { ++publication_.run_->atOnce; }
Publication::AtOnce::~AtOnce() { --publication_.run_->atOnce; }

// ---- back-out ---------------------------------------------------------------

void Publication::rollBack() {
    dropStagedVersions();
    std::vector<JournalRecord> records;
    records.swap(run_->records);
    std::vector<std::string> roots;
    for (const std::string* root : {&run_->root, &run_->outsideRoot})
        if (!root->empty()) roots.push_back(*root);
    std::vector<LeftFile> left = undoRecords(
        records, [](const JournalRecord&) { return true; }, roots);
    for (const LeftFile& file : left) leftBehind(file.name, file.error);
    // The journal names them for the next command.
    if (!left.empty() && run_->journal) run_->keepJournal = true;
}

void Publication::leftBehind(const std::string& name, const platform::SystemError& why) {
    messages_.error(kMsgFileLeftBehind, name.c_str(), why.text().c_str());
    leftBehind_ = true;
}

void Publication::backOutFile(const char* path) {
    if (!path) return;
    std::string key = keyOf(path);
    dropStaged(path);
    Run& r = *run_;
    std::set<std::string> skipped = skippedPaths(r.records);
    for (auto rec = r.records.rbegin(); rec != r.records.rend(); ++rec) {
        if (rec->path != key) continue;
        if (rec->kind == JournalRecord::kKeep && !skipped.count(rec->second)) restore(rec->path, rec->second);
        if (rec->kind == JournalRecord::kCreate && platform::isPlainFile(key.c_str()))
            platform::removeFile(key.c_str());
    }
}

void Publication::backOutDirectory(const char* path) {
    if (path && *path) platform::removeDirectory(path);  // only when empty
}

void Publication::discardBackups() {
    // A begun run keeps its copies until it has put everything in place.
    if (run_->begun) return;
    finishRecords(false);
}
