/*
 * Keeps a doubly linked list whose nodes each carry a kind and own up to two items. A node can
 * stand for its whole list: first() and last() walk from it to the ends, and the insert methods
 * use them to splice in complete lists. Deleting a node frees its items but does not unlink it or
 * delete its neighbours.
 */
#include "helpdata/FileListEntry.h"

#include <cstring>

#include "helpdata/FileUtil.h"

namespace {

// Compares a and b lower-cased as unsigned bytes.
int compareFolded(const char* a, const char* b) {
    char* x = heapText(a);
    char* y = heapText(b);
    lowerInPlace(x);
    lowerInPlace(y);
    int rc = std::strcmp(x, y);  // strcmp compares as unsigned char
    delete[] x;
    delete[] y;
    return rc;
}

}  // namespace

// Both texts are freed with delete[], so they must come from new[] or be null.
FileItem::~FileItem() {
    delete[] name;
    delete[] directory;
}

char* FileItem::fullPath() const {
    const char* n = name ? name : "";
    if (!directory) return heapText(n);
    size_t d = std::strlen(directory), l = std::strlen(n);
    // Room for the separator and the NUL: "docs" and "a.htm" need 4 + 1 + 5 + 1 = 11 bytes.
    char* p = new char[d + 1 + l + 1];
    std::memcpy(p, directory, d);
    p[d] = '\\';
    std::memcpy(p + d + 1, n, l + 1);
    return p;
}

#ifdef KOH_FLAVOUR_CGI
void FileItem::makeFullName() {
    if (!directory) return;
    // Built before the old name is freed, because fullPath reads it. The directory stays set, so a
    // second call would put it in front again.
    char* full = fullPath();
    delete[] name;
    name = full;
}
#endif

FileListEntry::FileListEntry(FileItem* item, int kind) : item_(item), kind_(kind) {}

FileListEntry::~FileListEntry() {
    delete item_;
    delete second_;
}

// Searches from this node onward, so start at first() to cover the list. With foldCase only the
// entry's name is lowered: name must already be lower-case, or "INDEX.HTM" misses "Index.htm".
FileListEntry* FileListEntry::find(const char* name, int kind, bool foldCase) {
    if (!name) return nullptr;
    for (FileListEntry* e = this; e; e = e->next_) {
        if (e->kind_ != kind || !e->item_ || !e->item_->name) continue;
        if (std::strcmp(e->item_->name, name) == 0) return e;
        if (foldCase) {
            char* lower = heapText(e->item_->name);
            lowerInPlace(lower);
            bool same = std::strcmp(lower, name) == 0;
            delete[] lower;
            if (same) return e;
        }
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

char* FileListEntry::getName() {
    if (!item_ || !item_->name || !*item_->name) return nullptr;
    return heapText(item_->name);
}

FileItem* FileListEntry::getItem() { return item_; }

void FileListEntry::setSecondItem(FileItem* item) {
    // The entry owns the item; setting the same one again must not free it.
    if (item != second_) delete second_;
    second_ = item;
}

FileItem* FileListEntry::getSecondItem() { return second_; }

// Splices in the whole list that the given node belongs to: X-Y put after A in A-C gives A-X-Y-C.
// That list must not already contain this node, or the links would form a ring.
void FileListEntry::insertAfter(FileListEntry* list) {
    if (!list) return;
    FileListEntry* head = list->first();
    FileListEntry* tail = list->last();
    tail->next_ = next_;
    if (next_) next_->previous_ = tail;
    next_ = head;
    head->previous_ = this;
}

void FileListEntry::insertBefore(FileListEntry* list) {
    if (!list) return;
    FileListEntry* head = list->first();
    FileListEntry* tail = list->last();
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
    // Files sort ahead of the other kinds, whatever their names.
    if (x->kind() != y->kind()) return x->kind() == FileListEntry::kFile ? -1 : 1;
    const char* nx = const_cast<FileListEntry*>(x)->getItem()->name;
    const char* ny = const_cast<FileListEntry*>(y)->getItem()->name;
    nx = nx ? nx : "";
    ny = ny ? ny : "";
    int rc = compareFolded(nx, ny);
    // Names that differ only in case still get a fixed order: "A.htm" comes before "a.htm".
    return rc != 0 ? rc : std::strcmp(nx, ny);
}
