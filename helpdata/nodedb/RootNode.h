// RootNode: an open node database file and, at once, the invisible root of
// its tree (record id 0, level 0, its first child the first top-level
// record). It owns the file stream and the 256-bucket hash index.
//
// kohcfg builds the full class. kohwebx (KOH_FLAVOUR_CGI) builds a
// read-only edition: modes 0 to 2 only, nothing created or recorded,
// writeRecord writes nothing, close only closes, nothing raises IOException.
//
// Writing in kohcfg: the file itself is never written. Before the first
// change the database is copied aside (a new database is made aside), the
// changes go into that copy, and close hands it to the run, which puts it in
// place when the run has succeeded (Publication.h); until then the run reads
// the copy. A short write closes the copy, drops it and raises IOException
// with the database's name; so does a write that cannot happen (the file
// cannot be opened for update or copied), and a value that does not fit its
// field (message 91 first).
//
// Walks over links and hash chains take at most recordLimit() steps; one
// that runs out (a loop in a damaged file) stops and marks the database
// damaged (isDamaged).
#ifndef KOH_HELPDATA_NODEDB_ROOTNODE_H
#define KOH_HELPDATA_NODEDB_ROOTNODE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "helpdata/nodedb/Node.h"
#include "helpdata/nodedb/RecordFormat.h"

class FileStream;
class TreeIndex;

// Raised by the constructor for a path that names a component archive
// (".zip") when it is opened for update or creation.
class ArchiveDatabaseRefused {
public:
    explicit ArchiveDatabaseRefused(const char* path) : path_(path ? path : "") {}
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

// One record as read: its decoded header, where its strings start, and its
// bytes (the header alone when only the header was asked for).
struct RecordView {
    RecordHeader header;
    StringOffsets offsets;
    std::vector<uint8_t> bytes;
};

class RootNode : public Node {
public:
    enum Mode { kRead = 0, kUpdateOrCreate = 1, kUpdate = 2, kCreate = 3 };
    enum OpenState { kClosed = 0, kOpenForReading = 1, kOpenForUpdate = 2 };
    enum IndexState { kIndexUnchanged = 0, kWriteHeads = 1, kRebuildChains = 2 };
    // What writeRecord did with a record.
    enum RecordWrite { kRecordMoved = 0, kRecordWritten = 1 };

    // Opens path with the layout (not owned; it must outlive the database):
    //   0 read ("rb"); 1 update ("rb+"), creating the file when it does not
    //   exist; 2 update, a missing file leaves the database closed; 3 create
    //   (an all-zero header, recorded for back-out), then update.
    // Modes 1 and 2 load the hash index. A failure to open an existing file
    // for update, or to create one, is reported by openFailed(). A path
    // holding ".zip" or ".ZIP" opens nothing: mode 0 stays closed, the other
    // modes raise ArchiveDatabaseRefused. A NULL path gives a closed database.
    RootNode(const char* path, const RecordLayout* layout, int mode);
    // Deletes the stream; does not write the bucket table (call close first).
    ~RootNode() override;

    bool stringsChanged() override;           // false
    bool load(bool force = false) override;   // true when the file is open
    const char* getTitle() override;          // "Root node"
    void setFirstChild(uint32_t id) override; // the root record id; chains to be rebuilt

    // 14: writes a node's record: withStrings the whole record, else only
    // its links. kRecordWritten when written in place or as a new record (a
    // new node gets the next free id); kRecordMoved when the record grew and
    // was moved to the end of the file. The RootNode itself writes its root
    // record id.
    virtual RecordWrite writeRecord(Node* node, bool withStrings);
    // 15: writes what the index state asks for (rebuilt chains, bucket
    // heads) and closes the file.
    virtual void close();
    // 16: reads record id into out; false for id 0, a closed database, a
    // record outside the file or a magic other than 49213.
    virtual bool readRecord(uint32_t id, RecordView& out, bool headerOnly);
    // 17: the first live node along the hash chain of name (as stored in
    // the file's bucket table) whose file string matches without case, with
    // "\\" in name read as "/"; level -1 accepts any level. NULL for none.
    virtual std::unique_ptr<Node> findByFile(const char* name, int level);
    // 18: reads the bucket heads from the file and finds each chain's tail.
    virtual void loadHashIndex();

    RecordWrite writeNode(Node* node) { return writeRecord(node, true); }
    RecordWrite writeLinks(Node* node) { return writeRecord(node, false); }
    // Appends node at the tail of its bucket's chain (nothing for a node
    // without a file string).
    void addToHash(Node* node);
    // Replaces the bucket heads; close writes them.
    void setBucketHeads(const uint32_t heads[kBucketCount]);
    // Empties the index and re-enters every node of the tree.
    void rebuildHashIndex();

#ifdef KOH_FLAVOUR_CGI
    // NULL for a NULL or empty title; this database (borrowed) for "Root";
    // else the first top-level entry whose title equals title exactly.
    NodeRef findChildByTitle(const char* title);
#endif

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
    void markDamaged() { damaged_ = true; }
    // The most records the database can hold: the bound of every walk.
    uint32_t recordLimit();
    // The id the next new record gets.
    uint32_t nextFreeId();

    // The index the tree editing operations consult instead of walking
    // links (kohcfg's product navigation in memory); NULL for none. Not
    // owned; it must outlive its use.
    TreeIndex* treeIndex() const { return treeIndex_; }
    void setTreeIndex(TreeIndex* index) { treeIndex_ = index; }

    IndexState indexState = kIndexUnchanged;

protected:
    // As the public constructor; with deferIndex the hash index is not
    // loaded (the subclass calls loadIndexForUpdate once its storage is
    // ready) and a database that is made is made in the subclass's storage
    // alone (nothing on the disk).
    RootNode(const char* path, const RecordLayout* layout, int mode, bool deferIndex);
    // Keeps path and opens nothing: the subclass holds the database's bytes.
    struct Unopened {};
    RootNode(const char* path, const RecordLayout* layout, Unopened);
    // Loads the hash index when mode opened an existing file for update.
    void loadIndexForUpdate(int mode);
    // The database was made by this object (modes 1 and 3).
    bool createdHere() const { return createdHere_; }
    // Reads the root record id from the storage.
    void readRootId();
    // Storage under the record operations; MemoryRootNode keeps it in memory.
    virtual long storageSize();
    // false when fewer than n bytes could be read at offset.
    virtual bool readAt(long offset, void* buffer, size_t n);
#ifndef KOH_FLAVOUR_CGI
    // Makes the database writable (reopens it for update, records it for
    // back-out); raises IOException when it cannot.
    virtual void prepareWrite();
    // Raises IOException (through failWrite) on a short write.
    virtual void writeAt(long offset, const void* data, size_t n);
    // Closes the file, deletes it when this object created it, raises
    // IOException with its name.
    [[noreturn]] void failWrite();
    // Refuses a record whose value does not fit its field: message 91, then
    // failWrite.
    [[noreturn]] void refuseRecord(Node* node, const char* field);
#endif
    long recordOffset(uint32_t id) const;
    // Closes the stream; the open and index states become 0.
    void closeStream();

private:
    friend class Node;
    void openFile(int mode);
    bool openForUpdate();
    // Appends node to its bucket's chain: the tail record gets node as its
    // hash successor.
    void enterIntoChain(Node* node);
#ifndef KOH_FLAVOUR_CGI
    void createFile();
    RecordWrite moveRecord(Node* node);
    void writeHeads();
#endif

    std::unique_ptr<FileStream> file_;
    std::string path_;
    bool hasPath_ = false;
    OpenState openState_ = kClosed;
    bool indexLoaded_ = false;
    uint32_t heads_[kBucketCount] = {};
    uint32_t tails_[kBucketCount] = {};
    long fileSize_ = 0;
    bool openFailed_ = false;
    bool createdHere_ = false;
    bool staged_ = false;    // the file's changes go into a version aside
    bool inMemory_ = false;  // the subclass holds the bytes
    bool damaged_ = false;
    RecordView scratch_;  // Node::load reads through it
    TreeIndex* treeIndex_ = nullptr;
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
