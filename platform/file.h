// Files and directories, as the help system expects them of its platform.
//
// Every path given to these calls is a system path (see path.h): "\" or "/"
// separators, an optional drive, looked up without case after an exact miss.
// Every call that can fail says so in its own answer, with the system's
// reason (SystemError, errors.h): an Outcome, an Opened, a PathAnswer, or
// the failure kept by the object that met it (File, DirReader).
// Every descriptor opened here is close-on-exec.
#ifndef KOH_PLATFORM_FILE_H
#define KOH_PLATFORM_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/errors.h"

namespace platform {

class File;

// Bytes of an open file mapped into memory (File::map), read where they lie
// instead of being copied out. Unmapped when the object goes. A file that
// shrinks while it is mapped takes the mapped bytes past its new end away:
// a read of such a byte is no fault but gives 0, and marks the mapping
// lost, so that whatever was read from it is known to be unsound.
class Mapping {
public:
    Mapping() = default;
    ~Mapping();
    Mapping(Mapping&& other) noexcept;
    Mapping& operator=(Mapping&& other) noexcept;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    explicit operator bool() const { return base_ != nullptr; }
    const unsigned char* data() const { return static_cast<const unsigned char*>(base_) + skip_; }
    size_t size() const { return length_ - skip_; }
    // Whether bytes of it may have been read as 0 since it was made: a byte
    // read was gone, or the file is now shorter than the bytes mapped.
    bool lost() const;
    // Asks the system to read the pages of it that are not in memory in
    // huge pages (2 MB), which this mapping and every later one of the file
    // then map whole, for a small part of the work of mapping them page by
    // page. A mapping smaller than a huge page is left as it is: read ahead
    // so, it would read more of the file than it maps.
    void preferHugePages() const;

private:
    friend class File;
    // bytes at offset of the open descriptor fd; empty when the system
    // refuses to map them.
    static Mapping ofDescriptor(int fd, int64_t offset, size_t bytes);
    void release();
    void* base_ = nullptr;  // page-aligned
    size_t length_ = 0;     // mapped from base_
    size_t skip_ = 0;       // bytes before the first one asked for
    int slot_ = -1;         // where the fault handling finds it
    int fd_ = -1;           // the file's, to tell whether it shrank
    int64_t end_ = 0;       // offset in the file of the end of the bytes asked for
};

// The answer of an open or a create: the file, or the failure that kept
// it from being opened. It hands the file over as a std::unique_ptr<File>.
class Opened {
public:
    Opened(std::unique_ptr<File> file);  // NOLINT(google-explicit-constructor): a file opened is the answer
    explicit Opened(const SystemError& failure) : failure_(failure) {}
    Opened(Opened&&) noexcept;
    Opened& operator=(Opened&&) noexcept;
    ~Opened();
    explicit operator bool() const { return file_ != nullptr; }
    File* operator->() const { return file_.get(); }
    File* get() const { return file_.get(); }
    // The file, handed over (null when it was not opened).
    operator std::unique_ptr<File>() &&;  // NOLINT(google-explicit-constructor)
    std::unique_ptr<File> take();
    const SystemError& error() const { return failure_; }
    friend bool operator==(const Opened& o, std::nullptr_t) { return !o; }
    friend bool operator!=(const Opened& o, std::nullptr_t) { return static_cast<bool>(o); }

private:
    std::unique_ptr<File> file_;
    SystemError failure_;
};

// An open file. Modes are those of fopen: "r", "w", "a", each with an
// optional "+", and "b" for binary; without "b" the file is in text mode:
// reads turn CR LF into LF and writes turn LF into CR LF.
// Opening a directory fails (kErrSystem), as on Windows. An open for
// reading only never waits (a FIFO without a writer opens at once);
// isRegularFile() tells a regular file from a FIFO or a device.
// Writes go to the system at once: a short write is reported by the call
// that made it, never later at close.
class File {
public:
    static Opened open(const char* path, const char* mode);
    // The same, the fault seam naming the file seamName (path for NULL), so
    // that a file opened under another name counts as the one it stands for.
    static Opened open(const char* path, const char* mode, const char* seamName);
    // The process's standard output (binary): one object for the process,
    // never destroyed, owned by no caller. Never closed by close().
    static File& standardOutput();

    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Re-opens this object on another (or the same) file, as freopen does,
    // the fault seam naming it seamName (path for NULL). On failure the
    // object is left closed with the failure kept (failure()).
    bool reopen(const char* path, const char* mode, const char* seamName = nullptr);

    // A new, empty file made exclusively under a unique name, open for
    // binary writing: dir + "\\" + prefix + six random characters (just the
    // prefix and the characters when dir is empty). The name is never one
    // that exists, and nothing is created through a link planted there. The
    // mode is the one the process's umask gives (0666 less the umask).
    // *created receives the path in the caller's spelling.
    // The fault seam names the file dir + "\\" + prefix, so its opens and
    // writes are counted and failed whatever the random part.
    static Opened createUnique(const char* dir, const char* prefix, std::string* created);
    // The same in the directory of path, the prefix being path's last
    // component followed by tag ("kohelp.cfg" + ".kohbak"); the fault seam
    // names it path + tag.
    static Opened createBeside(const char* path, const char* tag, std::string* created);
    // A new, empty file made exclusively at exactly path (uniqueNameBeside
    // gives such names), open for reading and writing in binary mode: never
    // an existing file, never through a link planted there; the mode is the
    // one the umask gives. The fault seam names it seamName (path for NULL).
    // A name that exists fails with error().nameTaken().
    static Opened createNew(const char* path, const char* seamName = nullptr);

    // Bytes read: fewer than asked at the end of the file (atEnd()) or when
    // the system's read failed (failed(), failure()), never the one
    // taken for the other.
    size_t read(void* buffer, size_t bytes);
    // Up to bytes bytes at offset, read straight into buffer: the position
    // and the read buffer stay as they are (binary files). Fewer at the end
    // of the file (atEnd()) or on failure (failed()), as read. The fault
    // seam counts it as a read.
    size_t readAt(int64_t offset, void* buffer, size_t bytes);
    // bytes bytes at offset of a regular file open for reading in binary,
    // mapped read-only (the position stays). An empty mapping when the
    // system refuses to map the file, which stays sound: the caller reads
    // the bytes instead. The fault seam counts it as a read; a read it
    // fails fails the file, as readAt.
    Mapping map(int64_t offset, size_t bytes);
    size_t write(const void* buffer, size_t bytes);  // bytes written; short on failure
    // Bytes of memory to write.
    struct Piece {
        const void* data;
        size_t size;
    };
    // Writes the pieces one after the other, straight from where they lie
    // (as few calls of the system as it takes them in): the bytes written,
    // short on failure, as write. Binary files only; the fault seam counts
    // it as one write of all the bytes.
    size_t writePieces(const Piece* pieces, size_t count);
    // origin: SEEK_SET, SEEK_CUR or SEEK_END. The file keeps its own
    // position: a target inside the bytes already buffered, and tell(), ask
    // nothing of the system.
    bool seek(long offset, int origin);
    long tell();   // the position, or -1 on failure
    bool flush();  // false only when the file is not open
    // Makes the bytes written so far durable on the disk (fsync): a rename
    // that follows never puts a file in place whose bytes are not stored.
    Outcome sync();
    // Takes the exclusive advisory lock of this open file without waiting:
    // done when this object holds it now; kErrLocked when another open file
    // (another process) holds it, another failure when the system refuses. The lock is this open file's: it goes when the
    // file is closed or the process ends, however it ends.
    // The fault seam counts it as a lock of the file.
    Outcome tryLock();
    // Whether this open file is the one that path names now (the same file,
    // still linked under that name; a link at path is not followed).
    bool isAt(const char* path) const;
    // From now on the fault seam names this file name.
    void setSeamName(const char* name) { logicalName_ = name ? name : ""; }
    // The object stays valid. false when the close of a file opened for
    // writing failed (the descriptor goes all the same).
    bool close();
    bool atEnd() const { return eof_; }
    // Whether a read, a write, a seek or the close of this file failed.
    bool failed() const { return error_; }
    // The first such failure, with the system's reason.
    const SystemError& failure() const { return failure_; }
    bool isStandardOutput() const { return isStdout_; }
    // Whether the file opened is a regular file (one made here always is).
    bool isRegularFile() const { return regular_; }
    bool isOpen() const { return fd_ >= 0; }
    const std::string& hostName() const { return hostName_; }

private:
    friend Outcome copyFile(const char* source, const char* destination);
    File() = default;
    static Opened createIn(const std::string& dir, char separator, const std::string& prefix, std::string* created);
    // The object of a file just made on descriptor fd, open for writing (and
    // reading when readable).
    static std::unique_ptr<File> newlyMade(int fd, bool readable, const std::string& hostName,
                                           const std::string& logicalName);
    bool openMode(const char* path, const char* mode);
    size_t rawRead(void* buffer, size_t bytes);
    // One read of the descriptor into buffer: the bytes read, 0 at the end
    // (eof_ set) or on a failure (kept).
    size_t readOnce(char* buffer, size_t bytes);
    size_t rawWrite(const void* buffer, size_t bytes);
    void dropReadBuffer();
    // lseek, the position kept (unknown on failure, the failure kept).
    bool moveTo(int64_t offset, int origin);
    // Marks the file failed with why (the first failure is kept); false.
    bool fail(const SystemError& why);
    bool failErrno(int posixErrno) { return fail(SystemError::fromErrno(posixErrno)); }

    static constexpr int64_t kUnknownPosition = -1;

    int fd_ = -1;
    // The descriptor's position, as the reads, writes and seeks made it;
    // kUnknownPosition where the system must be asked (standard output,
    // appends).
    int64_t pos_ = kUnknownPosition;
    bool text_ = false;
    bool readable_ = false;
    bool writable_ = false;
    // Read-only files read in small pieces through the read buffer; a
    // regular one is read at the position kept here (the descriptor's own
    // is never moved).
    bool buffered_ = false;
    bool positional_ = false;
    bool regular_ = false;
    bool eof_ = false;
    bool error_ = false;
    SystemError failure_;
    bool isStdout_ = false;
    std::string hostName_;     // the path as opened on this system
    std::string logicalName_;  // the caller's spelling, for the fault seam
    // Read buffer (read-only files only; made at the first small read).
    std::unique_ptr<char[]> rbuf_;
    size_t rpos_ = 0, rlen_ = 0;
    bool pendingCR_ = false;  // text mode: a CR read at the end of a chunk
};

// File-system operations. An Outcome is done or failed with its reason;
// a question (yes or no) cannot tell "no" from "could not look": a reader
// that must tell them apart asks examinePath or examineName.

// What a question about a path found: something there, nothing there (no
// such file, or nothing a link there leads to), or no answer because
// examining it failed (the error says why). Only kAbsent lets a reader go
// on as if the file were not there.
enum class Presence { kPresent, kAbsent, kUnknown };
struct PathAnswer {
    Presence presence = Presence::kAbsent;
    bool directory = false;
    bool regular = false;
    bool link = false;  // examineName: the name is a symbolic link
    int64_t size = -1;  // of a regular file
    SystemError error;  // kUnknown: why

    bool there() const { return presence == Presence::kPresent; }
    bool unknown() const { return presence == Presence::kUnknown; }
};
// Examines path, following links; the fault seam counts it as a stat.
PathAnswer examinePath(const char* path);
// Examines the name itself: a link there is the answer (link), not followed.
PathAnswer examineName(const char* path);

bool fileExists(const char* path);  // any kind of object
bool isDirectory(const char* path);
bool isRegularFile(const char* path);
// The size of a regular file; -1 when it cannot be examined.
int64_t fileSize(const char* path);
Outcome removeFile(const char* path);
// Copies source over destination (created or overwritten), as CopyFile with
// overwriting allowed; the copy is written to a unique new file beside the
// destination (File::createBeside with ".kohcopy"; the fault seam counts its
// writes as the destination's) and renamed into place, so a failed copy
// leaves an existing destination untouched. An existing destination keeps
// its mode and owner; a new one gets the mode the umask gives.
Outcome copyFile(const char* source, const char* destination);
// The rest of in appended to out; failed on a failed read or a short write.
Outcome copyContents(File& in, File& out);
// Renames; fails when the destination exists (as MoveFile).
Outcome moveFile(const char* source, const char* destination);
// Renames, replacing an existing destination atomically (a file or an empty
// directory; a directory onto a name that does not exist). The fault seam
// counts it as a rename to destination.
Outcome replaceFile(const char* source, const char* destination);
// A second name newPath for the object at path (a hard link), made
// exclusively: fails (error().nameTaken()) when newPath exists. A link at
// path gets the second name itself; it is never followed.
Outcome linkFile(const char* path, const char* newPath);
// Makes the directory's entries (files made, renamed or removed in it)
// durable on the disk.
Outcome syncDirectory(const char* path);
// The name of a new file beside path: path followed by tag and six random
// characters (lower-case letters and digits). Nothing is made.
std::string uniqueNameBeside(const char* path, const char* tag);
// Whether path itself names a regular file (a link there is not followed).
bool isPlainFile(const char* path);
// Whether the two names are one file (links at them are not followed).
bool sameFile(const char* a, const char* b);
Outcome makeDirectory(const char* path);    // one level
Outcome removeDirectory(const char* path);  // an empty one
Outcome changeDirectory(const char* path);  // a drive letter is ignored
// Whether changeDirectory could enter path (a directory the process may
// search), without entering it; failed with the reason it could not.
Outcome canEnterDirectory(const char* path);
// The current directory; "" when it cannot be read.
std::string currentDirectory();
// A new, empty file made exclusively in dir with the given prefix, readable
// and writable by the user only. Its path in the system's spelling
// (dir + "\\" + name); "" on failure.
std::string makeTempFile(const char* dir, const char* prefix);
// A copy of the file at path in a new file beside it (File::createBeside
// with tag), with path's mode and, where the process may set them, its owner
// and group, so that renaming the copy back over path restores the file as
// it was. The copy's path in *copy; on failure nothing is left.
Outcome copyBeside(const char* path, const char* tag, std::string* copy);
// Gives the file at to the permission bits of the file at from and, where
// the process may set them, its owner and group, ACLs and extended
// attributes (copyExtendedAttributes, attributes.h). to is never followed: a
// link there, or anything but a regular file, fails.
Outcome copyFileAttributes(const char* from, const char* to);
// true when path itself is a symbolic link (the link is not followed).
bool isSymbolicLink(const char* path);
// Removes path and, when it is a directory, everything below it. A symbolic
// link, wherever it is met, is removed as a link and never followed. Done
// when path is gone afterwards (also when it was not there).
Outcome removeTree(const char* path);
// The temporary directory: TEMP, else TMP, else "/tmp".
std::string tempDirectory();

// One item of a directory, as find-first/find-next returns it.
struct DirItem {
    std::string name;
    bool directory = false;
    uint64_t size = 0;
};

// Iterates a directory's items, "." and ".." included (returned first, as
// Windows returns them), the rest in the order the file system gives.
class DirReader {
public:
    DirReader() = default;
    ~DirReader();
    DirReader(const DirReader&) = delete;
    DirReader& operator=(const DirReader&) = delete;
    // Failed when it cannot be read. The fault seam counts it as an open of
    // directory.
    Outcome open(const char* directory);
    // false at the end, or when the directory or an item of it cannot be
    // read (failed() tells which).
    bool next(DirItem& item);
    // Whether the items stopped because the directory could not be read, or
    // an item of it examined, not at the end; failure() says why.
    bool failed() const { return failure_.failed(); }
    const SystemError& failure() const { return failure_; }
    void close();

private:
    void* dir_ = nullptr;
    std::string host_;
    std::string shown_;  // the caller's spelling, for the fault seam
    int dotsLeft_ = 0;
    SystemError failure_;
};

}  // namespace platform

#endif
