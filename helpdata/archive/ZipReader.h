// ZipReader: reads single stored members out of a component archive (a ZIP
// file whose members are stored without compression).
//
// Every read opens the archive anew and closes it before returning (a
// member opened for reading in pieces keeps it open until its last byte).
// Everything is read at its offset, straight into the buffer that keeps it,
// or mapped where it lies (a large directory, a large page: mapMember).
// The first lookup walks the central directory (mapped when it is larger
// than one piece of 64 KB, read in pieces otherwise, and read again in
// pieces when the file shrinks under the mapping), compares the names where
// they lie (nothing is kept per entry) and stops at the member (the first
// entry of its name); a reader asked again
// reads the directory once more into an index by name and keeps it for as
// long as the archive's end record and length stay the same, so each
// further lookup costs one hash probe and reading k members costs k member
// reads. Nothing is inflated and no CRC is checked: a stored member yields
// as many bytes after its local header as the local header's uncompressed
// size gives; a member stored compressed is not read.
//
// Member names are compared with the letters A to Z folded to a to z on
// both sides and "/" separators; entries with a compressed size of 0
// (directories, empty members) are never found and never listed.
//
// readMember, loadMember and checkMember answer with a Result; its values
// are the archive reader's codes (kohwebx's Check exits with them).
//
// A failure of the system (an archive that is there but cannot be opened
// or examined, a read or seek of it that fails, its central directory
// included) is no answer about the archive: a read answers kReadFailed,
// never kNotFound, and failedToRead() tells it apart. The reader tells its FileAccess of such a failure
// (FileAccess::archiveUnreadable): in kohcfg that fails the run, with
// kMsgArchiveUnreadable (111) naming the archive and the system's text.
#ifndef KOH_HELPDATA_ARCHIVE_ZIPREADER_H
#define KOH_HELPDATA_ARCHIVE_ZIPREADER_H

#include <cstdint>
#include <memory>

#include "platform/file.h"
#include "string/RString.h"

class EditBuffer;
class FileAccess;
class FileStream;

class ZipReader {
public:
    // The end of central directory record, without its comment.
    static constexpr int kEndRecordSize = 22;

    enum Result : int {
        kRead = 0,        // the member was read
        kNoPath = 1,      // the reader has no archive path
        kCannotOpen = 2,  // the archive file cannot be opened for reading
        // No end-of-central-directory record was found, or the archive is
        // invalid: a central directory entry or the member it describes does
        // not fit in the archive.
        kNoEndRecord = 3,
        kNotFound = 4,  // the member is not in the central directory
        // Reading the archive failed (its end record, central directory,
        // the member's local header or data), or the member's name, extra
        // field or data would run past the end of the archive.
        kReadFailed = 5,
        // The member is stored compressed (its central directory entry names
        // a method other than 0); its bytes are not read.
        kCompressed = 6,
        kPresent = 213,  // check only: the member is present (compressed or not)
    };

    // The member found by the last read.
    struct EntryInfo {
        uint32_t size = 0;              // from the local header
        std::unique_ptr<char[]> data;   // size + 1 bytes, NUL after size
        int64_t localHeaderOffset = 0;  // negative: not found
        int64_t dataOffset = 0;         // negative: reading failed
    };

    // The archive at path (NULL: no archive), opened through files, which
    // must outlive the reader.
    ZipReader(FileAccess& files, const char* path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Clears the entry record (frees data that was not handed over).
    void reset();
    // kRead, kNoPath, kCannotOpen, kNoEndRecord, or kReadFailed when a
    // read or seek of the archive failed; on kRead the archive is open and
    // its end record found. A file that is not a regular file (a FIFO, a
    // device) is opened without waiting and refused before anything is
    // read: kCannotOpen, a failure of the system ("not a regular file")
    // that failedToRead() and notRegularFile() tell.
    Result open();
    // Lower-cases the letters A to Z of name in place. With checkOnly the
    // member's local header and data are not read (kPresent when present).
    Result readMember(char* name, bool checkOnly);
    // Reads the member named (with "\\" taken as "/") into buffer: on kRead the
    // member's bytes become its text (NUL-terminated, length = member size),
    // the running total moves by the new length minus the old and the name
    // becomes a copy of name. The code is stored as the buffer's last result;
    // on any other code the buffer's text is left alone.
    Result loadMember(EditBuffer& buffer, const char* name);
    // As loadMember, but a member larger than 16 KB is mapped into the
    // buffer (EditBuffer::takeMapping) instead of read, when the system maps
    // the archive: its bytes are then read only where they are used, and
    // the buffer tells (lost()) when the archive shrank under them.
    Result mapMember(EditBuffer& buffer, const char* name);
    // Finds the member named (with "\\" taken as "/") and checks that its
    // bytes lie inside the archive, without reading them: on kRead the
    // archive is left open at them and readOpenMember hands them out piece
    // by piece, entry().size in all. The other codes are loadMember's (the
    // archive is closed).
    Result openMember(const char* name);
    // Up to n more bytes of the member openMember found; 0 once all were
    // given or a read failed. The archive is closed after the last byte.
    size_t readOpenMember(void* buffer, size_t n);
    // kPresent when present, kNotFound when absent, kNoPath to kNoEndRecord
    // for archive errors, kReadFailed when the archive could not be read.
    // name must use "/" separators; it is not changed.
    Result checkMember(const char* name);
    // kAbsent without a path, a file or with a directory there; kPresent
    // when the archive was opened before or opens through the FileAccess
    // (filePresence); kUnknown when the system failed to open it.
    platform::Presence presence();
    // Whether the last question (presence, a read, check or listing) met a
    // failure of the system rather than an answer.
    bool failedToRead() const;
    // Whether the last open met a file that is not a regular file.
    bool notRegularFile() const { return notRegular_; }
    // The members (lower-cased) matching pattern ("*" any run, "?" any one;
    // "*.*" is taken as "*"), each followed by one blank, in central
    // directory order; names shorter than the position of the pattern's
    // first wildcard are left out. Empty when the archive cannot be read.
    RString listMembers(const char* pattern);
    // The number of members stored compressed; -1 when the archive cannot
    // be read.
    int countCompressedMembers();

    const char* path() const { return path_.get(); }
    const EntryInfo& entry() const { return entry_; }
    // Offset of the central directory, valid after a successful open.
    uint32_t centralDirectoryOffset() const { return centralDirectoryOffset_; }

    struct Directory;

private:
    // How a walk of the central directory ended: at its end, at an entry
    // that does not fit, or at a read of the archive that failed.
    enum class Walk { kWhole, kInvalid, kFailed };

    // false when there is none or the archive could not be read
    // (the stream has failed).
    bool findEndRecord();
    template <class Visit>
    Walk walkDirectory(Visit&& visit, const unsigned char* mapped = nullptr);
    template <class Visit>
    Walk walkMapped(Visit& visit, bool* lost);
    // false when a read of the directory failed (nothing is kept).
    bool readDirectory();
    // kRead (the entry record holds the member's local header offset),
    // kNotFound, kNoEndRecord for a directory with an entry that does not
    // fit, or kReadFailed.
    Result findEntry(char* name);
    // Reads the member's local header and positions the archive at its
    // data (entry size and data offset set); false when the header cannot
    // be read or the data would run past the archive's end.
    bool seekEntryData();
    // readMember up to the member's data: on kRead the archive is open at
    // its first byte; on any other code it is closed.
    Result findMember(char* name, bool checkOnly);
    // readMember after findMember: the member's bytes read into the entry
    // record; the archive is closed.
    Result readFoundMember();
    // loadMember, or mapMember with mapLarge.
    Result loadInto(EditBuffer& buffer, const char* name, bool mapLarge);
    void closeArchive();
    // Tells the FileAccess when failedToRead() (FileAccess::archiveUnreadable).
    void failOnSystemError();

    FileAccess& files_;
    std::unique_ptr<char[]> path_;
    uint32_t centralDirectoryOffset_ = 0;
    EntryInfo entry_;
    std::unique_ptr<FileStream> stream_;
    bool openedBefore_ = false;
    // The archive as last opened: its length, end record and directory.
    int64_t archiveLength_ = 0;
    int64_t endRecordOffset_ = 0;
    unsigned char endRecord_[kEndRecordSize] = {};
    std::unique_ptr<Directory> directory_;
    int lookups_ = 0;                       // since the archive was last found changed
    uint16_t foundMethod_ = 0;              // compression method of the entry found
    uint32_t unreadBytes_ = 0;              // of the member openMember found
    platform::SystemError examineFailure_;  // presence() could not tell
    bool notRegular_ = false;               // open() met a FIFO or a device
};

#endif
