// RootNode: a node database file opened for reading and, at once, the
// invisible root of its tree (record id 0, level 0, its first child the
// first top-level record). It owns the file stream and the 256-bucket hash
// index, and loads the nodes of its records (RootNode.cpp holds how a Node
// is read). A RootNode only reads: kohwebx's databases are RootNodes, and
// kohcfg writes through the NodeDatabase subclass (NodeDatabase.h).
//
// Walks over links and hash chains take at most recordLimit() steps; one
// that runs out (a loop in a damaged file) stops and marks the database
// damaged (isDamaged).
//
// A file that is there but cannot be opened, sized, sought or read is no
// answer: a lookup that met such a failure finds nothing, the database
// keeps the first failure with its system error (readFailure) and tells its
// FileAccess (FileAccess::readFailed). Only a file that is not there reads
// as an empty database without one.
#ifndef KOH_HELPDATA_NODEDB_ROOTNODE_H
#define KOH_HELPDATA_NODEDB_ROOTNODE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "helpdata/nodedb/Node.h"
#include "helpdata/nodedb/RecordFormat.h"
#include "platform/file.h"

class FileAccess;
class FileStream;
class NodeDatabase;

// One record as read: its decoded header, where its strings start, and its
// bytes (the header alone when only the header was asked for).
struct RecordView {
    RecordHeader header;
    StringOffsets offsets;
    std::vector<uint8_t> bytes;
};

class RootNode : public Node {
public:
    // Modes of opening: 0 read ("rb"); the others are NodeDatabase's.
    enum Mode { kRead = 0, kUpdateOrCreate = 1, kUpdate = 2, kCreate = 3 };
    enum OpenState { kClosed = 0, kOpenForReading = 1, kOpenForUpdate = 2 };
    enum IndexState { kIndexUnchanged = 0, kWriteHeads = 1, kRebuildChains = 2 };

    // Opens path for reading through files with the layout (not owned; it
    // must outlive the database). A path whose name ends in ".zip" (any
    // case) opens nothing and stays closed. A NULL path gives a closed
    // database.
    RootNode(FileAccess& files, const char* path, const RecordLayout* layout);
    // Deletes the stream; writes nothing.
    ~RootNode() override;

    bool stringsChanged() override;            // false
    bool load(bool force = false) override;    // true when the file is open
    const char* getTitle() override;           // "Root node"
    void setFirstChild(uint32_t id) override;  // the root record id; chains to be rebuilt

    // The database as one that can be written; NULL for a read-only one.
    virtual NodeDatabase* writable() { return nullptr; }
    // Closes the file (a NodeDatabase writes what is pending first).
    virtual void close();
    // Reads record id into out; false for id 0, a closed database, a record
    // outside the file or a magic other than 49213.
    virtual bool readRecord(uint32_t id, RecordView& out, bool headerOnly);
    // The first live node along the hash chain of name (as stored in the
    // file's bucket table) whose file string matches without case, with
    // "\\" in name read as "/"; level -1 accepts any level. NULL for none.
    virtual std::unique_ptr<Node> findByFile(const char* name, int level);
    // Reads the bucket heads from the file and finds each chain's tail.
    virtual void loadHashIndex();

    const RecordLayout* layout() const { return getLayout(); }
    const char* getPath() const { return hasPath_ ? path_.c_str() : nullptr; }
    OpenState openState() const { return openState_; }
    bool indexLoaded() const { return indexLoaded_; }
    uint32_t bucketHead(int b) const { return heads_[b & 0xFF]; }
    uint32_t bucketTail(int b) const { return tails_[b & 0xFF]; }
    // An open for update or creation failed for a reason other than a
    // missing file in mode 2.
    bool openFailed() const { return openFailed_; }
    bool isDamaged() const { return damaged_; }
    // The first failure of the system met reading the file; none when
    // every read so far was answered.
    const platform::SystemError& readFailure() const { return readFailure_; }
    void markDamaged() { damaged_ = true; }
    // The most records the database can hold: the bound of every walk.
    uint32_t recordLimit();
    // The id the next new record gets.
    uint32_t nextFreeId();

    IndexState indexState = kIndexUnchanged;

protected:
    // Keeps path and opens nothing: the subclass opens it, or holds the
    // database's bytes itself.
    struct Unopened {};
    RootNode(FileAccess& files, const char* path, const RecordLayout* layout, Unopened);
    // Opens the path for reading.
    void openForReading();
    // Reads the root record id from the storage.
    void readRootId();
    // Storage under the record operations; MemoryRootNode keeps it in memory.
    virtual long storageSize();
    // false when fewer than n bytes could be read at offset.
    virtual bool readAt(long offset, void* buffer, size_t n);
    long recordOffset(uint32_t id) const;
    // Closes the stream; the open and index states become 0.
    void closeStream();
    // The stream the records are read from and written to: the file's, or
    // the one a subclass puts in its place (NULL gives the file's back).
    FileStream& stream() { return *stream_; }
    void useStream(FileStream* stream);
    // Whether path names an archive (its name ends in ".zip", any case; a
    // folder on the way never does): its database is the member
    // "control/nav.toc", read by the archive reader; keepArchiveMember makes
    // that member's name the path.
    static bool namesArchive(const char* path);
    void keepArchiveMember();
    // Keeps the first failure of the system met reading the file and tells
    // the FileAccess of it.
    void noteReadFailure(const platform::SystemError& error);

    FileAccess& files_;
    std::unique_ptr<FileStream> file_;
    std::string path_;
    bool hasPath_ = false;
    OpenState openState_ = kClosed;
    bool indexLoaded_ = false;
    uint32_t heads_[kBucketCount] = {};
    uint32_t tails_[kBucketCount] = {};
    long fileSize_ = 0;
    bool openFailed_ = false;

private:
    friend class Node;

    FileStream* stream_ = nullptr;
    bool damaged_ = false;
    platform::SystemError readFailure_;
    RecordView scratch_;  // Node::load reads through it
};

// Bounds one walk over a database by its recordLimit(); a walk that runs
// out marks the database damaged.
class WalkBudget {
public:
    explicit WalkBudget(RootNode* database);
    // false (and the database marked damaged) once the bound is used up.
    bool step();

private:
    RootNode* database_;
    uint32_t left_;
};

#endif
