#include "helpdata/nodedb/NodeDatabase.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "helpdata/files/ByteOrder.h"
#include "helpdata/files/FileStream.h"
#include "helpdata/files/IOException.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/nodedb/NameHash.h"
#include "helpdata/nodedb/SiblingWalk.h"
#include "helpdata/publish/Interrupt.h"
#include "helpdata/publish/Publication.h"

namespace {

// The strings a node writes: its title as getTitle gives it.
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
    auto len = [](const char* t) { return t ? std::strlen(t) + 1 : 0; };
    size_t n = len(s.file) + len(s.title) + len(s.aux);
    for (int i = 0; i < extraCount && i < kMaxExtraStrings; ++i) n += len(s.extra[i]);
    return n;
}

}  // namespace

NodeDatabase::NodeDatabase(Publication& run, const char* path, const RecordLayout* layout, int mode)
    : NodeDatabase(run, path, layout, mode, false) {}

NodeDatabase::NodeDatabase(Publication& run, const char* path, const RecordLayout* layout, int mode, bool deferIndex)
    : RootNode(run, path, layout, Unopened()), run_(run), inMemory_(deferIndex) {
    if (!path) return;
    if (namesArchive(path)) {
        keepArchiveMember();
        if (mode != kRead) throw ArchiveDatabaseRefused(path);
        return;
    }
    openFile(mode);
    if (openState_ != kClosed && stream().isOpen()) fileSize_ = sizeOfStream();
    if (!deferIndex) loadIndexForUpdate(mode);
    readRootId();
}

NodeDatabase::NodeDatabase(Publication& run, const char* path, const RecordLayout* layout, Unopened)
    : RootNode(run, path, layout, Unopened()), run_(run) {}

NodeDatabase::~NodeDatabase() = default;

Messages& NodeDatabase::messages() { return run_.messages(); }

void NodeDatabase::loadIndexForUpdate(int mode) {
    if ((mode == kUpdateOrCreate || mode == kUpdate) && openState_ == kOpenForUpdate && !createdHere_) {
        loadHashIndex();
        indexLoaded_ = true;
    }
}

void NodeDatabase::openFile(int mode) {
    const char* path = path_.c_str();
    switch (mode) {
    case kRead:
        if (file_->openRetry(path, "rb", -1) == FileStream::kOpened) openState_ = kOpenForReading;
        break;
    case kUpdateOrCreate:
        if (openForUpdate()) break;
        // Only a file that does not exist is created.
        if (!run_.exists(path)) createFile();
        else openFailed_ = true;
        break;
    case kUpdate:
        if (!openForUpdate() && run_.exists(path)) openFailed_ = true;
        break;
    case kCreate: createFile(); break;
    default: break;
    }
}

bool NodeDatabase::openForUpdate() {
    if (file_->openRetry(path_.c_str(), "rb+", -1) != FileStream::kOpened) return false;
    openState_ = kOpenForUpdate;
    return true;
}

void NodeDatabase::createFile() {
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
    version_ = run_.create(path, path);
    if (!version_) {
        createdHere_ = false;
        openFailed_ = true;
        return;
    }
    useStream(&version_->stream());
    std::vector<uint8_t> header(static_cast<size_t>(headerSize), 0);
    if (stream().write(header.data(), 1, header.size()) != header.size()) failWrite();
    openState_ = kOpenForUpdate;
    fileSize_ = headerSize;
}

void NodeDatabase::enterIntoChain(Node* node) {
    const char* file = node->getFile();
    if (!file) return;
    int b = nameHash(file);
    uint32_t id = node->recordId;
    if (heads_[b] == 0) {
        heads_[b] = tails_[b] = id;
        return;
    }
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

void NodeDatabase::addToHash(Node* node) {
    if (indexState == kIndexUnchanged) indexState = kWriteHeads;
    enterIntoChain(node);
}

void NodeDatabase::setBucketHeads(const uint32_t heads[kBucketCount]) {
    std::memcpy(heads_, heads, sizeof heads_);
    indexState = kWriteHeads;
}

void NodeDatabase::rebuildHashIndex() {
    std::memset(heads_, 0, sizeof heads_);
    std::memset(tails_, 0, sizeof tails_);
    if (!firstChildId) return;
    std::unique_ptr<Node> first(loadNode(firstChildId, this));
    if (first && first->isLoaded()) first->rebuildHashChains();
}

void NodeDatabase::prepareWrite() {
    const char* path = path_.c_str();
    if (openState_ != kOpenForUpdate) {
        bool ok = false;
        if (stream().isOpen()) ok = stream().reopen(path, "rb+");
        else if (hasPath_) ok = stream().openRetry(path, "rb+", -1) == FileStream::kOpened;
        if (!ok) {
            openState_ = kClosed;
            throw IOException(getPath());
        }
        openState_ = kOpenForUpdate;
        fileSize_ = sizeOfStream();
    }
    // A file from before this object is copied aside before its first
    // change, and changed there.
    if (!createdHere_ && !version_) {
        version_ = run_.change(path);
        if (!version_) {
            openState_ = kClosed;
            throw IOException(path);
        }
        file_->close();
        useStream(&version_->stream());
        fileSize_ = sizeOfStream();
    }
}

long NodeDatabase::sizeOfStream() {
    long size = stream().size();
    if (size < 0) throw IOException(path_.c_str());
    return size;
}

bool NodeDatabase::readAt(long offset, void* buffer, size_t n) {
    if (RootNode::readAt(offset, buffer, n)) return true;
    // A failed seek closes the stream: the failure kept says so.
    if (stream().failed() || readFailure().failed()) throw IOException(path_.c_str());
    return false;
}

void NodeDatabase::writeAt(long offset, const void* data, size_t n) {
    run_.interrupts().check();
    if (!stream().seek(offset, SEEK_SET) || stream().write(data, 1, n) != n) failWrite();
    if (offset + static_cast<long>(n) > fileSize_) fileSize_ = offset + static_cast<long>(n);
}

void NodeDatabase::failWrite() {
    std::string name = path_;
    stream().close();
    openState_ = kClosed;
    // What this object wrote aside goes; the file stays as it was.
    if (version_) version_->drop();
    version_.reset();
    useStream(nullptr);
    createdHere_ = false;
    throw IOException(hasPath_ ? name.c_str() : nullptr);
}

void NodeDatabase::refuseRecord(Node* node, const char* field) {
    const char* entry = node->getFile() ? node->getFile() : node->getTitle();
    messages().error(kMsgEntryDoesNotFit, entry ? entry : "(unnamed)", getPath(), field);
    failWrite();
}

NodeDatabase::RecordWrite NodeDatabase::writeRecord(Node* node, bool withStrings) {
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
        if (grows) return moveRecord(node, stored.header);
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
    if (const char* field = encodeRecord(l, fieldsOf(node), strings, withStrings, bytes)) refuseRecord(node, field);
    writeAt(recordOffset(node->recordId), bytes.data(), bytes.size());
    return kRecordWritten;
}

NodeDatabase::RecordWrite NodeDatabase::moveRecord(Node* node, const RecordHeader& stored) {
    indexState = kRebuildChains;
    // The records that link to the old place are those its stored links
    // name: a copy loaded before this run moved or unlinked a neighbour
    // still names the neighbour's old place.
    node->parentId = stored.parent;
    node->firstChildId = stored.firstChild;
    node->previousId = stored.previous;
    node->nextId = stored.next;
    uint32_t oldId = node->recordId;
    int ownType = node->type;
    node->remove(0, true);
    node->type = ownType;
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

void NodeDatabase::writeHeads() {
    const RecordLayout* l = getLayout();
    stream().close();
    openState_ = kClosed;
    prepareWrite();
    std::vector<uint8_t> table(static_cast<size_t>(kBucketCount) * l->bucketWidth);
    for (int b = 0; b < kBucketCount; ++b) {
        if (l->bucketWidth < 4 && heads_[b] >= (1u << (8 * l->bucketWidth))) refuseRecord(this, "bucket head");
        writeLE(table.data() + b * l->bucketWidth, heads_[b], l->bucketWidth);
    }
    writeAt(0, table.data(), table.size());
}

void NodeDatabase::close() {
    if (openState_ != kClosed && indexState == kRebuildChains) {
        rebuildHashIndex();
        indexState = kWriteHeads;
    }
    if (openState_ != kClosed && indexState == kWriteHeads) writeHeads();
    // The version built aside is complete.
    if (version_ && version_->stream().isOpen()) version_->finish();
    version_.reset();
    useStream(nullptr);
    createdHere_ = false;
    closeStream();
}
