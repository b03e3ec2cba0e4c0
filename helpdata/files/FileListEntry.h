// The items of a directory listing: FileItem (one file or directory found
// by a scan) inside a FileListEntry, the element of a doubly linked list.
// The links borrow: the FileList that built a chain owns its entries.
#ifndef KOH_HELPDATA_FILES_FILELISTENTRY_H
#define KOH_HELPDATA_FILES_FILELISTENTRY_H

#include <cstdint>
#include <memory>

// One file or directory as a scan found it.
struct FileItem {
    uint32_t times[2] = {0, 0};
    uint32_t size = 0;                  // bytes; 0 for directories
    std::unique_ptr<char[]> name;       // the bare name as found
    std::unique_ptr<char[]> directory;  // relative to the outermost scan, NULL at its top level
    bool isFile = false;                // a file, not a directory

    FileItem() = default;
    FileItem(const FileItem&) = delete;
    FileItem& operator=(const FileItem&) = delete;

    // directory + "\\" + name, or the name alone without a directory.
    std::unique_ptr<char[]> fullPath() const;
    // The name becomes the full path.
    void makeFullName();
};

class FileListEntry {
public:
    enum Kind { kFile = 1, kDirectory = 2 };

    FileListEntry(std::unique_ptr<FileItem> item, int kind);
    // Frees both payloads; the neighbours are not touched.
    virtual ~FileListEntry();
    FileListEntry(const FileListEntry&) = delete;
    FileListEntry& operator=(const FileListEntry&) = delete;

    // The first entry from this one on of the kind whose name equals name;
    // with foldCase also one whose lower-cased name equals it.
    virtual FileListEntry* find(const char* name, int kind, bool foldCase);
    virtual FileListEntry* next();
    virtual FileListEntry* last();
    virtual FileListEntry* first();
    // The next entry of the kind after this one, or NULL.
    virtual FileListEntry* nextOfKind(int kind);
    // A copy of the payload's name, NULL when it has none or it is empty.
    virtual std::unique_ptr<char[]> getName();
    virtual FileItem* getItem();
    virtual void setSecondItem(std::unique_ptr<FileItem> item);
    virtual FileItem* getSecondItem();

    // Link in the whole chain that list belongs to: after this entry,
    // before it, or before the first entry of this entry's list.
    void insertAfter(FileListEntry* list);
    void insertBefore(FileListEntry* list);
    void insertAtFront(FileListEntry* list);

    int kind() const { return kind_; }
    FileListEntry* previous() const { return previous_; }
    // Sets both links (used when a list is relinked in a new order).
    void relink(FileListEntry* previous, FileListEntry* next) {
        previous_ = previous;
        next_ = next;
    }

protected:
    std::unique_ptr<FileItem> item_;
    std::unique_ptr<FileItem> second_;
    FileListEntry* next_ = nullptr;
    FileListEntry* previous_ = nullptr;
    int kind_;
};

// The entry a directory scan makes.
class DirectoryEntry : public FileListEntry {
public:
    using FileListEntry::FileListEntry;
    FileListEntry* next() override;
    FileListEntry* nextOfKind(int kind) override;
};

// Sort order of listings, for qsort over an array of FileListEntry*: files
// before directories, then the names compared without case (bytes of the
// lower-cased names as unsigned characters). Names equal but for case (both
// can exist here) are ordered by their bytes as found, so the order never
// depends on the sort.
int compareDirItems(const void* a, const void* b);

#endif
