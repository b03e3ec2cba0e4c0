// NodeDatabase: a node database that kohcfg reads and writes, through its
// run's Publication (the one writer, Publication.h): the file itself is
// never written. Before the first change the database is copied aside (a
// new database is made aside), the changes go into that copy, and close
// hands it to the run, which puts it in place when the run has succeeded;
// until then the run reads the copy. A short write drops the copy and
// raises IOException with the database's name; so does a write that cannot
// happen (the file cannot be opened for update or copied), and a value that
// does not fit its field (kMsgEntryDoesNotFit, 91, first).
#ifndef KOH_HELPDATA_NODEDB_NODEDATABASE_H
#define KOH_HELPDATA_NODEDB_NODEDATABASE_H

#include <memory>
#include <string>

#include "helpdata/nodedb/RootNode.h"
#include "platform/failure.h"

class Messages;
class Publication;
class TreeIndex;
class WrittenFile;

// Raised by the constructor for a path that names a component archive
// (its name ends in ".zip") when it is opened for update or creation.
class ArchiveDatabaseRefused : public platform::Failure {
public:
    explicit ArchiveDatabaseRefused(const char* path)
        : platform::Failure(0, std::string("a component archive is not written as a database: ") + (path ? path : "")),
          path_(path ? path : "") {}
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

class NodeDatabase : public RootNode {
public:
    // What writeRecord did with a record.
    enum RecordWrite { kRecordMoved = 0, kRecordWritten = 1 };

    // Opens path with the layout (not owned; it must outlive the database),
    // as the run sees it:
    //   0 read ("rb"); 1 update ("rb+"), creating the file when it does not
    //   exist; 2 update, a missing file leaves the database closed; 3 create
    //   (an all-zero header, recorded for back-out), then update.
    // Modes 1 and 2 load the hash index. A failure to open an existing file
    // for update, or to create one, is reported by openFailed(). A path
    // whose name ends in ".zip" (any case) opens nothing: mode 0 stays
    // closed, the other modes raise ArchiveDatabaseRefused.
    NodeDatabase(Publication& run, const char* path, const RecordLayout* layout, int mode);
    // Writes nothing more (call close first); a version made aside and not
    // finished is left to the run.
    ~NodeDatabase() override;

    NodeDatabase* writable() override { return this; }
    // Writes what the index state asks for (rebuilt chains, bucket heads),
    // hands the version made aside to the run and closes the file.
    void close() override;
    // Writes a node's record: withStrings the whole record, else only its
    // links. kRecordWritten when written in place or as a new record (a new
    // node gets the next free id); kRecordMoved when the record grew and was
    // moved to the end of the file: it keeps the place in the tree that the
    // file gives it (the node takes those links), and the records linked to
    // it follow it. The database itself writes its root record id.
    virtual RecordWrite writeRecord(Node* node, bool withStrings);

    RecordWrite writeNode(Node* node) { return writeRecord(node, true); }
    RecordWrite writeLinks(Node* node) { return writeRecord(node, false); }
    // Appends node at the tail of its bucket's chain (nothing for a node
    // without a file string).
    void addToHash(Node* node);
    // Replaces the bucket heads; close writes them.
    void setBucketHeads(const uint32_t heads[kBucketCount]);
    // Empties the index and re-enters every node of the tree.
    void rebuildHashIndex();

    // The index the tree editing operations consult instead of walking
    // links (kohcfg's product navigation in memory); NULL for none. Not
    // owned; it must outlive its use.
    TreeIndex* treeIndex() const { return treeIndex_; }
    void setTreeIndex(TreeIndex* index) { treeIndex_ = index; }

    Publication& run() { return run_; }
    Messages& messages();

protected:
    // As the public constructor; with deferIndex the hash index is not
    // loaded (the subclass calls loadIndexForUpdate once its storage is
    // ready) and a database that is made is made in the subclass's storage
    // alone (nothing on the disk).
    NodeDatabase(Publication& run, const char* path, const RecordLayout* layout, int mode, bool deferIndex);
    // Keeps path and opens nothing: the subclass holds the database's bytes.
    NodeDatabase(Publication& run, const char* path, const RecordLayout* layout, Unopened);
    // Loads the hash index when mode opened an existing file for update.
    void loadIndexForUpdate(int mode);
    // The database was made by this object (modes 1 and 3).
    bool createdHere() const { return createdHere_; }
    // Makes the database writable (reopens it for update, has the run make
    // a version aside); raises IOException when it cannot.
    virtual void prepareWrite();
    // A read that failed is no end of the database: it raises IOException
    // with the database's name.
    bool readAt(long offset, void* buffer, size_t n) override;
    // Raises IOException (through failWrite) on a short write.
    virtual void writeAt(long offset, const void* data, size_t n);
    // Drops what this object wrote aside and raises IOException with the
    // database's name.
    [[noreturn]] void failWrite();
    // Refuses a record whose value does not fit its field: kMsgEntryDoesNotFit (91), then
    // failWrite.
    [[noreturn]] void refuseRecord(Node* node, const char* field);

private:
    friend class Node;  // tree editing re-enters nodes into the chains
    void openFile(int mode);
    bool openForUpdate();
    // The open stream's length; raises IOException when it cannot be told.
    long sizeOfStream();
    void createFile();
    // Moves node's record to the end, in the place of the tree that its
    // stored record (header) holds.
    RecordWrite moveRecord(Node* node, const RecordHeader& stored);
    void writeHeads();
    // Appends node to its bucket's chain: the tail record gets node as its
    // hash successor.
    void enterIntoChain(Node* node);

    Publication& run_;
    std::unique_ptr<WrittenFile> version_;  // the changes go into this version aside
    bool createdHere_ = false;
    bool inMemory_ = false;  // the subclass holds the bytes
    TreeIndex* treeIndex_ = nullptr;
};

#endif
