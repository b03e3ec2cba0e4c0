#include "helpdata/nodedb/MemoryRootNode.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "helpdata/files/ByteOrder.h"
#include "helpdata/files/FileStream.h"
#include "helpdata/files/IOException.h"
#include "helpdata/publish/Publication.h"
#include "platform/file.h"

namespace {
constexpr long kSmallLimit = 16384;
constexpr long kLargeStep = 262144;
}  // namespace

MemoryRootNode::MemoryRootNode(Publication& run, const char* path, const RecordLayout* layout, int mode)
    : NodeDatabase(run, path, layout, mode, true) {
    bool open = openState() != kClosed;
    writable_ = mode != kRead && openState() == kOpenForUpdate;
    size_ = open ? NodeDatabase::storageSize() : 0;
    capacity_ = (size_ / 16 + 1) * 16;
    buffer_ = std::make_unique<uint8_t[]>(static_cast<size_t>(capacity_));
    // A database made here starts as its zero header in the buffer.
    if (size_ && !createdHere() && !NodeDatabase::readAt(0, buffer_.get(), static_cast<size_t>(size_))) size_ = 0;
    // The chains are walked in the buffer, not through the file.
    loadIndexForUpdate(mode);
}

MemoryRootNode::MemoryRootNode(Publication& run, const char* path, const RecordLayout* layout, const uint8_t* bytes,
                               long size)
    : NodeDatabase(run, path, layout, Unopened()) {
    writable_ = path != nullptr;
    size_ = size > 0 ? size : 0;
    capacity_ = (size_ / 16 + 1) * 16;
    buffer_ = std::make_unique<uint8_t[]>(static_cast<size_t>(capacity_));
    if (size_) std::memcpy(buffer_.get(), bytes, static_cast<size_t>(size_));
    readRootId();
    loadHashIndex();
}

MemoryRootNode::~MemoryRootNode() = default;

bool MemoryRootNode::load(bool) { return size_ != 0 && buffer_; }

long MemoryRootNode::storageSize() { return size_; }

bool MemoryRootNode::readAt(long offset, void* buffer, size_t n) {
    if (offset < 0 || offset + static_cast<long>(n) > size_) return false;
    std::memcpy(buffer, buffer_.get() + offset, n);
    return true;
}

void MemoryRootNode::prepareWrite() {}

void MemoryRootNode::writeAt(long offset, const void* data, size_t n) {
    makeRoom(offset + static_cast<long>(n));
    std::memcpy(buffer_.get() + offset, data, n);
}

// Bytes past size are zeroed only when size reaches them, so a new buffer is
// touched once by the copy and once as it fills.
void MemoryRootNode::makeRoom(long end) {
    if (end <= size_) return;
    if (end >= capacity_) {
        long grown = capacity_;
        while (grown <= end) {
            if (end < kSmallLimit) grown *= 2;
            else if (end < kLargeStep) grown += kSmallLimit;
            else grown += ((grown / 2 + kLargeStep - 1) / kLargeStep) * kLargeStep;
        }
        // Not zeroed: the bytes past size_ are set as the size grows.
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[grown]);
        std::memcpy(bigger.get(), buffer_.get(), static_cast<size_t>(size_));
        buffer_ = std::move(bigger);
        capacity_ = grown;
    }
    std::memset(buffer_.get() + size_, 0, static_cast<size_t>(end - size_));
    size_ = end;
}

void MemoryRootNode::finishIndex() {
    const RecordLayout* l = layout();
    if (indexState == kRebuildChains) {
        rebuildHashIndex();
        indexState = kWriteHeads;
    }
    if (indexState == kWriteHeads) {
        std::vector<uint8_t> table(static_cast<size_t>(kBucketCount) * l->bucketWidth);
        for (int b = 0; b < kBucketCount; ++b)
            writeLE(table.data() + b * l->bucketWidth, bucketHead(b), l->bucketWidth);
        writeAt(0, table.data(), table.size());
    }
    indexState = kIndexUnchanged;
}

void MemoryRootNode::close() {
    finishIndex();
    bool failed = openFailed();
    closeStream();
    if (writable_) writeFile();
    else if (failed) throw IOException(getPath());
    writable_ = false;
}

void MemoryRootNode::writeFile() {
    const char* path = getPath();
    // A new file of its own beside the database, never one planted there;
    // it takes the mode and owner of the file it replaces.
    std::unique_ptr<WrittenFile> out = run().create(path, (std::string(path) + ".kohnew").c_str());
    if (!out) throw IOException(path);
    out->write(buffer_.get(), static_cast<size_t>(size_));
    out->finish();
}
