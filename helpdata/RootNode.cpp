/*
 * Reads and writes a help database: a table of hash bucket heads at offset 0, the id of the first
 * top-level node, then records addressed by ids in fixed units. A lookup hashes the file name and
 * follows hashNext from record to record. In kohcfg, writeRecord and writeHeads go through
 * prepareWrite, which puts the work on a staged version, while heads_, tails_ and indexState
 * collect index changes. Only close writes the table and finishes the staged file; a failed write
 * drops that version and raises IOException.
 */
#include "helpdata/RootNode.h"

#include <cstdio>
#include <cstring>

#include "helpdata/ByteOrder.h"
#include "helpdata/FileStream.h"
#include "helpdata/NameHash.h"
#include "helpdata/SiblingWalk.h"
#include "platform/ascii.h"
#include "platform/file.h"
#ifndef KOH_FLAVOUR_CGI
#include "helpdata/IOException.h"
#include "helpdata/Messages.h"
#include "helpdata/Publication.h"
#endif

namespace {

const char kArchiveMember[] = "control/nav.toc";

bool namesArchive(const char* path) { return std::strstr(path, ".zip") || std::strstr(path, ".ZIP"); }

// Whether path exists (in kohcfg: as the run sees it).
bool existsNow(const char* path) {
#ifndef KOH_FLAVOUR_CGI
    return existsInRun(path);
#else
    return platform::fileExists(path);
#endif
}

#ifndef KOH_FLAVOUR_CGI
// The strings a node writes: its title as slot 2 gives it.
RecordStrings stringsOf(Node* node) {
    RecordStrings s;
    s.file = node->getFile();
    s.title = node->getTitle();
    s.aux = node->getAux();
    for (int i = 0; i < kMaxExtraStrings; ++i) s.extra[i] = node->getExtraString(i);
    return s;
}

RecordHeader fieldsOf(const Node* node) {
    RecordHeader h;
    h.type = static_cast<uint32_t>(node->type);
    h.bookId = node->bookId;
    h.parent = node->parentId;
    h.firstChild = node->firstChildId;
    h.previous = node->previousId;
    h.next = node->nextId;
    h.hashNext = node->hashNextId;
    h.componentNumber = node->componentNumber;
    h.level = static_cast<uint32_t>(node->level);
    return h;
}

// Bytes the strings take with their NULs.
size_t stringBytes(const RecordStrings& s, int extraCount) {
    // A null string takes nothing, an empty one its NUL: file "a.htm", title "Intro" and no aux
    // give 6 + 6 + 0 = 12.
    auto len = [](const char* t) { return t ? std::strlen(t) + 1 : 0; };
    size_t n = len(s.file) + len(s.title) + len(s.aux);
    for (int i = 0; i < extraCount && i < kMaxExtraStrings; ++i) n += len(s.extra[i]);
    return n;
}
#endif

}  // namespace

RootNode::RootNode(const char* path, const RecordLayout* layout, int mode) : RootNode(path, layout, mode, false) {}

// The size must be known before the index is loaded, because the chain walk checks ids against it.
// An archive path gets no stream, so readAt, load and closeStream test file_ first.
RootNode::RootNode(const char* path, const RecordLayout* layout, int mode, bool deferIndex)
    : Node(this, layout), inMemory_(deferIndex) {
    if (!path) return;
    if (namesArchive(path)) {
        path_ = kArchiveMember;
        hasPath_ = true;
        if (mode != kRead) throw ArchiveDatabaseRefused(path);
        return;
    }
    path_ = path;
    hasPath_ = true;
    file_.reset(new FileStream());
    openFile(mode);
    if (openState_ != kClosed && file_->isOpen()) fileSize_ = file_->size();
    if (!deferIndex) loadIndexForUpdate(mode);
    readRootId();
}

RootNode::RootNode(const char* path, const RecordLayout* layout, Unopened) : Node(this, layout) {
    path_ = path ? path : "";
    hasPath_ = path != nullptr;
    file_.reset(new FileStream());
}

// Only appending to chains needs the tails, so a database opened for reading skips this; a file
// created here has an all-zero table with nothing to load.
void RootNode::loadIndexForUpdate(int mode) {
    if ((mode == kUpdateOrCreate || mode == kUpdate) && openState_ == kOpenForUpdate && !createdHere_) {
        loadHashIndex();
        indexLoaded_ = true;
    }
}

// Destruction does not run close: without that call, changed bucket heads are not written and the
// staged file is not finished.
RootNode::~RootNode() = default;

// openFailed_ marks an existing file that cannot be opened for update, or a new version that
// cannot be made. A failed kRead, or kUpdate on a missing file, just leaves the database closed.
void RootNode::openFile(int mode) {
    const char* path = path_.c_str();
    switch (mode) {
    case kRead:
        if (file_->openRetry(path, "rb", -1) == FileStream::kOpened) openState_ = kOpenForReading;
        break;
    case kUpdateOrCreate:
        if (openForUpdate()) break;
#ifndef KOH_FLAVOUR_CGI
        // Only a file that does not exist is created.
        if (!existsNow(path)) createFile();
        else openFailed_ = true;
#endif
        break;
    case kUpdate:
        if (!openForUpdate() && existsNow(path)) openFailed_ = true;
        break;
#ifndef KOH_FLAVOUR_CGI
    case kCreate:
        createFile();
        break;
#endif
    default:
        break;
    }
}

bool RootNode::openForUpdate() {
    if (file_->openRetry(path_.c_str(), "rb+", -1) != FileStream::kOpened) return false;
    openState_ = kOpenForUpdate;
    return true;
}

#ifndef KOH_FLAVOUR_CGI
void RootNode::createFile() {
    const char* path = path_.c_str();
    const long headerSize = getLayout()->firstRecordOffset;
    createdHere_ = true;
    if (inMemory_) {
        // The subclass holds the bytes: the file is written whole at close.
        openState_ = kOpenForUpdate;
        fileSize_ = headerSize;
        return;
    }
    // The new database is built aside; the file stays as it is until the
    // run puts it in place.
    if (!stageNewFile(*file_, path, path)) {
        createdHere_ = false;
        openFailed_ = true;
        return;
    }
    staged_ = true;
    // Zero bytes stand for empty buckets and no first child, so the new file is an empty database.
    std::vector<uint8_t> header(static_cast<size_t>(headerSize), 0);
    if (file_->write(header.data(), 1, header.size()) != header.size()) failWrite();
    openState_ = kOpenForUpdate;
    fileSize_ = headerSize;
}
#endif

void RootNode::readRootId() {
    uint8_t b[kRootIdWidth];
    firstChildId = readAt(getLayout()->rootIdOffset, b, sizeof b) ? readLE(b, kRootIdWidth) : 0;
}

bool RootNode::stringsChanged() { return false; }

bool RootNode::load(bool) { return openState_ != kClosed && file_ && file_->isOpen(); }

const char* RootNode::getTitle() { return "Root node"; }

void RootNode::setFirstChild(uint32_t id) {
    firstChildId = id;
    indexState = kRebuildChains;
}

long RootNode::storageSize() { return openState_ != kClosed ? fileSize_ : 0; }

// A failed seek closes the database, so later reads fail at once. A short read returns false, but
// in kohcfg a stream error raises instead, or damage would pass for missing data.
bool RootNode::readAt(long offset, void* buffer, size_t n) {
    if (openState_ == kClosed || !file_ || !file_->isOpen() || offset < 0) return false;
    if (file_->seek(offset, SEEK_SET) != 0) {
        file_->close();
        openState_ = kClosed;
        return false;
    }
    if (file_->read(buffer, 1, n) == n) return true;
#ifndef KOH_FLAVOUR_CGI
    // A read that failed is no end of the database: the run fails.
    if (file_->failed()) throw IOException(path_.c_str());
#endif
    return false;
}

// Ids count from 1: with 32-byte units, id 3 starts 64 bytes after firstRecordOffset. Callers must
// keep out 0, since the unsigned id - 1 would wrap.
long RootNode::recordOffset(uint32_t id) const {
    const RecordLayout* l = getLayout();
    return l->firstRecordOffset + static_cast<long>(id - 1) * l->unit;
}

// An upper bound, not a count: with 32-byte units, 100 bytes of records give 3 + 1 = 4, and so do
// 96, where record 4 would start at the end. readRecord therefore also checks that the header
// fits.
uint32_t RootNode::recordLimit() {
    const RecordLayout* l = getLayout();
    long size = storageSize();
    if (size <= l->firstRecordOffset) return 1;
    return static_cast<uint32_t>((size - l->firstRecordOffset) / l->unit + 1);
}

// Rounds up where recordLimit rounds down: 100 bytes in 32-byte units give (100 + 31) / 32 + 1 =
// 5, beyond the partial unit 4.
uint32_t RootNode::nextFreeId() {
    const RecordLayout* l = getLayout();
    long size = storageSize();
    if (size <= l->firstRecordOffset) return 1;
    // A partial unit at the end is never overwritten.
    return static_cast<uint32_t>((size - l->firstRecordOffset + l->unit - 1) / l->unit + 1);
}

// The size that the header claims is checked against the file before the strings are read. With
// headerOnly, out.offsets is not set and must not be used.
bool RootNode::readRecord(uint32_t id, RecordView& out, bool headerOnly) {
    if (id == 0 || !hasPath_) return false;
    const RecordLayout* l = getLayout();
    long size = storageSize();
    long offset = recordOffset(id);
    if (id > recordLimit() || offset + l->headerSize > size) return false;
    // One read of up to 256 bytes usually holds the whole record.
    size_t first = static_cast<size_t>(size - offset < 256 ? size - offset : 256);
    out.bytes.resize(first);
    if (!readAt(offset, out.bytes.data(), first)) return false;
    if (!decodeHeader(*l, out.bytes.data(), first, out.header)) return false;
    if (headerOnly) {
        out.bytes.resize(l->headerSize);
        return true;
    }
    size_t need = storedRecordSize(*l, out.header);
    if (offset + static_cast<long>(need) > size) return false;
    // A 300-byte record needs a second read of 44 bytes at offset + 256; a shorter one is cut to
    // its own size, since the first read may reach into the next record.
    if (need > first) {
        out.bytes.resize(need);
        if (!readAt(offset + static_cast<long>(first), out.bytes.data() + first, need - first)) return false;
    } else {
        out.bytes.resize(need);
    }
    out.offsets = stringOffsets(*l, out.header);
    return true;
}

// The head comes from the file, not from heads_, so the first name added to an empty bucket is
// found only after close has written the table. Level -1 accepts any level.
std::unique_ptr<Node> RootNode::findByFile(const char* name, int level) {
    if (!name || !*name) return nullptr;
    std::string key(name);
    for (char& c : key) {
        if (c == '\\') c = '/';
        else c = platform::asciiLower(c);
    }
    const RecordLayout* l = getLayout();
    int b = nameHash(key.c_str());
    uint8_t head[4] = {0, 0, 0, 0};
    if (!readAt(static_cast<long>(b) * l->bucketWidth, head, l->bucketWidth)) return nullptr;
    uint32_t id = readLE(head, l->bucketWidth);
    RecordView v;
    WalkBudget budget(this);
    while (id && budget.step()) {
        if (!readRecord(id, v, true)) return nullptr;
        // fileLength counts the NUL, so "a/b.htm" with 7 characters needs 8. This header test
        // spares loading nodes that cannot match.
        if (v.header.fileLength == key.size() + 1) {
            std::unique_ptr<Node> n = loadNode(id, this);
            if (n && (level == -1 || n->level == level) && n->getFile()) {
                if (platform::asciiLowerCopy(n->getFile()) == key) return n;
            }
        }
        id = v.header.hashNext;
    }
    return nullptr;
}

// One budget serves all buckets, since sound chains share no record. An unreadable record ends its
// chain at the last readable one; when the head itself is unreadable the tail stays 0, which makes
// enterIntoChain ask for a rebuild.
void RootNode::loadHashIndex() {
    const RecordLayout* l = getLayout();
    std::vector<uint8_t> table(static_cast<size_t>(kBucketCount) * l->bucketWidth);
    if (!readAt(0, table.data(), table.size())) return;
    RecordView v;
    WalkBudget budget(this);
    for (int b = 0; b < kBucketCount; ++b) {
        heads_[b] = readLE(table.data() + b * l->bucketWidth, l->bucketWidth);
        tails_[b] = 0;
        for (uint32_t id = heads_[b]; id && budget.step(); id = v.header.hashNext) {
            if (!readRecord(id, v, true)) break;
            tails_[b] = id;
        }
    }
}

void RootNode::enterIntoChain(Node* node) {
    const char* file = node->getFile();
    if (!file) return;
    int b = nameHash(file);
    uint32_t id = node->recordId;
    if (heads_[b] == 0) {
        heads_[b] = tails_[b] = id;
        return;
    }
    // Linking the tail to itself would make an endless chain.
    if (tails_[b] == id) return;
    bool linked = false;
    if (tails_[b] != 0) {
        Node tail(tails_[b], this);
        if (tail.isLoaded()) {
            tail.hashNextId = id;
            writeLinks(&tail);
            linked = true;
        }
    }
    // A chain whose tail cannot be read is rebuilt at close.
    if (!linked) indexState = kRebuildChains;
    tails_[b] = id;
}

void RootNode::addToHash(Node* node) {
    // The state is raised only from kIndexUnchanged, so a pending rebuild is not reduced to
    // writing the heads.
    if (indexState == kIndexUnchanged) indexState = kWriteHeads;
    enterIntoChain(node);
}

void RootNode::setBucketHeads(const uint32_t heads[kBucketCount]) {
    std::memcpy(heads_, heads, sizeof heads_);
    indexState = kWriteHeads;
}

void RootNode::rebuildHashIndex() {
#ifndef KOH_FLAVOUR_CGI
    std::memset(heads_, 0, sizeof heads_);
    std::memset(tails_, 0, sizeof tails_);
    if (!firstChildId) return;
    std::unique_ptr<Node> first(loadNode(firstChildId, this));
    if (first && first->isLoaded()) first->rebuildHashChains();
#endif
}

#ifndef KOH_FLAVOUR_CGI

// Must run before each change: it makes sure of a stream open for update on a staged version.
// fileSize_ is read again after each switch of stream, because new ids and bounds checks depend on
// it.
void RootNode::prepareWrite() {
    const char* path = path_.c_str();
    if (openState_ != kOpenForUpdate) {
        bool ok = false;
        if (file_ && file_->isOpen()) ok = file_->reopen(path, "rb+");
        else if (file_ && hasPath_) ok = file_->openRetry(path, "rb+", -1) == FileStream::kOpened;
        if (!ok) {
            openState_ = kClosed;
            throw IOException(getPath());
        }
        openState_ = kOpenForUpdate;
        fileSize_ = file_->size();
    }
    // A file from before this object is copied aside before its first
    // change, and changed there.
    if (!createdHere_ && !staged_) {
        if (!stageCopyOf(*file_, path)) {
            openState_ = kClosed;
            throw IOException(path);
        }
        staged_ = true;
        fileSize_ = file_->size();
    }
}

void RootNode::writeAt(long offset, const void* data, size_t n) {
    if (file_->seek(offset, SEEK_SET) != 0 || file_->write(data, 1, n) != n) failWrite();
    // Only growth counts: at a size of 1000, writing 64 bytes at 980 gives 1044, while a rewrite
    // further up changes nothing.
    if (offset + static_cast<long>(n) > fileSize_) fileSize_ = offset + static_cast<long>(n);
}

// Never returns, and callers rely on that. The stream is closed before its file is dropped, and
// clearing staged_ keeps close from finishing a version that is gone.
void RootNode::failWrite() {
    std::string name = path_;
    if (file_) file_->close();
    openState_ = kClosed;
    // What this object wrote aside goes; the file stays as it was.
    if (staged_) dropStagedFile(name.c_str());
    staged_ = createdHere_ = false;
    throw IOException(hasPath_ ? name.c_str() : nullptr);
}

// The message must come first, because failWrite throws. One entry that does not fit gives up all
// changes staged for this database, not just its own.
void RootNode::refuseRecord(Node* node, const char* field) {
    const char* entry = node->getFile() ? node->getFile() : node->getTitle();
    errorMessage(kMsgEntryDoesNotFit, entry ? entry : "(unnamed)", getPath(), field);
    failWrite();
}

// Rewrites a record in place while it fits, appends one that has no id, and hands a growing one to
// moveRecord; kRecordMoved then tells the caller that recordId has changed. For the root only the
// first child's id is stored.
RootNode::RecordWrite RootNode::writeRecord(Node* node, bool withStrings) {
    prepareWrite();
    const RecordLayout& l = *getLayout();
    if (node == this) {
        uint8_t b[kRootIdWidth];
        writeLE(b, firstChildId, kRootIdWidth);
        writeAt(l.rootIdOffset, b, sizeof b);
        return kRecordWritten;
    }
    RecordStrings strings = stringsOf(node);
    if (node->recordId && withStrings) {
        RecordView stored;
        bool haveStored = readRecord(node->recordId, stored, true);
        bool grows = false;
        if (node->stringsChanged()) {
            Node old(node->recordId, this);
            grows = old.isLoaded() && stringBytes(strings, l.extraCount) > stringBytes(stringsOf(&old), l.extraCount);
        }
        // A record is never rewritten over the one that follows it.
        if (!grows && haveStored && recordSize(l, strings) > writtenRecordSize(l, stored.header)) grows = true;
        if (grows) return moveRecord(node);
    }
    // A record that is not in the file is never written: a damaged link
    // must not grow the file to where it points.
    if (node->recordId && recordOffset(node->recordId) >= storageSize()) refuseRecord(node, "record id");
    if (!node->recordId) {
        uint32_t id = nextFreeId();
        if (id > maxRecordId(l)) refuseRecord(node, "record id");
        node->recordId = id;
    }
    std::vector<uint8_t> bytes;
    if (const char* field = encodeRecord(l, fieldsOf(node), strings, withStrings, bytes))
        refuseRecord(node, field);
    writeAt(recordOffset(node->recordId), bytes.data(), bytes.size());
    return kRecordWritten;
}

// Removes the old record, appends a new one, then redirects the nodes that link to the old id. If
// record 7 becomes 42, its children get parentId 42 and its next sibling previousId 42. Hash
// chains are left to the rebuild at close.
RootNode::RecordWrite RootNode::moveRecord(Node* node) {
    indexState = kRebuildChains;
    uint32_t oldId = node->recordId;
    int ownType = node->type;
    node->remove(0, true);
    // The type is put back so that the new record does not take whatever type remove left in the
    // node.
    node->type = ownType;
    // With id 0, writeRecord takes the append path and cannot come back here.
    node->recordId = 0;
    writeRecord(node, true);
    uint32_t newId = node->recordId;
    if (oldId == firstChildId) {
        firstChildId = newId;
        writeRecord(this, false);
    }
    // The neighbours are owned while written: a short write raises IOException.
    if (node->previousId) {
        if (std::unique_ptr<Node> p{loadLinked(node->previousId, this)}) {
            p->nextId = newId;
            writeLinks(p.get());
        }
    } else if (node->parentId) {
        // Only a node without a previous sibling can be its parent's first child.
        if (std::unique_ptr<Node> p{loadLinked(node->parentId, this)}) {
            p->setFirstChild(newId);
            writeLinks(p.get());
        }
    }
    if (node->nextId) {
        if (std::unique_ptr<Node> n{loadLinked(node->nextId, this)}) {
            n->previousId = newId;
            writeLinks(n.get());
        }
    }
    for (Node* child : SiblingWalk(node->firstChildId, this)) {
        child->parentId = newId;
        writeLinks(child);
    }
    return kRecordMoved;
}

// Reopening goes to the staged version if there is one, and as staged_ stays set, no second copy
// is made.
void RootNode::writeHeads() {
    const RecordLayout* l = getLayout();
    file_->close();
    openState_ = kClosed;
    prepareWrite();
    std::vector<uint8_t> table(static_cast<size_t>(kBucketCount) * l->bucketWidth);
    for (int b = 0; b < kBucketCount; ++b) {
        // Width 4 skips the test, as a shift by 32 bits would be undefined; with width 2, a head
        // of 65536 is refused rather than cut off.
        if (l->bucketWidth < 4 && heads_[b] >= (1u << (8 * l->bucketWidth))) refuseRecord(this, "bucket head");
        writeLE(table.data() + b * l->bucketWidth, heads_[b], l->bucketWidth);
    }
    writeAt(0, table.data(), table.size());
}

#else

RootNode::RecordWrite RootNode::writeRecord(Node*, bool) { return kRecordWritten; }

// A match is taken out of the walk, so it outlives the walk; "Root" gives this object, merely
// borrowed.
NodeRef RootNode::findChildByTitle(const char* title) {
    if (!title || !*title) return nullptr;
    if (std::strcmp(title, "Root") == 0) return NodeRef::borrowed(this);
    SiblingWalk walk = children(*this);
    for (Node* n : walk)
        if (n->getTitle() && std::strcmp(n->getTitle(), title) == 0) return NodeRef(walk.take());
    return nullptr;
}

#endif

// The order is fixed: the rebuild fills heads_, writeHeads stores them, and only then may the
// staged file be finished.
void RootNode::close() {
#ifndef KOH_FLAVOUR_CGI
    if (openState_ != kClosed && indexState == kRebuildChains) {
        rebuildHashIndex();
        indexState = kWriteHeads;
    }
    if (openState_ != kClosed && indexState == kWriteHeads) writeHeads();
    // The version built aside is complete.
    if (staged_ && file_ && file_->isOpen()) finishStagedFile(*file_, path_.c_str());
    staged_ = createdHere_ = false;
#endif
    closeStream();
}

// Forgets a pending index change without writing it, so close calls it last.
void RootNode::closeStream() {
    if (file_ && file_->isOpen()) file_->close();
    openState_ = kClosed;
    indexState = kIndexUnchanged;
}

// A walk over sound links meets a record at most once, so recordLimit steps are enough. With a
// limit of 4, the fifth step marks the database damaged and ends a looping walk.
WalkBudget::WalkBudget(RootNode* database) : database_(database), left_(database->recordLimit()) {}

bool WalkBudget::step() {
    if (left_ == 0) {
        database_->markDamaged();
        return false;
    }
    --left_;
    return true;
}
