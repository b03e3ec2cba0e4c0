/*
 * Builds a sorted listing of a directory tree as one linked chain. The constructor resolves the
 * directory, lists its own entries, sorts them and only then descends. Each subdirectory is
 * scanned by an inner FileList, whose chain is spliced in behind the subdirectory's entry and
 * whose entries move to the outer list's ownership. The reading methods then walk the finished
 * chain through three cursors that move independently.
 */
#include "helpdata/files/FileList.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "helpdata/files/DirScan.h"
#include "helpdata/files/FileUtil.h"
#include "platform/file.h"
#include "platform/path.h"

namespace {

// The current directory below the scan root, with "\\" separators (the
// whole root when the current directory is not below it).
std::string relativeToRoot(const std::string& cwd, const std::string& root) {
    if (cwd.compare(0, root.size(), root) != 0) return root;
    // With root /data, /data/a/b gives a\b, and /data itself gives an empty text, for which the
    // constructor leaves relativeDirectory_ null.
    std::string rel = cwd.substr(root.size());
    if (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
    for (char& c : rel)
        if (c == '/') c = '\\';
    return rel;
}

}  // namespace

FileList::FileList(const char* directory, const char* pattern, int type, int depth, int dotEntries)
    : FileList(directory, pattern, type, depth, dotEntries, nullptr) {}

FileList::FileList(const char* directory, const char* pattern, int type, int depth, int dotEntries,
                   const std::string* root) {
    if (!directory || !*directory || depth < 0) return;
    // The directory's one spelling, as entering it would give it (a link
    // to it followed, as a directory on the way to a name below it), without
    // changing the process's current directory.
    const std::string below = "/.kohscan";
    // The suffix is resolved along with the directory and then cut off by its length. When nothing
    // remains, the directory is the root of the file system.
    std::string here = platform::resolvedPath((std::string(directory) + below).c_str());
    here.resize(here.size() - below.size());
    if (here.empty()) here = "/";
    platform::PathAnswer there = platform::examinePath(here.c_str());
    if (!there.directory) {
        failed_ = there.unknown();  // could not tell: no answer
        return;
    }
    if (root) {
        std::string rel = relativeToRoot(here, *root);
        if (!rel.empty()) relativeDirectory_ = heapText(rel.c_str());
    }
    scannedDirectory_ = heapText(directory);
    // descend finds subdirectories in the chain, so a files-only scan must keep them. The widened
    // type is passed down too, so the deepest level also lists its directories.
    if (depth > 0 && type == kFiles) type = kBoth;

    DirScan scan;
    if (scan.findFirst(here.c_str(), pattern)) {
        listHere(scan, type);
        failed_ = scan.failed();
        // Sorting has to come before descend: it reorders the whole chain and would tear
        // spliced-in entries away from their directories.
        sort();
        if (depth > 0 && directories_ > 0) descend(here, pattern, type, depth, dotEntries, root ? *root : here);
    } else {
        failed_ = scan.failed();
    }
    // Needed even after sort, which returns without setting the cursors when there are fewer than
    // two entries.
    rewind();
    scan.close();
}

void FileList::listHere(DirScan& scan, int type) {
    while (std::unique_ptr<DirectoryEntry> found = scan.nextEntry()) {
        if (type != kBoth && type != found->kind()) continue;
        if (relativeDirectory_) found->getItem()->directory = heapText(relativeDirectory_.get());
        bool file = found->kind() == FileListEntry::kFile;
        append(std::move(found));
        ++entries_;
        if (file) ++files_;
        else ++directories_;
    }
}

void FileList::descend(const std::string& here, const char* pattern, int type, int depth, int dotEntries,
                       const std::string& root) {
    // The directories are collected before any splicing. Walking the live chain instead would run
    // into the directories an inner scan has just added and scan them again.
    std::vector<FileListEntry*> level;
    for (FileListEntry* e = first_; e; e = e->next())
        if (e->kind() == FileListEntry::kDirectory) level.push_back(e);
    for (FileListEntry* dir : level) {
        std::string sub = here + (here.size() > 1 ? "/" : "") + dir->getItem()->name.get();
        FileList inner(sub.c_str(), pattern, type, depth - 1, dotEntries, &root);
        // Taken over before the empty check, since an inner scan that failed may have no entries
        // at all.
        if (inner.failed_) failed_ = true;
        if (!inner.first_) continue;
        // insertAfter changes only the entries' links, so the list's own tail has to be moved here
        // when the last entry is the one being expanded.
        if (last_ == dir) last_ = inner.last_;
        dir->insertAfter(inner.first_);
        entries_ += inner.entries_;
        files_ += inner.files_;
        directories_ += inner.directories_;
        // inner is destroyed at the end of this pass. Without the handover it would free entries
        // that the outer chain still links to.
        for (std::unique_ptr<FileListEntry>& e : inner.owned_) owned_.push_back(std::move(e));
        inner.owned_.clear();
        inner.first_ = inner.last_ = nullptr;
    }
}

FileList::~FileList() = default;

void FileList::append(std::unique_ptr<FileListEntry> entry) {
    FileListEntry* e = entry.get();
    owned_.push_back(std::move(entry));
    if (!first_) {
        first_ = last_ = e;
        return;
    }
    last_->insertAfter(e);
    last_ = e;
}

FileListEntry* FileList::firstOfKind(FileListEntry* from, int kind) {
    // nextOfKind starts behind its entry, so from itself is checked first.
    if (!from) return nullptr;
    return from->kind() == kind ? from : from->nextOfKind(kind);
}

void FileList::rewind() {
    cursor_ = first_;
    fileCursor_ = firstOfKind(first_, FileListEntry::kFile);
    directoryCursor_ = firstOfKind(first_, FileListEntry::kDirectory);
}

// The directory cursor goes back to the first directory (not to the first
// entry, which may be a file that nextDirectory would then name).
void FileList::rewindDirectories() { directoryCursor_ = firstOfKind(first_, FileListEntry::kDirectory); }

void FileList::sort() {
    if (entries_ < 2 || !first_) return;
    std::vector<FileListEntry*> all;
    for (FileListEntry* e = first_; e; e = e->next()) all.push_back(e);
    // NOLINTNEXTLINE(bugprone-sizeof-expression): the items sorted are the pointers
    std::qsort(all.data(), all.size(), sizeof(FileListEntry*), compareDirItems);
    // Both links of each entry are rewritten from the array: in the order A, B, C, entry B gets A
    // and C, while A has no previous and C no next.
    for (size_t i = 0; i < all.size(); ++i)
        all[i]->relink(i > 0 ? all[i - 1] : nullptr, i + 1 < all.size() ? all[i + 1] : nullptr);
    first_ = all.front();
    last_ = all.back();
    rewind();
}

std::unique_ptr<char[]> FileList::nextFile(bool advance) {
    if (!fileCursor_) return nullptr;
    std::unique_ptr<char[]> name = fileCursor_->getName();
    if (advance) fileCursor_ = fileCursor_->nextOfKind(FileListEntry::kFile);
    return name;
}

std::unique_ptr<char[]> FileList::nextDirectory(bool advance) {
    if (!directoryCursor_) return nullptr;
    std::unique_ptr<char[]> name = directoryCursor_->getName();
    if (advance) directoryCursor_ = directoryCursor_->nextOfKind(FileListEntry::kDirectory);
    return name;
}

void FileList::eachFile(const std::function<void(const char* name)>& visit) {
    while (std::unique_ptr<char[]> name = nextFile(true)) visit(name.get());
}

void FileList::eachDirectory(const std::function<void(const char* name)>& visit) {
    while (std::unique_ptr<char[]> name = nextDirectory(true)) visit(name.get());
}

FileItem* FileList::nextItem(int cursorKind, bool advance) {
    FileListEntry** cursor = cursorKind == 1 ? &fileCursor_ : cursorKind == 2 ? &directoryCursor_ : &cursor_;
    if (!*cursor) return nullptr;
    // The item stays owned by the list, so the pointer must not be kept beyond the list's life.
    FileItem* item = (*cursor)->getItem();
    if (advance) *cursor = cursorKind == 3 ? (*cursor)->next() : (*cursor)->nextOfKind(cursorKind);
    return item;
}

std::unique_ptr<char[]> FileList::nextPath(bool advance) {
    if (!cursor_) return nullptr;
    std::unique_ptr<char[]> path = cursor_->getItem()->fullPath();
    if (advance) cursor_ = cursor_->next();
    return path;
}

void FileList::makeFullNames() {
    // Each item keeps its directory, so the prefix is added again by a second call or by a later
    // nextPath: sub\x.c would become sub\sub\x.c.
    for (FileListEntry* e = first_; e; e = e->next()) e->getItem()->makeFullName();
}
