// FileList: a sorted list of a directory's files and subdirectories,
// optionally filtered by a wildcard pattern (files only) and by kind, and
// optionally descending into subdirectories; it can delete what it lists.
//
// Order: the directory's files, then each subdirectory followed at once by
// its own (recursively ordered) entries; within a directory files come
// before directories and names compare without case.
#ifndef KOH_HELPDATA_FILES_FILELIST_H
#define KOH_HELPDATA_FILES_FILELIST_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "helpdata/files/FileListEntry.h"

class DirScan;

class FileList {
public:
    enum Type { kFiles = 1, kDirectories = 2, kBoth = 3 };

    // Scans directory (best absolute) for pattern ("*" any run, "?" any one,
    // files only; NULL or "*.*" for all), keeping entries of the type and
    // descending depth levels (0: none; a negative depth scans nothing).
    // With depth > 0 directories are kept whatever the type. "." and ".."
    // never appear; dotEntries is handed on to the sub-scans and has no other
    // effect. A directory that is not there gives an empty list; one that
    // cannot be read or examined an empty or short one that failed(). The
    // scan never changes the process's current directory.
    FileList(const char* directory, const char* pattern, int type, int depth, int dotEntries);
    ~FileList();
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;

    // A copy of the name under the file (directory) cursor, NULL at the
    // end; with advance the cursor moves on to the next file (directory).
    std::unique_ptr<char[]> nextFile(bool advance);
    std::unique_ptr<char[]> nextDirectory(bool advance);
    // Calls visit with the name of each file (directory) from the cursor on,
    // moving the cursor past it.
    void eachFile(const std::function<void(const char* name)>& visit);
    void eachDirectory(const std::function<void(const char* name)>& visit);
    // The item under the file (1), directory (2) or general (3) cursor.
    FileItem* nextItem(int cursorKind, bool advance);
    // General cursor on the first entry, file and directory cursors on the
    // first file and the first directory.
    void rewind();
    void rewindDirectories();
    void sort();

    FileListEntry* firstEntry() const { return first_; }
    int fileCount() const { return files_; }
    int directoryCount() const { return directories_; }
    int entryCount() const { return entries_; }
    // Whether a directory of the scan could not be read to its end (a
    // failure of the system, DirScan::failed): the list misses entries.
    bool failed() const { return failed_; }

    // The full path of the item under the general cursor.
    std::unique_ptr<char[]> nextPath(bool advance);
    // Every entry's name becomes its path below the scanned directory.
    void makeFullNames();

private:
    // A scan below the outermost one, whose directory is root: entries name
    // their directory relative to it.
    FileList(const char* directory, const char* pattern, int type, int depth, int dotEntries, const std::string* root);
    // The scan's entries of the type, appended in the order found.
    void listHere(DirScan& scan, int type);
    // Links each listed directory's own scan in after it.
    void descend(const std::string& here, const char* pattern, int type, int depth, int dotEntries,
                 const std::string& root);
    // The list owns e from now on.
    void append(std::unique_ptr<FileListEntry> e);
    static FileListEntry* firstOfKind(FileListEntry* from, int kind);

    // The list's entries, in no particular order; the chain (first_ to
    // last_ through the entries' links) and the cursors borrow them.
    std::vector<std::unique_ptr<FileListEntry>> owned_;
    FileListEntry* first_ = nullptr;
    FileListEntry* last_ = nullptr;
    FileListEntry* cursor_ = nullptr;
    FileListEntry* fileCursor_ = nullptr;
    FileListEntry* directoryCursor_ = nullptr;
    std::unique_ptr<char[]> scannedDirectory_;
    std::unique_ptr<char[]> relativeDirectory_;
    int files_ = 0;
    int directories_ = 0;
    int entries_ = 0;
    bool failed_ = false;
};

#endif
