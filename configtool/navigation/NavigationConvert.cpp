// Converting a loaded navigation page into a navigation database: one pass
// over the elements writes each entry's record with its strings into the
// in-memory database as the entry completes (which gives it its record id)
// and keeps its links in an entry table; then every record's links are
// written, translated into record ids, and the file is written once when
// the database is closed.
//
// The walk (E is the list level before the element, L after):
//   li start      idle: collect; collecting: complete (the new item collects nothing)
//   ul/menu/ol    level L+1 gets mode 3 (ol) or 0; collecting: complete; L+1
//   a start       collecting: the href (quotes trimmed) gives file and anchor
//   li end        collecting: complete; otherwise idle
//   list end      last entry of L forgotten; L-1 (below 0: abandoned)
//   text          collecting: appended to the title
//   blank         a blank appended to a title that does not end in one
// A complete item is emitted at level E at the end of the element: the
// child of the last entry of level E-1 (after its other children, also
// when they came from an earlier list), else on the top-level chain.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configtool/markup/Element.h"
#include "configtool/markup/MarkupDocument.h"
#include "configtool/navigation/NavigationConvert.h"
#include "configtool/navigation/NavigationImport.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/nodedb/MemoryRootNode.h"
#include "helpdata/nodedb/NameHash.h"
#include "helpdata/publish/Publication.h"
#include "platform/environment.h"

namespace {

constexpr int kLevels = 100;        // list levels 0 to 99 are kept
constexpr size_t kTextLimit = 511;  // characters of a file, anchor or title
constexpr int kNone = -1;

// The longest string a length field of width bytes describes (the length
// counts the NUL).
size_t fieldLimit(int width) {
    size_t most = width >= 4 ? 0xFFFFFFFFu : (size_t{1} << (8 * width)) - 1;
    return most - 1 < kTextLimit ? most - 1 : kTextLimit;
}

void appendCapped(std::string& buffer, const char* text, size_t n) {
    if (buffer.size() >= kTextLimit) return;
    buffer.append(text, n < kTextLimit - buffer.size() ? n : kTextLimit - buffer.size());
}

// One emitted entry, in document order: its record id and links (its
// strings are in its record).
struct Entry {
    int type = kNavigationEntry;
    int level = 0;
    int parent = kNone;
    int previous = kNone;
    int next = kNone;
    int firstChild = kNone;
    int lastChild = kNone;
    int hashNext = kNone;
    int top = kNone;  // the node the book climb from this entry ends at
    uint32_t recordId = 0;
};

class Conversion {
public:
    Conversion(MemoryRootNode& database, int componentNumber, const ElementCounts& counts)
        : db_(database), componentNumber_(componentNumber) {
        for (int i = 0; i < kLevels; ++i) lastAtLevel_[i] = kNone, mode_[i] = 0;
        for (int b = 0; b < kBucketCount; ++b) heads_[b] = tails_[b] = kNone;
        entries_.reserve(static_cast<size_t>(counts.startTags / 3));
    }

    // false when a list end tag took the level below 0. Each element is
    // freed once it is taken: the list keeps what came before from.
    bool walk(Element* from) {
        for (Element* e = from; e;) {
            int entryLevel = level_;
            if (!handle(e)) return false;
            if (state_ == kComplete) {
                emit(entryLevel);
                state_ = kIdle;
            }
            Element* next = e->next();
            e->unlinkRange(e).reset();
            e = next;
        }
        return true;
    }

    long count() const { return static_cast<long>(entries_.size()); }

    // The records' links (the fields before the strings), then the heads.
    void write() {
        for (Entry& e : entries_) {
            Node n(&db_);
            n.recordId = e.recordId;
            n.type = e.type;
            n.level = e.level;
            n.parentId = id(e.parent);
            n.setFirstChild(id(e.firstChild));
            n.previousId = id(e.previous);
            n.nextId = id(e.next);
            n.hashNextId = id(e.hashNext);
            n.bookId = id(book(e));
            n.componentNumber = static_cast<uint32_t>(componentNumber_);
            db_.writeLinks(&n);
        }
        uint32_t heads[kBucketCount];
        for (int b = 0; b < kBucketCount; ++b) heads[b] = id(heads_[b]);
        db_.setBucketHeads(heads);
        if (!entries_.empty()) db_.setFirstChild(1);
        db_.indexState = RootNode::kWriteHeads;  // the chains are written; heads only
        db_.writeNode(&db_);
        entries_.clear();
    }

private:
    enum ItemState { kIdle, kCollecting, kComplete };

    static bool isList(unsigned char id) { return id == kTagUl || id == kTagMenu || id == kTagOl; }

    bool handle(Element* e) {
        switch (e->kind()) {
        case kStartTag:
            if (e->tagId() == kTagLi) {
                state_ = state_ == kIdle ? kCollecting : kComplete;
            } else if (isList(e->tagId())) {
                if (level_ + 1 < kLevels) mode_[level_ + 1] = e->tagId() == kTagOl ? kSiteUnder : kNavigationEntry;
                if (state_ == kCollecting) state_ = kComplete;
                ++level_;
            } else if (e->tagId() == kTagA && state_ == kCollecting) {
                takeLink(e);
            }
            break;
        case kEndTag:
            if (e->tagId() == kTagLi) {
                state_ = state_ == kCollecting ? kComplete : kIdle;
            } else if (isList(e->tagId())) {
                if (level_ >= 0 && level_ < kLevels) lastAtLevel_[level_] = kNone;
                if (--level_ < 0) return false;
            }
            break;
        case kText:
            if (state_ == kCollecting) appendCapped(title_, e->chars(), e->textLength());
            break;
        case kBlank:
            if (!title_.empty() && title_.back() != ' ') appendCapped(title_, " ", 1);
            break;
        default: break;
        }
        return true;
    }

    void takeLink(Element* a) {
        RString href = a->getAttribute("href");
        href.trim('"').trim('\'');
        if (href.length() == 0) return;
        std::string link(href.text());
        size_t hash = link.find('#');
        file_ = link.substr(0, hash < kTextLimit ? hash : kTextLimit);
        if (hash != std::string::npos) anchor_ = link.substr(hash + 1, fieldLimit(kNavigationLayout.auxLengthWidth));
    }

    void emit(int level) {
        if (level >= kLevels) {
            // Deeper entries are left out.
            std::fputs("Too many nest levels!\n", stdout);
            std::fflush(stdout);
            clearBuffers();
            return;
        }
        int n = addEntry(level);
        linkIntoTree(n, level);
        if (!file_.empty()) chainByFile(n, file_.c_str());
        if (n % kEntriesPerDot == 0) db_.messages().printText(".");
        clearBuffers();
    }

    // A new entry at level from the collected file, anchor and title (a
    // site's title loses its "_Before ", "_After " or "_Under " mark, which
    // sets the mode of the level), its record written with the strings.
    // Returns its index.
    int addEntry(int level) {
        int n = static_cast<int>(entries_.size());
        entries_.emplace_back();
        Entry& e = entries_.back();
        e.level = level;
        if (mode_[level] > 0) {
            size_t length = 0;
            if (int mark = siteMark(title_.c_str(), &length)) title_.erase(0, length), mode_[level] = mark;
            e.type = mode_[level];
        }
        collapseWhiteSpace(&title_[0]);
        Node record(&db_);
        record.type = e.type;
        record.setFile(file_.c_str());
        record.setTitle(title_.c_str());
        record.setAux(anchor_.c_str());
        record.level = e.level;
        db_.writeNode(&record);
        e.recordId = record.recordId;
        return n;
    }

    // Entry n goes after the last entry of its level, below the last entry
    // of the level above (or on the top-level chain when there is none); its
    // book climb's top follows.
    void linkIntoTree(int n, int level) {
        Entry& e = entries_[static_cast<size_t>(n)];
        if (level > 0) {
            int parent = lastAtLevel_[level - 1];
            if (parent != kNone) linkUnder(n, parent, level);
            else linkOnTop(n);
        }
        if (lastAtLevel_[level] != kNone) {
            e.previous = lastAtLevel_[level];
            entries_[lastAtLevel_[level]].next = n;
        }
        lastAtLevel_[level] = n;
        // The book climb passes through entries and under-sites only.
        bool climbs = e.parent != kNone && isClimbable(entries_[e.parent]);
        e.top = climbs ? entries_[e.parent].top : n;
    }

    void linkUnder(int n, int parent, int level) {
        Entry& e = entries_[static_cast<size_t>(n)];
        e.parent = parent;
        Entry& p = entries_[parent];
        if (p.firstChild == kNone) {
            p.firstChild = n;
        } else if (lastAtLevel_[level] == kNone) {
            // The first item of a further list under the same item
            // continues the children's chain.
            e.previous = p.lastChild;
            entries_[p.lastChild].next = n;
        }
        p.lastChild = n;
    }

    void linkOnTop(int n) {
        if (topLast_ != kNone) {
            entries_[topLast_].next = n;
            entries_[static_cast<size_t>(n)].previous = topLast_;
        }
        topLast_ = n;
    }

    // Entry n, whose file is file, joins its name's hash chain.
    void chainByFile(int n, const char* file) {
        int b = nameHash(file);
        if (tails_[b] != kNone) entries_[tails_[b]].hashNext = n;
        else heads_[b] = n;
        tails_[b] = n;
    }

    static bool isClimbable(const Entry& e) { return e.type == kNavigationEntry || e.type == kSiteUnder; }

    // The book of an entry: climbing from its parent through entries and
    // under-sites; none without a parent or under a before- or after-site.
    int book(const Entry& e) const {
        if (e.parent == kNone || !isClimbable(entries_[e.parent])) return kNone;
        return entries_[e.parent].top;
    }

    uint32_t id(int index) const { return index == kNone ? 0 : entries_[index].recordId; }

    void clearBuffers() {
        file_.clear();
        anchor_.clear();
        title_.clear();
    }

    MemoryRootNode& db_;
    int componentNumber_;
    std::vector<Entry> entries_;
    int level_ = 0;
    int lastAtLevel_[kLevels];
    int mode_[kLevels];
    int topLast_ = kNone;
    int heads_[kBucketCount];
    int tails_[kBucketCount];
    ItemState state_ = kIdle;
    std::string file_;
    std::string anchor_;
    std::string title_;
};

}  // namespace

int siteMark(const char* title, size_t* length) {
    static const struct {
        const char* text;
        int type;
    } kMarks[] = {{"_Before ", kSiteBefore}, {"_After ", kSiteAfter}, {"_Under ", kSiteUnder}};
    for (const auto& mark : kMarks) {
        size_t n = std::strlen(mark.text);
        if (std::strncmp(title, mark.text, n) == 0) {
            *length = n;
            return mark.type;
        }
    }
    return 0;
}

Element* firstConvertedElement(MarkupDocument* document) {
    Element* body = document->first()->nextStartTagWithId(kTagBody);
    return body ? body->nextTag() : nullptr;
}

NavImportResult abandonConversion(Publication& run, const RString& databasePath) {
    run.messages().printText("\n");
    run.messages().error(kMsgTooManyEndListTags, databasePath.text());
    // The database is left empty, none of its entries written.
    MemoryRootNode(run, databasePath.text(), &kNavigationLayout, RootNode::kCreate).close();
    return kNavImportFailed;
}

NavImportResult finishConversion(MemoryRootNode& database, long count) {
    database.messages().info(kMsgImportedEntries, RString(count).text());
    database.close();
    return count == 0 ? kNavNoEntries : kNavEntriesWritten;
}

NavImportResult convertNavHtm(Publication& run, MarkupDocument* document, RString databasePath, int componentNumber) {
    if (!hasNameEnding(databasePath.text(), ".toc")) databasePath += ".toc";
    MemoryRootNode database(run, databasePath.text(), &kNavigationLayout, RootNode::kCreate);
    if (platform::getEnvironment("OLDIMPORT"))
        return convertNavHtmOld(document, database, databasePath, componentNumber);
    Conversion conversion(database, componentNumber, document->counts());
    if (!conversion.walk(firstConvertedElement(document))) return abandonConversion(run, databasePath);
    long count = conversion.count();
    conversion.write();
    return finishConversion(database, count);
}

void collapseWhiteSpace(char* text) {
    if (!text) return;
    char* out = text;
    for (const char* in = text; *in;) {
        if (isMarkupBlank(*in)) {
            while (isMarkupBlank(*in)) ++in;
            if (*in) *out++ = ' ';
            continue;
        }
        *out++ = *in++;
    }
    *out = '\0';
}
