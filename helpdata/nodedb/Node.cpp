#include "helpdata/nodedb/Node.h"

#include <cstring>

#include "helpdata/files/FileUtil.h"
#include "helpdata/nodedb/RecordFormat.h"

namespace {

std::unique_ptr<char[]> copyOf(const char* text) { return text ? heapText(text, std::strlen(text)) : nullptr; }

}  // namespace

Node::Node(RootNode* database) : Node(0, database) {}

Node::Node(RootNode* database, const RecordLayout* layout) : database_(database), loaded_(true), layout_(layout) {}

Node::~Node() { clearStrings(); }

void Node::clearStrings() {
    title_.reset();
    file_.reset();
    aux_.reset();
    titleLength_ = fileLength_ = auxLength_ = 0;
    extra_.clear();
}

bool Node::stringsChanged() { return false; }

const char* Node::getTitle() { return title_.get(); }

void Node::setFirstChild(uint32_t id) { firstChildId = id; }

void Node::setString(Text& field, int& length, const char* text, const char* absentWord) {
    length = 0;
    if (!text || !*text || (absentWord && std::strcmp(text, absentWord) == 0)) {
        field.reset();
        return;
    }
    field = copyOf(text);
    length = static_cast<int>(std::strlen(text) + 1);
}

void Node::setFile(const char* text) { setString(file_, fileLength_, text, "nofile"); }

void Node::setTitle(const char* text) { setString(title_, titleLength_, text, "notitle"); }

void Node::setAux(const char* text) {
    int keep = auxLength_;
    int unused = 0;
    setString(aux_, unused, text, nullptr);
    auxLength_ = keep;
}

void Node::setExtraString(int i, const char* text) {
    if (!layout_ || i < 0 || i >= layout_->extraCount) return;
    if (extra_.empty()) extra_.resize(static_cast<size_t>(layout_->extraCount));
    extra_[static_cast<size_t>(i)] = copyOf(text);
}

const char* Node::getExtraString(int i) {
    if (extra_.empty() || !layout_ || i < 0 || i >= layout_->extraCount) return nullptr;
    return extra_[static_cast<size_t>(i)].get();
}

std::unique_ptr<Node> Node::previous() { return previousId ? loadNode(previousId, database_) : nullptr; }
std::unique_ptr<Node> Node::next() { return nextId ? loadNode(nextId, database_) : nullptr; }
std::unique_ptr<Node> Node::firstChild() { return firstChildId ? loadNode(firstChildId, database_) : nullptr; }
std::unique_ptr<Node> Node::parent() { return parentId ? loadNode(parentId, database_) : nullptr; }

std::unique_ptr<Node> NodeRef::releaseOwned() {
    node_ = nullptr;
    return std::move(owned_);
}

std::unique_ptr<Node> NodeRef::own() {
    Node* n = node_;
    node_ = nullptr;
    if (owned_ || !n) return std::move(owned_);
    return loadNode(n->recordId, n->getDatabase());
}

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
    changed = false;
    clearStrings();
    file_ = copyOf(o.file_.get());
    title_ = copyOf(o.title_.get());
    aux_ = copyOf(o.aux_.get());
    fileLength_ = o.fileLength_;
    titleLength_ = o.titleLength_;
    auxLength_ = o.auxLength_;
    loaded_ = o.loaded_;
}

std::unique_ptr<Node> Node::loadBook() { return bookId ? loadNode(bookId, database_) : nullptr; }

bool Node::isEqual(Node* a, Node* b) {
    const char* fa = a->getFile();
    const char* fb = b->getFile();
    if ((fa == nullptr) != (fb == nullptr)) return false;
    if (fa && std::strcmp(fa, fb) != 0) return false;
    const char* ta = a->getTitle();
    const char* tb = b->getTitle();
    return ta != nullptr && tb != nullptr && std::strcmp(ta, tb) == 0;
}
