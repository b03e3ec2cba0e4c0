// The journal of a kohcfg run: "kohelp.jnl" beside "kohelp.cfg". A run
// writes it before its first change to the disk and adds a record before
// each further one, so that the next run that finds it, with no run holding
// its lock, can take back what a killed run (SIGKILL, a crash, a power loss)
// left half done.
//
// Format: the line "KOHJNL 1", then one line per record:
//   KIND FIELD [FIELD] CRC
// KIND is a word (below); each FIELD is its length in decimal, ":" and its
// bytes (so any byte but NUL may occur in it); CRC is the CRC-32 of the
// line's bytes before the blank that precedes it, in 8 lower-case hex
// digits; the line ends with LF. A record that does not read in full, with
// its CRC, ends what the journal says: the rest is damage.
//
// Records; every path is the one spelling of its name on the disk (links
// and ".." resolved), relative to the journal's directory when it lies
// below it (so that a directory moved or copied is taken back where it is),
// else absolute:
//   begin COMMAND    the run began: the command word as typed
//   file PATH        the run is about to make the file PATH (a temporary,
//                    or a copy): taking back removes it
//   dir PATH         the run is about to make the directory PATH: taking
//                    back removes it when it is empty
//   skip PATH        PATH was there already: the run did not make it
//   keep LIVE COPY   the file (or directory) LIVE is about to be replaced or
//                    removed; its old state is kept at COPY: taking back
//                    puts COPY back in its place
//   create LIVE      a file is about to be put at LIVE, where there is none:
//                    taking back removes it
//   move FROM TO     FROM is about to be renamed to TO: taking back renames
//                    it back when TO is there and FROM is not
//   done             every change is in place: nothing is taken back any
//                    more, only the copies and temporaries left are removed
//   journal PATH     the run works below the directory of PATH too, outside
//                    this journal's: what it changes there is recorded in
//                    the journal PATH (named like this one), which is taken
//                    back with this one
#ifndef KOH_HELPDATA_PUBLISH_JOURNAL_H
#define KOH_HELPDATA_PUBLISH_JOURNAL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "helpdata/files/SystemFiles.h"  // kJournalName
#include "platform/errors.h"

namespace platform {
class File;
}  // namespace platform

struct JournalRecord {
    enum Kind { kBegin, kFile, kDirectory, kSkip, kKeep, kCreate, kMove, kDone, kJournal };
    Kind kind;
    std::string path;    // kBegin: the command word; kJournal: the other journal
    std::string second;  // kKeep: the copy; kMove: the new name
};

// One record as a line of the journal, and the lines of a journal read back.
std::string encodeJournalRecord(const JournalRecord& record);
struct JournalReading {
    bool header = false;                 // the journal's first line is there
    std::vector<JournalRecord> records;  // the records read in full, in order
    size_t unreadBytes = 0;              // bytes after the last record read in full
    bool damaged() const { return !header || unreadBytes != 0; }
};
JournalReading readJournalText(const std::string& text);
// The CRC-32 (IEEE 802.3) of n bytes.
uint32_t crc32Of(const void* data, size_t n);

// The journal's file, held open and locked while a run writes it.
class JournalFile {
public:
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // Makes the journal at path exclusively and takes its lock (waiting a
    // moment for a command that reads it). NULL when a journal is there, or
    // the one made was lost to another run or cannot be locked (existed set:
    // look again), or the file cannot be made (why says why).
    static std::unique_ptr<JournalFile> create(const std::string& path, bool* existed, platform::SystemError* why);
    // Opens the journal at path and takes its lock. NULL when there is none
    // (busy false), or when another process holds its lock (busy true).
    static std::unique_ptr<JournalFile> openLocked(const std::string& path, bool* busy);

    // One record written at the end (a short write fails).
    platform::Outcome append(const JournalRecord& record);
    // Everything appended is on the disk.
    platform::Outcome sync();
    // The whole file into text; false when it cannot be read to its end.
    bool readAll(std::string& text);
    // Removes the journal (while it is still held) and closes it; false
    // when it is still there, why (when given) saying what refused it.
    bool remove(platform::SystemError* why = nullptr);
    const std::string& path() const { return path_; }

private:
    JournalFile(std::unique_ptr<platform::File> file, std::string path);
    std::unique_ptr<platform::File> file_;
    std::string path_;
};

#endif
