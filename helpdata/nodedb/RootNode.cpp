/*
 * Reads records out of a node database and finds them by id or by file string. The opening
 * constructor leaves an archive path closed; for others it opens the stream and then reads the
 * root id. A lookup goes from a bucket head along the hash chain through readRecord and readAt,
 * and loadNode turns a match into a Node, whose load decodes the record again. Chain walks draw on
 * a WalkBudget, so a loop in the links ends.
 */
#include "helpdata/nodedb/RootNode.h"

#include <cstdio>
#include <cstring>

#include "helpdata/files/ByteOrder.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/files/FileStream.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/nodedb/NameHash.h"
#include "platform/ascii.h"

// ---- a node loaded from its database ------------------------------------------

namespace {

// A string of a record as read: length counts the NUL; bytes past the
// record's end are never touched.
std::unique_ptr<char[]> storedString(const RecordView& v, size_t offset, uint32_t length) {
    if (length == 0 || offset + length > v.bytes.size()) return nullptr;
    // The NUL is left out of the count: a stored length of 5 gives 4 characters. Length 0 has
    // returned already, so the subtraction cannot wrap.
    return heapText(reinterpret_cast<const char*>(v.bytes.data()) + offset, length - 1);
}

}  // namespace

Node::Node(uint32_t id, RootNode* database)
    : recordId(id), database_(database), layout_(database ? database->layout() : nullptr) {
    // Id 0 has no record to read. For other ids the call below runs Node::load even in a derived
    // object, whose own part is not built yet.
    if (id == 0) loaded_ = true;
    else load(false);
}

bool Node::load(bool force) {
    if (force) loaded_ = false;
    if (loaded_) return true;
    // From here a failed load leaves the strings gone and loaded_ false, so the next call tries
    // again.
    clearStrings();
    if (!database_) return false;
    // The nodes of a database share this one view, and the next load overwrites it; so the strings
    // are taken as separate heap texts.
    RecordView& v = database_->scratch_;
    if (!database_->readRecord(recordId, v, false)) return false;
    const RecordHeader& h = v.header;
    level = static_cast<int>(h.level);
    type = static_cast<int>(h.type);
    parentId = h.parent;
    bookId = h.bookId;
    firstChildId = h.firstChild;
    previousId = h.previous;
    nextId = h.next;
    hashNextId = h.hashNext;
    componentNumber = h.componentNumber;
    file_ = storedString(v, v.offsets.file, h.fileLength);
    // The length falls to 0 with a string that could not be taken, so pointer and length agree.
    fileLength_ = file_ ? static_cast<int>(h.fileLength) : 0;
    title_ = storedString(v, v.offsets.title, h.titleLength);
    titleLength_ = title_ ? static_cast<int>(h.titleLength) : 0;
    aux_ = storedString(v, v.offsets.aux, h.auxLength);
    auxLength_ = aux_ ? static_cast<int>(h.auxLength) : 0;
    for (int i = 0; i < layout_->extraCount && i < kMaxExtraStrings; ++i) {
        if (h.extraLength[i] == 0) continue;
        std::unique_ptr<char[]> text = storedString(v, v.offsets.extra[i], h.extraLength[i]);
        setExtraString(i, text.get());
    }
    loaded_ = true;
    return true;
}

// ---- the database -------------------------------------------------------------

bool RootNode::namesArchive(const char* path) { return hasNameEnding(path, ".zip"); }

void RootNode::keepArchiveMember() { path_ = "control/nav.toc"; }

RootNode::RootNode(FileAccess& files, const char* path, const RecordLayout* layout)
    : RootNode(files, path, layout, Unopened()) {
    if (!path) return;
    if (namesArchive(path)) {
        keepArchiveMember();
        return;
    }
    openForReading();
    // Runs even when the open failed: readAt then refuses and the root id becomes 0, an empty
    // tree.
    readRootId();
}

RootNode::RootNode(FileAccess& files, const char* path, const RecordLayout* layout, Unopened)
    : Node(this, layout), files_(files), file_(new FileStream(files)), stream_(file_.get()) {
    path_ = path ? path : "";
    hasPath_ = path != nullptr;
}

RootNode::~RootNode() = default;

void RootNode::openForReading() {
    FileStream::OpenRetryResult opened = file_->openRetry(path_.c_str(), "rb", -1);
    if (opened != FileStream::kOpened) {
        // Only a file that is not there is an empty database.
        if (opened != FileStream::kNoSuchFile) noteReadFailure(file_->failure());
        return;
    }
    fileSize_ = file_->size();
    if (fileSize_ < 0) {
        noteReadFailure(file_->failure());
        // The state is still kClosed here, and a size of 0 keeps the size arithmetic from meeting
        // a negative number.
        file_->close();
        fileSize_ = 0;
        return;
    }
    openState_ = kOpenForReading;
}

void RootNode::noteReadFailure(const platform::SystemError& error) {
    if (readFailure_.failed()) return;
    // An error that carries no failure is replaced by a general one, so that a reason is kept even
    // then.
    readFailure_ = error.failed() ? error : platform::SystemError{platform::kErrSystem, 0};
    files_.readFailed(path_.c_str(), readFailure_);
}

void RootNode::useStream(FileStream* stream) { stream_ = stream ? stream : file_.get(); }

void RootNode::readRootId() {
    uint8_t b[kRootIdWidth];
    firstChildId = readAt(getLayout()->rootIdOffset, b, sizeof b) ? readLE(b, kRootIdWidth) : 0;
}

bool RootNode::stringsChanged() { return false; }

bool RootNode::load(bool) { return openState_ != kClosed && stream_->isOpen(); }

const char* RootNode::getTitle() { return "Root node"; }

void RootNode::setFirstChild(uint32_t id) {
    firstChildId = id;
    indexState = kRebuildChains;
}

long RootNode::storageSize() { return openState_ != kClosed ? fileSize_ : 0; }

bool RootNode::readAt(long offset, void* buffer, size_t n) {
    FileStream& f = *stream_;
    if (openState_ == kClosed || !f.isOpen() || offset < 0) return false;
    if (!f.seek(offset, SEEK_SET)) {
        noteReadFailure(f.failure());
        // After a failed seek the database counts as closed, and later reads return at once.
        f.close();
        openState_ = kClosed;
        return false;
    }
    if (f.read(buffer, 1, n) == n) return true;
    // A short read at the end of the file is only false; it is noted as a failure when the stream
    // reports one.
    if (f.failed()) noteReadFailure(f.failure());
    return false;
}

long RootNode::recordOffset(uint32_t id) const {
    const RecordLayout* l = getLayout();
    // Ids start at 1: with records from 1028 and units of 16, id 4 lies at 1028 + 3 x 16 = 1076.
    // Id 0 must be turned away by the caller.
    return l->firstRecordOffset + static_cast<long>(id - 1) * l->unit;
}

uint32_t RootNode::recordLimit() {
    const RecordLayout* l = getLayout();
    long size = storageSize();
    if (size <= l->firstRecordOffset) return 1;
    // An upper bound, not a count: 40 bytes of records give 40 / 16 + 1 = 3, and 48 bytes give 4
    // though only three units exist.
    return static_cast<uint32_t>((size - l->firstRecordOffset) / l->unit + 1);
}

uint32_t RootNode::nextFreeId() {
    const RecordLayout* l = getLayout();
    long size = storageSize();
    if (size <= l->firstRecordOffset) return 1;
    // A partial unit at the end is never overwritten.
    return static_cast<uint32_t>((size - l->firstRecordOffset + l->unit - 1) / l->unit + 1);
}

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
    // Only the header is promised here; out.offsets keeps whatever it held before.
    if (headerOnly) {
        out.bytes.resize(l->headerSize);
        return true;
    }
    size_t need = storedRecordSize(*l, out.header);
    // A record whose stored lengths run past the end of the file is refused whole. One needing 304
    // bytes takes a second read of 48 after the first 256.
    if (offset + static_cast<long>(need) > size) return false;
    if (need > first) {
        out.bytes.resize(need);
        if (!readAt(offset + static_cast<long>(first), out.bytes.data() + first, need - first)) return false;
    } else {
        out.bytes.resize(need);
    }
    out.offsets = stringOffsets(*l, out.header);
    return true;
}

std::unique_ptr<Node> RootNode::findByFile(const char* name, int level) {
    if (!name || !*name) return nullptr;
    // The name is folded before hashing, since both the bucket and the comparison depend on it:
    // "A\B.HTM" becomes "a/b.htm". Of the stored string only the case is folded.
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
    // The walk has its own view because loading a candidate overwrites the database's scratch
    // view, and hashNext is still needed afterwards.
    RecordView v;
    WalkBudget budget(this);
    while (id && budget.step()) {
        if (!readRecord(id, v, true)) return nullptr;
        // The stored length counts the NUL, so "prod" needs 5. Testing it on the header spares
        // loading records that cannot match.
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

void RootNode::loadHashIndex() {
    const RecordLayout* l = getLayout();
    std::vector<uint8_t> table(static_cast<size_t>(kBucketCount) * l->bucketWidth);
    if (!readAt(0, table.data(), table.size())) return;
    RecordView v;
    // One budget serves all 256 chains together, as a record belongs to one chain at most in a
    // sound file.
    WalkBudget budget(this);
    for (int b = 0; b < kBucketCount; ++b) {
        heads_[b] = readLE(table.data() + b * l->bucketWidth, l->bucketWidth);
        tails_[b] = 0;
        for (uint32_t id = heads_[b]; id && budget.step(); id = v.header.hashNext) {
            // An unreadable link ends the chain, and the tail stays at the last record that could
            // be read.
            if (!readRecord(id, v, true)) break;
            tails_[b] = id;
        }
    }
}

void RootNode::close() { closeStream(); }

void RootNode::closeStream() {
    if (file_->isOpen()) file_->close();
    // stream_ may be the same object as file_, already closed above, or one a subclass put in
    // place.
    if (stream_->isOpen()) stream_->close();
    openState_ = kClosed;
    // Pending index work is forgotten here, so a subclass must write it before calling this.
    indexState = kIndexUnchanged;
}

WalkBudget::WalkBudget(RootNode* database) : database_(database), left_(database->recordLimit()) {}

bool WalkBudget::step() {
    // With a limit of 3, three steps succeed and the fourth marks the damage. Callers test the
    // link first, so a chain ending exactly at the limit is not charged for a fourth.
    if (left_ == 0) {
        database_->markDamaged();
        return false;
    }
    --left_;
    return true;
}
