/*
 * Implements the linked entries of a listing and the order in which they are sorted. An entry owns
 * its items but not its neighbours, so the insert methods only rewire links, and whoever owns the
 * entries must keep them alive while the chain is used. An insert takes in the whole chain its
 * argument belongs to, which must therefore be separate from the chain it joins.
 */
#include "helpdata/files/FileListEntry.h"

#include <cstring>
#include <string>

#include "helpdata/files/FileUtil.h"
#include "platform/ascii.h"

namespace {

// Compares a and b lower-cased as unsigned bytes.
int compareFolded(const char* a, const char* b) {
    std::string x = platform::asciiLowerCopy(a), y = platform::asciiLowerCopy(b);
    return std::strcmp(x.c_str(), y.c_str());  // strcmp compares as unsigned char
}

std::unique_ptr<char[]> copyOf(const char* text) { return heapText(text); }

}  // namespace

std::unique_ptr<char[]> FileItem::fullPath() const {
    const char* n = name ? name.get() : "";
    if (!directory) return copyOf(n);
    size_t d = std::strlen(directory.get()), l = std::strlen(n);
    // Room for the backslash and the terminator: sub and x.c need 3 + 1 + 3 + 1 = 8 bytes. The
    // second copy brings the terminator along.
    std::unique_ptr<char[]> p(new char[d + 1 + l + 1]);
    std::memcpy(p.get(), directory.get(), d);
    p[d] = '\\';
    std::memcpy(p.get() + d + 1, n, l + 1);
    return p;
}

void FileItem::makeFullName() {
    if (!directory) return;
    name = fullPath();
}

FileListEntry::FileListEntry(std::unique_ptr<FileItem> item, int kind) : item_(std::move(item)), kind_(kind) {}

FileListEntry::~FileListEntry() = default;

FileListEntry* FileListEntry::find(const char* name, int kind, bool foldCase) {
    if (!name) return nullptr;
    for (FileListEntry* e = this; e; e = e->next_) {
        if (e->kind_ != kind || !e->item_ || !e->item_->name) continue;
        if (std::strcmp(e->item_->name.get(), name) == 0) return e;
        // Only the stored name is lowered, so the caller must pass name in lower case: b.htm finds
        // a stored B.htm, but B.HTM does not.
        if (foldCase && platform::asciiLowerCopy(e->item_->name.get()) == name) return e;
    }
    return nullptr;
}

FileListEntry* FileListEntry::next() { return next_; }

FileListEntry* FileListEntry::last() {
    FileListEntry* e = this;
    while (e->next_) e = e->next_;
    return e;
}

FileListEntry* FileListEntry::first() {
    FileListEntry* e = this;
    while (e->previous_) e = e->previous_;
    return e;
}

FileListEntry* FileListEntry::nextOfKind(int kind) {
    for (FileListEntry* e = next_; e; e = e->next_)
        if (e->kind_ == kind) return e;
    return nullptr;
}

std::unique_ptr<char[]> FileListEntry::getName() {
    if (!item_ || !item_->name || !item_->name[0]) return nullptr;
    return copyOf(item_->name.get());
}

FileItem* FileListEntry::getItem() { return item_.get(); }

void FileListEntry::setSecondItem(std::unique_ptr<FileItem> item) { second_ = std::move(item); }

FileItem* FileListEntry::getSecondItem() { return second_.get(); }

void FileListEntry::insertAfter(FileListEntry* list) {
    if (!list) return;
    FileListEntry* head = list->first();
    FileListEntry* tail = list->last();
    // The old neighbour is linked to the tail before next_ is overwritten. Putting b behind a in
    // the chain a, c first joins b to c, then a to b.
    tail->next_ = next_;
    if (next_) next_->previous_ = tail;
    next_ = head;
    head->previous_ = this;
}

void FileListEntry::insertBefore(FileListEntry* list) {
    if (!list) return;
    FileListEntry* head = list->first();
    FileListEntry* tail = list->last();
    // Mirror image of insertAfter: the old previous entry is joined to the head before previous_
    // is replaced by the tail.
    head->previous_ = previous_;
    if (previous_) previous_->next_ = head;
    previous_ = tail;
    tail->next_ = this;
}

void FileListEntry::insertAtFront(FileListEntry* list) { first()->insertBefore(list); }

FileListEntry* DirectoryEntry::next() { return FileListEntry::next(); }

FileListEntry* DirectoryEntry::nextOfKind(int kind) { return FileListEntry::nextOfKind(kind); }

int compareDirItems(const void* a, const void* b) {
    const FileListEntry* x = *static_cast<FileListEntry* const*>(a);
    const FileListEntry* y = *static_cast<FileListEntry* const*>(b);
    if (x->kind() != y->kind()) return x->kind() == FileListEntry::kFile ? -1 : 1;
    const char* nx = const_cast<FileListEntry*>(x)->getItem()->name.get();
    const char* ny = const_cast<FileListEntry*>(y)->getItem()->name.get();
    nx = nx ? nx : "";
    ny = ny ? ny : "";
    int rc = compareFolded(nx, ny);
    // A.txt and a.txt are equal once lowered, so their own bytes decide: A (65) comes before a
    // (97).
    return rc != 0 ? rc : std::strcmp(nx, ny);
}
