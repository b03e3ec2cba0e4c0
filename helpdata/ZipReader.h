// ZipReader: reads single stored members out of a component archive (a ZIP
// file whose members are stored without compression).
//
// Every read opens the archive anew and closes it before returning. The
// first lookup walks the central directory in large pieces and compares the
// names where they lie (nothing is kept per entry); a reader asked again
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
// Result codes of readMember, loadMember and checkMember:
//   0   the member was read
//   1   the reader has no archive path
//   2   the archive file cannot be opened for reading
//   3   no end-of-central-directory record was found, or the archive is
//       invalid: a central directory entry or the member it describes does
//       not fit in the archive
//   4   the member is not in the central directory
//   5   reading the member's local header or data failed (also when its
//       name, extra field or data would run past the end of the archive)
//   6   the member is stored compressed (its central directory entry names
//       a method other than 0); its bytes are not read
//   213 check only: the member is present (compressed or not)
#ifndef KOH_HELPDATA_ZIPREADER_H
#define KOH_HELPDATA_ZIPREADER_H

#include <cstdint>
#include <memory>

#include "string/RString.h"

class EditBuffer;
class FileStream;

class ZipReader {
public:
    enum Result {
        kRead = 0,
        kNoPath = 1,
        kCannotOpen = 2,
        kNoEndRecord = 3,
        kNotFound = 4,
        kReadFailed = 5,
        kCompressed = 6,
        kPresent = 213,
    };

    // The member found by the last read.
    struct EntryInfo {
        uint32_t size = 0;              // from the local header
        char* data = nullptr;           // size + 1 bytes, NUL after size
        int64_t localHeaderOffset = 0;  // negative: not found
        int64_t dataOffset = 0;         // negative: reading failed
    };

    explicit ZipReader(const char* path);  // NULL: no archive
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Clears the entry record (frees data that was not handed over).
    void reset();
    // 0, 1, 2 or 3; on 0 the archive is open and its end record found.
    int open();
    // Lower-cases the letters A to Z of name in place. With checkOnly the
    // member's local header and data are not read (213 when present).
    int readMember(char* name, bool checkOnly);
    // Reads the member named (with "\\" taken as "/") into buffer: on 0 the
    // member's bytes become its text (NUL-terminated, length = member size),
    // the running total moves by the new length minus the old and the name
    // becomes a copy of name. The code is stored as the buffer's last result;
    // on any other code the buffer's text is left alone.
    int loadMember(EditBuffer& buffer, const char* name);
    // 213 when present, 4 when absent, 1 to 3 for archive errors. name must
    // use "/" separators; it is not changed.
    int checkMember(const char* name);
    // 0 without a path; 1 when the archive was opened before; else whether
    // the file exists.
    int exists();
    // The members (lower-cased) matching pattern ("*" any run, "?" any one;
    // "*.*" is taken as "*"), each followed by one blank, in central
    // directory order; names shorter than the position of the pattern's
    // first wildcard are left out. Empty when the archive cannot be read.
    RString listMembers(const char* pattern);
    // The number of members stored compressed; -1 when the archive cannot
    // be read.
    int countCompressedMembers();

    const char* path() const { return path_; }
    const EntryInfo& entry() const { return *entry_; }
    // Offset of the central directory, valid after a successful open.
    uint32_t centralDirectoryOffset() const { return centralDirectoryOffset_; }

    struct Directory;

private:
    bool findEndRecord();
    template <class Visit>
    bool walkDirectory(Visit visit);
    bool readDirectory();
    // kRead (the entry record holds the member's local header offset),
    // kNotFound, or kNoEndRecord for a directory with an entry that does not fit.
    int findEntry(char* name);
    int64_t readEntryData();
    void closeArchive();

    char* path_;
    uint32_t centralDirectoryOffset_ = 0;
    EntryInfo* entry_;
    FileStream* stream_ = nullptr;
    bool openedBefore_ = false;
    // The archive as last opened: its length, end record and directory.
    int64_t archiveLength_ = 0;
    int64_t endRecordOffset_ = 0;
    unsigned char endRecord_[22] = {};
    std::unique_ptr<Directory> directory_;
    int lookups_ = 0;          // since the archive was last found changed
    uint16_t foundMethod_ = 0;  // compression method of the entry found
};

#endif
