// DirScan: walks one directory's items (find-first/find-next) and wraps
// each in a DirectoryEntry. Each scan is an object of its own, so a scan
// started inside another one needs nothing saved and restored.
#ifndef KOH_HELPDATA_FILES_DIRSCAN_H
#define KOH_HELPDATA_FILES_DIRSCAN_H

#include <memory>
#include <string>

#include "helpdata/files/FileListEntry.h"
#include "platform/file.h"

class DirScan {
public:
    // true when the directory has at least one item. A pattern other than
    // NULL and "*.*" is kept lower-cased and applied to files only.
    bool findFirst(const char* directory, const char* pattern);
    // A new entry (kind 2 for a directory, kind 1 with its size for a
    // file), or NULL at the end. "." and ".." are skipped, and so is a file
    // whose lower-cased name does not match the pattern ("*" any run, "?"
    // any one character).
    std::unique_ptr<DirectoryEntry> nextEntry();
    // Whether the scan stopped on a failure of the system (the directory,
    // or an item of it, could not be read), not at its end. A directory
    // whose reading is refused (no access) is an empty scan.
    bool failed() const { return failed_ || reader_.failed(); }
    void close();

private:
    platform::DirReader reader_;
    platform::DirItem item_;  // fetched ahead
    bool more_ = false;
    bool filtered_ = false;
    bool failed_ = false;  // the directory could not be opened
    std::string pattern_;
};

#endif
