#include "configtool/navigation/NavigationMerge.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "configtool/navigation/NavigationImport.h"
#include "helpdata/archive/ZipReader.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileStream.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/files/IOException.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/nodedb/MemoryRootNode.h"
#include "helpdata/nodedb/Node.h"
#include "helpdata/nodedb/RootNode.h"
#include "helpdata/nodedb/SiblingWalk.h"
#include "helpdata/nodedb/TreeIndex.h"
#include "helpdata/publish/MemberFile.h"
#include "helpdata/publish/Publication.h"
#include "platform/file.h"

namespace {

bool isSite(const Node* n) { return n->type >= kSiteBefore && n->type <= kSiteUnder; }

// Puts the navigation of the component archive at archivePath into
// databasePath: its prebuilt "control/nav.toc", else its converted
// "control/nav.htm"; nothing when it has neither.
void extractArchiveNavigation(Publication& run, const RString& archivePath, const RString& databasePath) {
    ZipReader archive(run, archivePath.text());
    EditBuffer member;
    if (archive.loadMember(member, "control/nav.toc") == ZipReader::kRead) {
        writeMemberFile(run, member, databasePath.text());
    } else if (archive.loadMember(member, "control/nav.htm") == ZipReader::kRead) {
        ScratchFile page = writeTemporaryMemberFile(run, member, "nav");
        importNavHtmFile(run, page.path().c_str(), databasePath.text(), 1);
    }
}

// The attachment sites of a component's database in its tree order, so
// that the first site after an entry is found without walking what lies
// between. A database that is not a plain tree (a record reached twice or
// one that does not load, more steps than records) is asked through its
// links, as Node::firstSite and Node::attachSite walk them.
class SourceSites {
public:
    explicit SourceSites(RootNode& db) : db_(db) { plain_ = walk(); }

    // The site from->firstSite(skip) finds, loaded anew (also when it is
    // from itself).
    std::unique_ptr<Node> firstSite(Node* from, Node* skip) {
        uint32_t p = plain_ ? positionOf(from->recordId) : kNone;
        if (p == kNone) return from->firstSite(skip).own();
        uint32_t skipped = skip ? positionOf(skip->recordId) : kNone;
        auto it = std::lower_bound(sites_.begin(), sites_.end(), p);
        if (it != sites_.end() && *it == skipped) ++it;
        if (it == sites_.end() || *it >= regionEnd_[p]) return nullptr;
        return loadNode(ids_[*it], &db_);
    }

    // As target.attachSite(site).
    void attach(Node& target, Node* site) {
        uint32_t p = plain_ ? positionOf(site->recordId) : kNone;
        if (p == kNone) {
            target.attachSite(site);
            return;
        }
        uint32_t holder = ids_[holder_[p]];
        std::unique_ptr<Node> sibling(holder == site->recordId ? nullptr : loadLinked(holder, &db_));
        target.attachSiteEntries(site->type, holder == site->recordId ? site : sibling.get());
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    uint32_t positionOf(uint32_t id) const { return id < position_.size() ? position_[id] : kNone; }

    // Pre-order from the first top-level node, as Node::firstSite walks.
    bool walk() {
        uint32_t limit = db_.recordLimit();
        position_.assign(static_cast<size_t>(limit) + 1, kNone);
        std::vector<uint32_t> parent, next;  // by position; kNone for none
        std::vector<bool> hasChildren;
        struct Reached {
            uint32_t id, parent;
        };
        std::vector<Reached> pending;
        if (db_.firstChildId) pending.push_back({db_.firstChildId, kNone});
        uint32_t steps = 0;
        while (!pending.empty()) {
            Reached r = pending.back();
            pending.pop_back();
            if (++steps > limit || r.id > limit || position_[r.id] != kNone) return false;
            std::unique_ptr<Node> n(loadNode(r.id, &db_));
            if (!n || !n->isLoaded()) return false;
            uint32_t p = static_cast<uint32_t>(ids_.size());
            position_[r.id] = p;
            ids_.push_back(r.id);
            parent.push_back(r.parent);
            next.push_back(n->nextId);  // an id for now
            hasChildren.push_back(n->firstChildId != 0);
            if (isSite(n.get())) sites_.push_back(p);
            if (n->nextId) pending.push_back({n->nextId, r.parent});
            if (n->firstChildId) pending.push_back({n->firstChildId, p});
        }
        // Backwards, so that children and following siblings come first:
        // subtree sizes, and the node whose children a site without
        // children of its own attaches (its first following sibling with
        // children, else its last sibling).
        size_t count = ids_.size();
        std::vector<uint32_t> size(count, 1);
        holder_.assign(count, 0);
        for (size_t q = count; q-- > 0;) {
            if (parent[q] != kNone) size[parent[q]] += size[q];
            uint32_t following = next[q] ? position_[next[q]] : kNone;
            holder_[q] = hasChildren[q] || following == kNone ? static_cast<uint32_t>(q) : holder_[following];
        }
        regionEnd_.resize(count);
        for (size_t q = 0; q < count; ++q)
            regionEnd_[q] = parent[q] == kNone ? static_cast<uint32_t>(count) : parent[q] + size[parent[q]];
        return true;
    }

    RootNode& db_;
    bool plain_ = false;
    std::vector<uint32_t> position_;   // record id -> position in tree order
    std::vector<uint32_t> ids_;        // position -> record id
    std::vector<uint32_t> regionEnd_;  // position -> end of its parent's subtree
    std::vector<uint32_t> holder_;     // position -> position whose children a site there attaches
    std::vector<uint32_t> sites_;      // positions of the sites, ascending
};

}  // namespace

ProductNavigation::ProductNavigation(Publication& run, RString path)
    : run_(run), path_(std::move(path)), index_(std::make_unique<TreeIndex>()) {}

ProductNavigation::~ProductNavigation() = default;

void ProductNavigation::adopt(std::unique_ptr<MemoryRootNode> db) {
    db_ = std::move(db);
    indexed_ = index_->build(db_.get());
}

void ProductNavigation::replaceBy(const RString& componentPath) {
    // The file's bytes as they are, as a copy of the file would take them.
    FileStream in(run_, componentPath.text(), "rb", -1);
    long size = in.isOpen() ? in.size() : -1;
    std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    if (size < 0 || in.read(bytes.data(), 1, bytes.size()) != bytes.size()) throw IOException(path_.text());
    adopt(std::make_unique<MemoryRootNode>(run_, path_.text(), &kNavigationLayout, bytes.data(), size));
}

std::unique_ptr<Node> ProductNavigation::entryForFile(const char* name) {
    if (!indexed_) return db_->findByFile(name, -1);
    uint32_t id = index_->entryForFile(name);
    return id ? loadNode(id, db_.get()) : nullptr;
}

void ProductNavigation::merge(const RString& componentPath) {
    if (!db_) {
        auto db = std::make_unique<MemoryRootNode>(run_, path_.text(), &kNavigationLayout, RootNode::kUpdate);
        // A file that exists but cannot be opened for update may hold
        // entries: it is not replaced.
        if (db->openFailed()) throw IOException(path_.text());
        adopt(std::move(db));
    }
    if (db_->firstChildId == 0) {
        replaceBy(componentPath);
        return;
    }
    MemoryRootNode source(run_, componentPath.text(), &kNavigationLayout, RootNode::kRead);
    SourceSites sites(source);
    // Places the first site reachable from the top-level node top (itself,
    // its subtree, its following siblings with theirs) whose file the
    // product has. In a tree every site comes once; links that lead back
    // to a site already tried (a damaged database) end the search.
    std::unordered_set<uint32_t> tried;
    auto placeFirstSite = [&](Node& top) {
        tried.clear();
        std::unique_ptr<Node> later;  // a site after top
        Node* site = isSite(&top) ? &top : (later = sites.firstSite(&top, nullptr)).get();
        while (site) {
            if (!tried.insert(site->recordId).second) {
                source.markDamaged();
                return;
            }
            if (std::unique_ptr<Node> found = entryForFile(site->getFile())) {
                sites.attach(*found, site);
                return;
            }
            run_.messages().error(kMsgNoAttachmentSite, site->getFile() ? site->getFile() : "",
                                  site->getTitle() ? site->getTitle() : "");
            later = sites.firstSite(site, site);
            site = later.get();
        }
    };
    // A top-level list whose links lead back ends at the first entry met
    // again.
    std::unordered_set<uint32_t> tops;
    for (Node* top : children(source)) {
        if (!tops.insert(top->recordId).second) {
            source.markDamaged();
            break;
        }
        placeFirstSite(*top);
    }
    // The component is done: its entries enter the hash chains, where the
    // next component's lookups find them.
    if (indexed_) index_->checkpoint();
    db_->finishIndex();
}

void ProductNavigation::write() {
    if (db_) db_->close();
}

void mergeNavigation(Publication& run, RString targetPath, RString sourcePath) {
    if (hasNameEnding(targetPath.text(), ".zip")) {
        RString archivePath = targetPath;
        targetPath = withNameEnding(targetPath, ".zip", ".toc");
        extractArchiveNavigation(run, archivePath, targetPath);
    }
    if (hasNameEnding(sourcePath.text(), ".htm")) {
        importNavHtmFile(run, sourcePath.text(), nullptr, 0);
        sourcePath = withNameEnding(sourcePath, ".htm", ".toc");
    }
    ProductNavigation product(run, targetPath);
    product.merge(sourcePath);
    product.write();
}

NavImportResult importNavHtmFile(Publication& run, const char* pagePath, const char* databasePath,
                                 int componentNumber) {
    RString page(pagePath);
    RString database;
    if (databasePath) {
        database = databasePath;
    } else {
        database = hasNameEnding(pagePath, ".htm") ? withNameEnding(page, ".htm", ".toc") : page + ".toc";
    }
    RString index;
    RString heading;
    return loadNavHtm(run, page, database, index, heading, componentNumber, "");
}
