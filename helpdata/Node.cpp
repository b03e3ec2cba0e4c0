/*
 * Holds one database record in memory as a Node. Links to other records are kept as ids, and the
 * navigation methods turn them into nodes through loadNode when asked. Constructing a Node with a
 * non-zero id runs load, which reads into the database's scratch view and copies the strings out.
 * The Node owns those copies, and the setters and clearStrings free them.
 */
#include "helpdata/Node.h"

#include <cstring>

#include "helpdata/FileUtil.h"
#include "helpdata/RecordFormat.h"
#include "helpdata/RootNode.h"

namespace {

// A string of a record as read: length counts the NUL; bytes past the
// record's end are never touched.
char* storedString(const RecordView& v, size_t offset, uint32_t length) {
    // Length 5 at offset 10 needs 15 bytes and yields 4 characters; a string that would run past
    // the end counts as absent.
    if (length == 0 || offset + length > v.bytes.size()) return nullptr;
    return heapText(reinterpret_cast<const char*>(v.bytes.data()) + offset, length - 1);
}

}  // namespace

Node::Node(uint32_t id, RootNode* database)
    : recordId(id), database_(database), layout_(database ? database->layout() : nullptr) {
    // Id 0 stands for no record, so the blank node counts as loaded and nothing is read.
    if (id == 0) loaded_ = 1;
    else load(0);
}

Node::Node(RootNode* database) : Node(0, database) {}

Node::Node(RootNode* database, const RecordLayout* layout) : database_(database), loaded_(1), layout_(layout) {}

Node::~Node() { clearStrings(); }

void Node::clearStrings() {
    delete[] title_;
    delete[] file_;
    delete[] aux_;
    title_ = file_ = aux_ = nullptr;
    titleLength_ = fileLength_ = auxLength_ = 0;
    // extra_ is allocated only when layout_ is set, and with extraCount slots, so layout_ must not
    // change while it exists.
    if (extra_) {
        for (int i = 0; i < layout_->extraCount; ++i) delete[] extra_[i];
        delete[] extra_;
        extra_ = nullptr;
    }
}

int Node::stringsChanged() { return 0; }

// Returns 1 when the node is loaded and 0 on failure. The strings go before the read, so a failed
// forced load leaves none, while the ids keep their old values.
int Node::load(int force) {
    if (force) loaded_ = 0;
    if (loaded_) return 1;
    clearStrings();
    if (!database_) return 0;
    RecordView& v = database_->scratch_;
    if (!database_->readRecord(recordId, v, 0)) return 0;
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
    // A refused string gets length 0, whatever the header says, so pointer and length agree.
    fileLength_ = file_ ? static_cast<int>(h.fileLength) : 0;
    title_ = storedString(v, v.offsets.title, h.titleLength);
    titleLength_ = title_ ? static_cast<int>(h.titleLength) : 0;
    aux_ = storedString(v, v.offsets.aux, h.auxLength);
    auxLength_ = aux_ ? static_cast<int>(h.auxLength) : 0;
    for (int i = 0; i < layout_->extraCount && i < kMaxExtraStrings; ++i) {
        if (h.extraLength[i] == 0) continue;
        char* text = storedString(v, v.offsets.extra[i], h.extraLength[i]);
        // setExtraString makes its own copy, hence the delete[] after it.
        setExtraString(i, text);
        delete[] text;
    }
    loaded_ = 1;
    return 1;
}

const char* Node::getTitle() { return title_; }

void Node::setFirstChild(uint32_t id) { firstChildId = id; }

// The old string is freed before text is read, so text must not point into field. The length
// counts the NUL: "abc" gives 4, while empty text or absentWord gives null and 0.
void Node::setString(char*& field, int& length, const char* text, const char* absentWord) {
    delete[] field;
    field = nullptr;
    length = 0;
    if (!text || !*text || (absentWord && std::strcmp(text, absentWord) == 0)) return;
    size_t n = std::strlen(text);
    field = heapText(text, n);
    length = static_cast<int>(n + 1);
}

void Node::setFile(const char* text) { setString(file_, fileLength_, text, "nofile"); }

void Node::setTitle(const char* text) { setString(title_, titleLength_, text, "notitle"); }

void Node::setAux(const char* text) {
    // auxLength_ does not follow the new text; it keeps the value it had.
    int keep = auxLength_;
    int unused = 0;
    setString(aux_, unused, text, nullptr);
    auxLength_ = keep;
}

void Node::setExtraString(int i, const char* text) {
    if (!layout_ || i < 0 || i >= layout_->extraCount) return;
    // The () zeroes the slots, so the delete[] below is harmless on first use.
    if (!extra_) extra_ = new char*[layout_->extraCount]();
    delete[] extra_[i];
    extra_[i] = text ? heapText(text, std::strlen(text)) : nullptr;
}

const char* Node::getExtraString(int i) {
    if (!extra_ || !layout_ || i < 0 || i >= layout_->extraCount) return nullptr;
    return extra_[i];
}

Node* Node::previous() { return previousId ? loadNode(previousId, database_) : nullptr; }
Node* Node::next() { return nextId ? loadNode(nextId, database_) : nullptr; }
Node* Node::firstChild() { return firstChildId ? loadNode(firstChildId, database_) : nullptr; }
Node* Node::parent() { return parentId ? loadNode(parentId, database_) : nullptr; }

#ifdef KOH_FLAVOUR_CGI
// Leaves database_ and layout_ alone, so the copied ids are looked up in this node's own database.
// Extra strings are dropped.
void Node::copyEntry(const Node& o) {
    recordId = o.recordId;
    level = o.level;
    type = o.type;
    parentId = o.parentId;
    firstChildId = o.firstChildId;
    previousId = o.previousId;
    nextId = o.nextId;
    hashNextId = o.hashNextId;
    componentNumber = o.componentNumber;
    bookId = 0;
    changed = 0;
    clearStrings();
    if (o.file_) file_ = heapText(o.file_, std::strlen(o.file_));
    if (o.title_) title_ = heapText(o.title_, std::strlen(o.title_));
    if (o.aux_) aux_ = heapText(o.aux_, std::strlen(o.aux_));
    fileLength_ = o.fileLength_;
    titleLength_ = o.titleLength_;
    auxLength_ = o.auxLength_;
    loaded_ = o.loaded_;
}

Node* Node::loadBook() { return bookId ? loadNode(bookId, database_) : nullptr; }
#endif

// Two absent files match, but two absent titles do not: both nodes need a title.
bool Node::isEqual(Node* a, Node* b) {
    const char* fa = a->getFile();
    const char* fb = b->getFile();
    if ((fa == nullptr) != (fb == nullptr)) return false;
    if (fa && std::strcmp(fa, fb) != 0) return false;
    const char* ta = a->getTitle();
    const char* tb = b->getTitle();
    return ta && tb && std::strcmp(ta, tb) == 0;
}
