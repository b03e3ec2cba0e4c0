// MemoryRootNode: a node database held whole in one memory buffer (kohcfg
// only). Records are read from and written into the buffer; the file is
// written in one piece when the database is closed. The navigation import
// builds each new navigation database with it, and a product's navigation
// is merged from its components in one.
//
// The buffer holds the file's bytes exactly as the file will: the header,
// then the records. It grows by doubling below 16384 bytes, by 16384 below
// 262144, and from there by at least 262144 and at least half its capacity
// (in multiples of 262144), so building a file of tens of megabytes copies
// it only a few times.
//
// A database made with mode 3 (or 1 on a missing file) is made in the buffer
// alone: nothing touches the disk before close. Close writes the buffer to a
// new file beside the file, made exclusively under a unique name
// ("<path>.kohnew" and six characters; the fault seam names it
// "<path>.kohnew"), with the file's mode and owner, and hands it to the run,
// which renames it into place (Publication.h); a short write removes the
// new file, leaves the file as it was and raises IOException with the
// file's name.
#ifndef KOH_HELPDATA_NODEDB_MEMORYROOTNODE_H
#define KOH_HELPDATA_NODEDB_MEMORYROOTNODE_H

#include <cstdint>
#include <memory>

#include "helpdata/nodedb/NodeDatabase.h"

class MemoryRootNode : public NodeDatabase {
public:
    // Opens the file as NodeDatabase does (the navigation import passes
    // mode 3) and takes its bytes into a buffer of (size / 16 + 1) x 16 bytes.
    MemoryRootNode(Publication& run, const char* path, const RecordLayout* layout, int mode);
    // A database of path holding a copy of the size bytes (a whole file's);
    // the file is not touched before close writes it.
    MemoryRootNode(Publication& run, const char* path, const RecordLayout* layout, const uint8_t* bytes, long size);
    ~MemoryRootNode() override;

    bool load(bool force = false) override;  // true when the buffer holds data
    // Finishes the index in the buffer and writes the buffer to the file
    // (for a database opened for update or created). A database whose open
    // for update failed raises IOException instead.
    void close() override;
    // Finishes the index in the buffer as close does (the chains rebuilt
    // when asked, the bucket heads written) without writing the file.
    void finishIndex();

    long size() const { return size_; }
    long capacity() const { return capacity_; }
    const uint8_t* data() const { return buffer_.get(); }

protected:
    long storageSize() override;
    bool readAt(long offset, void* buffer, size_t n) override;
    void prepareWrite() override;
    void writeAt(long offset, const void* data, size_t n) override;

private:
    // Makes the buffer hold end bytes.
    void makeRoom(long end);
    void writeFile();

    std::unique_ptr<uint8_t[]> buffer_;
    long size_ = 0;
    long capacity_ = 0;
    bool writable_ = false;
};

#endif
