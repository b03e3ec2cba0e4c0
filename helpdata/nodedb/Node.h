// Node: one record of a node database, held in memory.
//
// Nodes are loaded on demand from their database (RootNode): following a
// link gives a newly loaded object that the caller owns; nothing is
// cached, and a change is in the file only after the node has been written
// (RootNode::writeNode, RootNode::writeLinks).
#ifndef KOH_HELPDATA_NODEDB_NODE_H
#define KOH_HELPDATA_NODEDB_NODE_H

#include <cstdint>
#include <memory>
#include <vector>

struct RecordLayout;
class NodeRef;
class RootNode;

class Node {
public:
    // A node of database loaded from record id; id 0 makes a new node that
    // counts as loaded. A record that cannot be read leaves every field 0
    // and load() reporting false.
    Node(uint32_t recordId, RootNode* database);
    // A new, empty node of database (record id 0).
    explicit Node(RootNode* database);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // false for a plain node (see the configuration entries).
    virtual bool stringsChanged();
    // true when the fields hold the record.
    virtual bool load(bool force = false);
    virtual const char* getTitle();
    virtual void setFirstChild(uint32_t id);
    // Ignored for i outside the layout's extra strings; NULL makes it absent.
    virtual void setExtraString(int i, const char* text);
    // NULL when out of range or absent.
    virtual const char* getExtraString(int i);

    RootNode* getDatabase() const { return database_; }
    const RecordLayout* getLayout() const { return layout_; }

    // Copies of the text; NULL or "" (and "nofile", "notitle") make the
    // string absent. setAux leaves the aux length as the record gave it.
    void setFile(const char* text);
    void setTitle(const char* text);
    void setAux(const char* text);
    const char* getFile() const { return file_.get(); }
    const char* getAux() const { return aux_.get(); }
    int getFileLength() const { return fileLength_; }
    int getAuxLength() const { return auxLength_; }
    bool isLoaded() const { return loaded_; }

    // The linked records, loaded through loadNode (NULL for link 0 and for a
    // free record). A top-level node's parent is NULL, not the RootNode.
    std::unique_ptr<Node> previous();
    std::unique_ptr<Node> next();
    std::unique_ptr<Node> firstChild();
    std::unique_ptr<Node> parent();

    // Tree editing (NodeTree.cpp), in a database that can be written
    // (NodeDatabase; in a read-only one it raises platform::ProgramFault). Every
    // change is written at once; the hash chains are repaired when the
    // database is closed. An operation that may find this node returns a
    // NodeRef (this node borrowed, or a newly loaded one owned). In a
    // database with a tree index (NodeDatabase::treeIndex) the finding
    // operations ask the index instead of walking sibling
    // lists, and the attach operations tell it of every entry they place.

    // The first node equal to x among this node's siblings, from the first.
    NodeRef findSibling(Node* x);
    // The last child, NULL when there is none.
    std::unique_ptr<Node> lastChild();
    // This node when it has no next sibling, else the last following one.
    NodeRef lastSibling();
    // The first attachment site (type 1 to 3) in pre-order over this node
    // (unless it is skip), its subtree, its following siblings and theirs.
    NodeRef firstSite(Node* skip);
    // Appends child as a new record, the last child of this node. false
    // when not written (a sibling chain that cannot be read is reported and
    // nothing is written).
    bool appendChild(Node* child);
    // Level 0: unlinks this node and frees it with its subtree; a level
    // above 0 frees the following siblings too. keepLinks only marks this
    // record free.
    void remove(int level, bool keepLinks);
    // A copy of source written as a new navigation entry of this node's
    // database (type 0, this node's book id, source's component number).
    std::unique_ptr<Node> copyInto(Node* source);
    // Copy a list (a node and its following siblings, with subtrees) from
    // another database under, after or before this node, merging equal
    // entries where asked. Lists from this node's own database print
    // kMsgAttachFromSameDatabase (40) and change nothing.
    void attachUnder(Node* list, bool merging);
    void attachAfter(Node* list, bool merging);
    void attachBefore(Node* list);
    // Places the entries of a component's attachment site at this node.
    void attachSite(Node* site);
    // Places the children of source (the site itself, or the sibling that
    // holds its entries) as a site of siteType places them: before this
    // node, or after or under it merging equal entries.
    void attachSiteEntries(int siteType, Node* source);
    // Re-enters this node, its subtree and its following siblings with
    // theirs into the hash chains (after RootNode::rebuildHashIndex).
    void rebuildHashChains();

    // The entry named by the book id, NULL when it is 0.
    std::unique_ptr<Node> loadBook();

    // Two nodes are equal when their files are both absent or equal and
    // their titles are both present and equal (bytes, with case).
    static bool isEqual(Node* a, Node* b);

    // The record's fields. The navigation import fills them directly.
    int level = 0;          // 0 the root, 1 top-level
    int type = 0;           // record type code (RecordFormat.h)
    bool changed = false;   // see stringsChanged of the configuration entries
    uint32_t recordId = 0;  // 0: no record yet
    uint32_t bookId = 0;
    uint32_t parentId = 0;
    uint32_t firstChildId = 0;
    uint32_t previousId = 0;
    uint32_t nextId = 0;
    uint32_t hashNextId = 0;
    uint32_t componentNumber = 0;

protected:
    // For RootNode, whose layout is not known to it yet at this point.
    Node(RootNode* database, const RecordLayout* layout);
    void clearStrings();
    // Takes other's record id, level, type, links, component number,
    // lengths, loaded flag and copies of its file, title and aux strings.
    void copyEntry(const Node& other);

private:
    using Text = std::unique_ptr<char[]>;
    void setString(Text& field, int& length, const char* text, const char* absentWord);

    RootNode* database_;
    Text title_;
    std::vector<Text> extra_;  // empty until an extra string is set
    Text file_;
    int titleLength_ = 0;
    int fileLength_ = 0;
    Text aux_;
    int auxLength_ = 0;
    bool loaded_ = false;
    const RecordLayout* layout_;
};

// The node factory: record id of database loaded as the class its type
// calls for; NULL for a free record and for unknown types from 128 up.
// A record that cannot be read gives a plain node that reports not loaded.
// Defined with the configuration entries (ConfigNodes.cpp).
std::unique_ptr<Node> loadNode(uint32_t recordId, RootNode* database);
// loadNode for a node that is to be changed: NULL also when the record
// cannot be read, so nothing is ever written where no record is.
std::unique_ptr<Node> loadLinked(uint32_t recordId, RootNode* database);
// A node a lookup or a link gave (new, or NULL): NULL also when its record
// could not be loaded.
std::unique_ptr<Node> takeLoaded(std::unique_ptr<Node> node);

// A node an operation found: the node it was asked on (borrowed) or one it
// loaded (owned). The handle frees what it owns and nothing else.
class NodeRef {
public:
    NodeRef() = default;
    NodeRef(std::nullptr_t) {}
    NodeRef(std::unique_ptr<Node> loaded) : owned_(std::move(loaded)), node_(owned_.get()) {}
    static NodeRef borrowed(Node* node) {
        NodeRef r;
        r.node_ = node;
        return r;
    }
    NodeRef(NodeRef&& other) noexcept : owned_(std::move(other.owned_)), node_(other.node_) { other.node_ = nullptr; }
    NodeRef& operator=(NodeRef&& other) noexcept {
        owned_ = std::move(other.owned_);
        node_ = other.node_;
        other.node_ = nullptr;
        return *this;
    }

    Node* get() const { return node_; }
    Node* operator->() const { return node_; }
    Node& operator*() const { return *node_; }
    explicit operator bool() const { return node_ != nullptr; }
    bool isBorrowed() const { return node_ != nullptr && !owned_; }
    // The loaded node, now the caller's; NULL for a borrowed one. The
    // handle holds nothing afterwards.
    std::unique_ptr<Node> releaseOwned();
    // The node as the caller's own: the loaded one, or the borrowed one
    // loaded anew from its record. The handle holds nothing afterwards.
    std::unique_ptr<Node> own();

private:
    std::unique_ptr<Node> owned_;
    Node* node_ = nullptr;
};

#endif
