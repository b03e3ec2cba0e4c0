#ifndef KOH_FLAVOUR_CGI
#include "helpdata/Publication.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "helpdata/BackoutLists.h"
#include "helpdata/FileStream.h"
#include "helpdata/FileUtil.h"
#include "helpdata/IOException.h"
#include "helpdata/Interrupt.h"
#include "helpdata/Journal.h"
#include "helpdata/Messages.h"
#include "platform/file.h"
#include "platform/path.h"

namespace {

const char kStagedTag[] = ".kohnew";
const char kKeptTag[] = ".kohbak";
constexpr size_t kRandomPart = 6;  // characters that uniqueNameBeside appends

// One change of the run that is not in place yet.
struct Staged {
    enum Kind { kFile, kRemoval, kTree, kEmptyDirectory };
    Kind kind;
    std::string live;  // the caller's spelling
    std::string key;   // the absolute path on the disk
    std::string temp;  // kFile: the version built aside
    bool finished = false;
};

struct Run {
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
    int atOnce = 0;
    std::vector<Staged> staged;
    // What the run recorded since it began (or, without a run, since the
    // last discardBackups): the journal's records, also without a journal.
    std::vector<JournalRecord> records;
};

Run& run() {
    static Run r;
    return r;
}

// ---- names ------------------------------------------------------------------

// The absolute path on the disk, one spelling for each name: a directory
// reached through a link or with ".." is named as it is.
std::string keyOf(const std::string& path) { return platform::resolvedPath(path.c_str()); }

std::string parentOf(const std::string& key) {
    size_t slash = key.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : key.substr(0, slash);
}

bool inTree(const std::string& root, const std::string& key) {
    return !root.empty() && key.size() > root.size() + 1 && key.compare(0, root.size(), root) == 0 &&
           key[root.size()] == '/';
}

// The run asks checked: a path that cannot be examined raises IOException
// with its name. A taking back asks unchecked and passes such a path over.
void answered(const std::string& path, bool checked) {
    if (checked && platform::examineFailed()) throw IOException(path.c_str());
}

// Whether anything is at path (a link counts as itself).
bool present(const std::string& path, bool checked = false) {
    if (platform::isSymbolicLink(path.c_str())) return true;
    answered(path, checked);
    if (platform::examineFailed()) return false;
    bool there = platform::fileExists(path.c_str());
    answered(path, checked);
    return there;
}

bool isRealDirectory(const std::string& path, bool checked = false) {
    if (platform::isSymbolicLink(path.c_str())) return false;
    answered(path, checked);
    bool directory = !platform::examineFailed() && platform::isDirectory(path.c_str());
    answered(path, checked);
    return directory;
}

// Asked by the run only: a directory that cannot be read raises IOException.
bool isEmptyDirectory(const std::string& path) {
    platform::DirReader reader;
    if (!reader.open(path.c_str())) throw IOException(path.c_str());
    platform::DirItem item;
    while (reader.next(item))
        if (item.name != "." && item.name != "..") return false;
    if (reader.failed()) throw IOException(path.c_str());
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

// Records a step before it is taken. A made file or directory outside the
// run's tree is kept in memory only: the next run would not touch it.
void record(JournalRecord::Kind kind, const std::string& path, const std::string& second = std::string()) {
    Run& r = run();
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
    if (journal && !(made && !inTree(*root, path)) && !journal->append(stored)) throw IOException(journalName->c_str());
    r.records.push_back(rec);
}

// The names of the records that say a step was not taken after all.
std::set<std::string> skippedPaths(const std::vector<JournalRecord>& records) {
    std::set<std::string> skipped;
    for (const JournalRecord& r : records)
        if (r.kind == JournalRecord::kSkip) skipped.insert(r.path);
    return skipped;
}

// The versions built aside go, and the changes waiting with them.
void dropStagedVersions() {
    Run& r = run();
    for (const Staged& s : r.staged)
        if (s.kind == Staged::kFile && !s.temp.empty()) platform::removeFile(s.temp.c_str());
    r.staged.clear();
}

// The run's state emptied; the journal, when there is one, is let go.
void forgetRun() {
    Run& r = run();
    r.journal.reset();
    r.outside.reset();
    r.outsideName.clear();
    r.outsideRoot.clear();
    r.begun = false;
    r.keepJournal = false;
    r.atOnce = 0;
    r.staged.clear();
    r.records.clear();
    r.root.clear();
    r.configKey.clear();
}

void syncJournal() {
    Run& r = run();
    if (r.journal && !r.journal->sync()) throw IOException(r.journalName.c_str());
    if (r.outside && !r.outside->sync()) throw IOException(r.outsideName.c_str());
}

Staged* find(const std::string& key) {
    for (Staged& s : run().staged)
        if (s.key == key) return &s;
    return nullptr;
}

void erase(const Staged* s) {
    std::vector<Staged>& staged = run().staged;
    staged.erase(staged.begin() + (s - staged.data()));
}

bool atOnce() { return !run().begun || run().atOnce > 0; }

// A new file at base + tag + six characters, recorded before it is made.
std::unique_ptr<platform::File> makeFile(const std::string& base, const char* tag, const std::string& seamName,
                                         std::string* made) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = platform::uniqueNameBeside(base.c_str(), tag);
        std::string key = keyOf(name);
        record(JournalRecord::kFile, key);
        if (std::unique_ptr<platform::File> f = platform::File::createNew(name.c_str(), seamName.c_str())) {
            *made = name;
            return f;
        }
        record(JournalRecord::kSkip, key);
        if (!platform::File::nameTaken()) return nullptr;
    }
    return nullptr;
}

// ---- taking back --------------------------------------------------------------

// Puts the kept state copy back at live.
void restore(const std::string& live, const std::string& copy) {
    if (!present(copy)) return;
    if (isRealDirectory(copy)) {
        if (!present(live)) platform::moveFile(copy.c_str(), live.c_str());
        return;
    }
    platform::replaceFile(copy.c_str(), live.c_str());
    // The copy was a second name of the file still in place: it goes.
    if (present(copy) && platform::sameFile(copy.c_str(), live.c_str())) platform::removeFile(copy.c_str());
}

// false when the copy may still be there.
bool removeKeptCopy(const std::string& copy) {
    if (isRealDirectory(copy)) return platform::removeTree(copy.c_str());
    if (platform::examineFailed()) return false;
    return platform::removeFile(copy.c_str()) || platform::lastError() == platform::kErrNoFile;
}

// A temporary the run made goes, never anything else at its name; false
// when it may still be there.
bool removeMadeFile(const std::string& path) {
    if (platform::isPlainFile(path.c_str())) return platform::removeFile(path.c_str());
    return !platform::examineFailed();
}

// Where a name that records[at] gives is once the later moves of the run
// are made: a folder moved carries what was made in it.
std::string afterMoves(const std::string& path, const std::vector<JournalRecord>& records, size_t at,
                       const std::set<std::string>& skipped,
                       const std::function<bool(const JournalRecord&)>& usable) {
    std::string now = path;
    for (size_t j = at + 1; j < records.size(); ++j) {
        const JournalRecord& m = records[j];
        if (m.kind != JournalRecord::kMove || skipped.count(m.second) || !usable(m)) continue;
        if (inTree(m.path, now)) now = m.second + now.substr(m.path.size());
    }
    return now;
}

// Takes back what records say (all of it, or, after "done", only the copies
// and temporaries left), acting only on the records usable accepts.
void undoRecords(const std::vector<JournalRecord>& records,
                 const std::function<bool(const JournalRecord&)>& usable) {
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
                removeKeptCopy(afterMoves(r->second, records, at, skipped, usable));
            } else {
                restore(r->path, r->second);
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
        default:
            break;
        }
    }
    // Not done: every move is taken back by now.
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        if (r->kind != JournalRecord::kFile || skipped.count(r->path) || !usable(*r)) continue;
        size_t at = static_cast<size_t>(records.rend() - r) - 1;
        std::string made = done ? afterMoves(r->path, records, at, skipped, usable) : r->path;
        if (platform::isPlainFile(made.c_str())) platform::removeFile(made.c_str());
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
}

// ---- putting in place ---------------------------------------------------------

// A second name of live that keeps its present state (or, where the file
// system has no second names, a copy with its mode and owner).
std::string keepCopy(const Staged& s) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string copy = platform::uniqueNameBeside(s.live.c_str(), kKeptTag);
        record(JournalRecord::kKeep, s.key, keyOf(copy));
        if (platform::linkFile(s.live.c_str(), copy.c_str())) return copy;
        if (platform::File::nameTaken()) {
            record(JournalRecord::kSkip, keyOf(copy));
            continue;
        }
        std::unique_ptr<platform::File> in = platform::File::open(s.live.c_str(), "rb", s.live.c_str());
        std::unique_ptr<platform::File> out = platform::File::createNew(copy.c_str(), (s.live + kKeptTag).c_str());
        bool ok = in && out && platform::copyContents(*in, *out) && out->sync() && out->close();
        out.reset();
        if (ok && platform::copyFileAttributes(s.live.c_str(), copy.c_str())) return copy;
        if (platform::isPlainFile(copy.c_str())) platform::removeFile(copy.c_str());
        throw IOException(s.live.c_str());
    }
    throw IOException(s.live.c_str());
}

// Records how the change of s is taken back, and keeps what it replaces.
// false when there is nothing to do.
bool prepare(Staged& s, std::string& copy) {
    bool there = present(s.live, true);
    switch (s.kind) {
    case Staged::kFile:
        if (there && !isRealDirectory(s.live, true)) copy = keepCopy(s);
        else if (!there) record(JournalRecord::kCreate, s.key);
        return true;
    case Staged::kRemoval:
        if (!there || isRealDirectory(s.live, true)) return false;
        copy = keepCopy(s);
        return true;
    case Staged::kTree:
    case Staged::kEmptyDirectory:
        if (!isRealDirectory(s.live, true) || (s.kind == Staged::kEmptyDirectory && !isEmptyDirectory(s.live)))
            return false;
        copy = platform::uniqueNameBeside(s.live.c_str(), kKeptTag);
        record(JournalRecord::kKeep, s.key, keyOf(copy));
        return true;
    }
    return false;
}

void putInPlace(const Staged& s, const std::string& copy) {
    checkInterrupt();
    bool ok = true;
    switch (s.kind) {
    case Staged::kFile: ok = platform::replaceFile(s.temp.c_str(), s.live.c_str()); break;
    case Staged::kRemoval: ok = platform::removeFile(s.live.c_str()); break;
    case Staged::kTree:
    case Staged::kEmptyDirectory: ok = platform::moveFile(s.live.c_str(), copy.c_str()); break;
    }
    if (!ok) throw IOException(s.live.c_str());
}

void syncDirectories(const std::set<std::string>& dirs) {
    for (const std::string& dir : dirs)
        if (!platform::syncDirectory(dir.c_str())) throw IOException(dir.c_str());
}

// Puts one finished change in place now.
void publishNow(const Staged* s) {
    Staged change = *s;
    erase(s);
    std::string copy;
    if (!prepare(change, copy)) return;
    syncJournal();
    std::set<std::string> dirs{parentOf(change.key)};
    if (!copy.empty()) syncDirectories(dirs);
    putInPlace(change, copy);
    syncDirectories(dirs);
}

// The copies kept and the temporaries left go; with a journal, it says
// first that nothing is to be taken back any more.
void finishRecords(bool removeMadeDirectories) {
    Run& r = run();
    // The work elsewhere is done first: a run killed before its own journal
    // says so is still taken back there.
    if (r.journal && r.outside &&
        (!r.outside->append(JournalRecord{JournalRecord::kDone, std::string(), std::string()}) || !r.outside->sync()))
        throw IOException(r.outsideName.c_str());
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
    // What cannot be removed now is left to the next command, with the
    // journal that names it.
    bool removed = true;
    auto any = [](const JournalRecord&) { return true; };
    for (size_t at = 0; at < records.size(); ++at) {
        const JournalRecord& rec = records[at];
        if (rec.kind == JournalRecord::kKeep && !skipped.count(rec.second))
            removed = removeKeptCopy(afterMoves(rec.second, records, at, skipped, any)) && removed;
        if (rec.kind == JournalRecord::kFile && !skipped.count(rec.path))
            removed = removeMadeFile(afterMoves(rec.path, records, at, skipped, any)) && removed;
    }
    if (!removed && r.journal) r.keepJournal = true;
    if (removeMadeDirectories) {
        for (auto rec = records.rbegin(); rec != records.rend(); ++rec)
            if (rec->kind == JournalRecord::kDirectory && !skipped.count(rec->path))
                platform::removeDirectory(rec->path.c_str());
    }
}

// ---- roll-back of a journal found -------------------------------------------

// The checks a name from a journal passes before anything is done through it.
class JournalNames {
public:
    JournalNames(std::string root, std::string journal, std::string shown)
        : root_(std::move(root)), journal_(std::move(journal)), shown_(std::move(shown)) {}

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
        if (!ok && refused_.insert(*bad).second) errorMessage(kMsgJournalNameRefused, shown_.c_str(), bad->c_str());
        return ok;
    }

private:
    // Below the root, each component a plain name, each directory on the
    // way a directory itself (a link there could lead out of the tree).
    bool inside(const std::string& key) const {
        if (!inTree(root_, key)) return false;
        size_t i = root_.size() + 1;
        while (i <= key.size()) {
            size_t j = key.find('/', i);
            if (j == std::string::npos) j = key.size();
            if (!isPlainName(key.substr(i, j - i).c_str())) return false;
            // A directory that cannot be examined may be a link.
            if (j < key.size() && (platform::isSymbolicLink(key.substr(0, j).c_str()) || platform::examineFailed()))
                return false;
            i = j + 1;
        }
        return true;
    }
    static bool randomTail(const std::string& name, size_t from) {
        if (name.size() != from + kRandomPart) return false;
        for (size_t i = from; i < name.size(); ++i)
            if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= '0' && name[i] <= '9'))) return false;
        return true;
    }
    // A name the run makes: some name, then six random characters.
    static bool madeName(const std::string& key) {
        std::string name = key.substr(key.find_last_of('/') + 1);
        return name.size() > kRandomPart && randomTail(name, name.size() - kRandomPart);
    }
    // The name of a copy kept of live.
    static bool copyOf(const std::string& live, const std::string& copy) {
        std::string prefix = live + kKeptTag;
        return copy.compare(0, prefix.size(), prefix) == 0 && randomTail(copy, prefix.size());
    }

    std::string root_;
    std::string journal_;
    std::string shown_;  // the journal's name in messages
    std::set<std::string> refused_;
};

// Rolls back the journal held in j, below root, and removes it. An empty
// one is a journal whose run was killed before it recorded anything, or one
// a run has just made and not yet locked (it makes another when it finds
// this one gone): nothing to take back and nothing to say.
bool recoverFrom(JournalFile& j, const std::string& root, bool elsewhere = false);

// The journal of a run's work below another directory that a journal names
// (a plain file named like a journal): taken back in its own directory,
// its names checked against that one as every journal's are. Whether it
// said that the run had put everything in place.
bool recoverElsewhere(const std::string& path) {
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
bool recoverFrom(JournalFile& j, const std::string& root, bool elsewhere) {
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
        errorMessage(kMsgNotAJournal, j.path().c_str());
        j.remove();
        return false;
    }
    if (reading.unreadBytes) errorMessage(kMsgJournalDamaged, j.path().c_str(), std::to_string(reading.records.size()).c_str());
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
    JournalNames names(root, journalKey, j.path());
    undoRecords(reading.records, [&](const JournalRecord& r) { return names.usable(r); });
    if (!elsewhere) errorMessage(done ? kMsgInterruptedRunFinished : kMsgInterruptedRunRolledBack, command.c_str());
    j.remove();
    return done;
}

}  // namespace

// ---- the run ----------------------------------------------------------------

void nameRun(const char* command) { run().command = command ? command : ""; }

namespace {
// Makes the journal name below root and takes its lock; a journal of a run
// that ended there is taken back first. NULL with why set when it cannot.
std::unique_ptr<JournalFile> takeJournal(const std::string& name, const std::string& root, RunStart& why) {
    std::unique_ptr<JournalFile> journal;
    why = RunStart::kLocked;
    for (int attempt = 0; attempt < 3 && !journal; ++attempt) {
        bool existed = false;
        journal = JournalFile::create(name, &existed);
        if (journal) break;
        if (!existed) {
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
}  // namespace

RunStart beginRun(const char* configPath) {
    Run& r = run();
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
    } catch (const IOException&) {
        endRun();
        return RunStart::kFailed;
    }
    // The journal is found by the next command, however this run ends.
    if (!platform::syncDirectory(root.c_str())) {
        endRun();
        return RunStart::kFailed;
    }
    return RunStart::kBegun;
}

RunStart workBelow(const char* directory) {
    Run& r = run();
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
    if (!r.outside->append(JournalRecord{JournalRecord::kBegin, r.command, std::string()})) throw IOException(name.c_str());
    syncJournal();
    if (!platform::syncDirectory(root.c_str())) throw IOException(root.c_str());
    return RunStart::kBegun;
}

void publishRun() {
    Run& r = run();
    // Published already (the command did, before its closing message).
    if (!r.begun || (r.staged.empty() && r.records.empty())) return;
    checkInterrupt();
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
        std::unique_ptr<platform::File> f = platform::File::open(s.temp.c_str(), "rb", s.live.c_str());
        if (!f || !f->sync()) throw IOException(s.live.c_str());
        s.finished = true;
    }
    std::vector<std::string> copies(order.size());
    std::vector<bool> act(order.size());
    for (size_t k = 0; k < order.size(); ++k) act[k] = prepare(r.staged[order[k]], copies[k]);
    // The journal and the second names are on the disk before anything changes.
    syncJournal();
    syncDirectories(dirs);
    for (size_t k = 0; k < order.size(); ++k)
        if (act[k]) putInPlace(r.staged[order[k]], copies[k]);
    syncDirectories(dirs);
    r.staged.clear();
    finishRecords(false);
    disarmInterrupts();
}

void discardRun() {
    dropStagedVersions();
    try {
        finishRecords(true);
    } catch (const IOException&) {
        // The journal cannot say so: the next run takes everything back.
    }
}

void endRun() {
    Run& r = run();
    // A journal of the run's work elsewhere that stays is found through
    // the first one, which stays with it.
    if (!r.keepJournal && (!r.outside || r.outside->remove()) && r.journal) r.journal->remove();
    forgetRun();
}

void recoverInterruptedRun(const char* configPath) {
    std::string name = besideConfig(configPath, kJournalName);
    if (!present(name, true)) return;
    bool busy = false;
    std::unique_ptr<JournalFile> journal = JournalFile::openLocked(name, &busy);
    if (journal) recoverFrom(*journal, parentOf(keyOf(name)));
}

// ---- changes ----------------------------------------------------------------

bool stageNewFile(FileStream& out, const char* path, const char* seamName) {
    checkInterrupt();
    createdFiles().add(path);
    std::string made;
    std::unique_ptr<platform::File> f = makeFile(path, kStagedTag, seamName ? seamName : path, &made);
    if (!f) return false;
    // It takes the mode and owner of the file it replaces.
    bool replaces = platform::isRegularFile(path);
    if ((!replaces && platform::examineFailed()) || (replaces && !platform::copyFileAttributes(path, made.c_str()))) {
        f.reset();
        platform::removeFile(made.c_str());
        return false;
    }
    std::string key = keyOf(path);
    if (Staged* s = find(key)) {
        if (s->kind == Staged::kFile) platform::removeFile(s->temp.c_str());
        s->kind = Staged::kFile;
        s->temp = made;
        s->finished = false;
    } else {
        run().staged.push_back(Staged{Staged::kFile, path, key, made});
    }
    return out.adopt(std::move(f), made);
}

bool stageCopyOf(FileStream& out, const char* path) {
    checkInterrupt();
    createdFiles().add(path);
    std::string key = keyOf(path);
    if (Staged* s = find(key)) {
        if (s->kind != Staged::kFile) return false;  // the run removes it
        std::unique_ptr<platform::File> f = platform::File::open(s->temp.c_str(), "rb+", path);
        if (!f) return false;
        s->finished = false;
        return out.adopt(std::move(f), s->temp);
    }
    std::unique_ptr<platform::File> in = platform::File::open(path, "rb", path);
    if (!in) return false;
    std::string made;
    std::unique_ptr<platform::File> f = makeFile(path, kStagedTag, std::string(path) + kStagedTag, &made);
    if (!f) return false;
    bool ok =
        platform::copyContents(*in, *f) && platform::copyFileAttributes(path, made.c_str()) && f->seek(0, SEEK_SET);
    if (!ok) {
        f.reset();
        platform::removeFile(made.c_str());
        return false;
    }
    f->setSeamName(path);
    run().staged.push_back(Staged{Staged::kFile, path, key, made});
    return out.adopt(std::move(f), made);
}

void finishStagedFile(FileStream& out, const char* path) {
    bool ok = out.sync();
    out.close();
    // A close that failed (or a read of it that did) leaves it unsure.
    ok = ok && !out.failed();
    if (!ok) {
        dropStagedFile(path);
        throw IOException(path);
    }
    Staged* s = find(keyOf(path));
    if (!s) return;
    s->finished = true;
    if (atOnce()) publishNow(s);
}

void dropStagedFile(const char* path) {
    Staged* s = find(keyOf(path));
    if (!s || s->kind != Staged::kFile) return;
    platform::removeFile(s->temp.c_str());
    erase(s);
}

namespace {
void stageGoing(const char* path, Staged::Kind kind) {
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
        run().staged.push_back(Staged{kind, path, key, std::string()});
        s = &run().staged.back();
    }
    if (atOnce()) publishNow(s);
}
}  // namespace

void stageRemoval(const char* path) {
    if (!path || !*path) return;
    createdFiles().add(path);
    stageGoing(path, Staged::kRemoval);
}

void stageTreeRemoval(const char* path) {
    if (!path || !*path) return;
    // A link there goes as a link.
    bool link = platform::isSymbolicLink(path);
    answered(path, true);
    stageGoing(path, link ? Staged::kRemoval : Staged::kTree);
}

void stageDirectoryRemoval(const char* path) {
    if (!path || !*path) return;
    stageGoing(path, Staged::kEmptyDirectory);
}

std::string runView(const char* path) {
    if (!path) return std::string();
    Run& r = run();
    if (r.staged.empty()) return path;
    const Staged* s = find(keyOf(path));
    if (!s) return path;
    return s->kind == Staged::kFile ? s->temp : std::string();
}

bool existsInRun(const char* path) {
    std::string seen = runView(path);
    if (seen.empty()) return false;
    bool there = platform::fileExists(seen.c_str());
    answered(path, true);
    return there;
}

std::string stagedLiveName(const char* file) {
    if (!file) return std::string();
    for (const Staged& s : run().staged)
        if (s.kind == Staged::kFile && s.temp == file) return s.live;
    return std::string();
}

bool createScratchFile(FileStream& out, const std::string& base, const char* seamName) {
    checkInterrupt();
    std::string made;
    std::unique_ptr<platform::File> f = makeFile(base, "", seamName ? seamName : base, &made);
    return out.adopt(std::move(f), made);
}

bool makeRunDirectory(const char* path) {
    if (!path || !*path || present(path, true)) return platform::makeDirectory(path);
    std::string key = keyOf(path);
    record(JournalRecord::kDirectory, key);
    bool made = platform::makeDirectory(path);
    if (!made) record(JournalRecord::kSkip, key);
    return made;
}

bool moveForRun(const char* from, const char* to) {
    std::string target = keyOf(to);
    record(JournalRecord::kMove, keyOf(from), target);
    if (platform::moveFile(from, to)) return true;
    record(JournalRecord::kSkip, target);
    return false;
}

PublishAtOnce::PublishAtOnce() { ++run().atOnce; }
PublishAtOnce::~PublishAtOnce() { --run().atOnce; }

// ---- back-out ---------------------------------------------------------------

void rollBackRun() {
    Run& r = run();
    dropStagedVersions();
    std::vector<JournalRecord> records;
    records.swap(r.records);
    undoRecords(records, [](const JournalRecord&) { return true; });
}

void backOutFile(const char* path) {
    if (!path) return;
    std::string key = keyOf(path);
    dropStagedFile(path);
    Run& r = run();
    std::set<std::string> skipped = skippedPaths(r.records);
    for (auto rec = r.records.rbegin(); rec != r.records.rend(); ++rec) {
        if (rec->path != key) continue;
        if (rec->kind == JournalRecord::kKeep && !skipped.count(rec->second)) restore(rec->path, rec->second);
        if (rec->kind == JournalRecord::kCreate && platform::isPlainFile(key.c_str())) platform::removeFile(key.c_str());
    }
}

void discardBackups() {
    // A begun run keeps its copies until it has put everything in place.
    if (run().begun) return;
    finishRecords(false);
}

void resetPublication() { forgetRun(); }
#endif
