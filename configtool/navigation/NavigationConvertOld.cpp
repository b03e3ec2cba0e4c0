// The older conversion of a navigation page (OLDIMPORT set): entries are
// written one by one through the general tree operations (Node::appendChild
// gives each its level, book, record and hash chain place). It keeps the
// last node written at each list level (slot 0 is the database itself;
// slots are not cleared when a list ends) and the tags of the open lists.
//
// Differences from the current conversion: every a tag sets the link; an
// entry needs a title and a parent slot; an item of an ol list is a site
// whose kind comes from its own title (no prefix: under); "Too many nest
// levels!" is never printed.
#include <memory>
#include <vector>

#include "configtool/markup/Element.h"
#include "configtool/markup/MarkupDocument.h"
#include "configtool/navigation/NavigationConvert.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/nodedb/MemoryRootNode.h"

namespace {

constexpr int kSlots = 100;    // node slots: list levels 0 to 99
constexpr int kListTags = 50;  // tags of open lists: levels 0 to 49

class OldConversion {
public:
    OldConversion(MemoryRootNode& database, int componentNumber)
        : db_(database), componentNumber_(componentNumber), slots_(kSlots), listTags_(kListTags, kTagNone) {}

    // false when the conversion is abandoned.
    bool walk(Element* from) {
        for (Element* e = from; e; e = e->next()) {
            switch (e->kind()) {
            case kStartTag:
                if (e->tagId() == kTagLi) {
                    ++openItems_;
                    title_ = "";
                    link_ = "";
                } else if (isList(e->tagId())) {
                    if (openItems_ > 0) emit();
                    if (level_ + 1 < kListTags) listTags_[level_ + 1] = e->tagId();
                    ++level_;
                } else if (e->tagId() == kTagA) {
                    link_ = e->getAttribute("href");
                    link_.trim('"');
                }
                break;
            case kEndTag:
                if (e->tagId() == kTagLi) {
                    if (level_ <= 0 || openItems_ < 0) return false;
                    --openItems_;
                    emit();
                } else if (isList(e->tagId())) {
                    if (--level_ < 0) return false;
                }
                break;
            case kText:
                if (openItems_ != 0) title_ += e->text();
                break;
            case kBlank:
                if (title_.length()) {
                    title_.trim();
                    title_ += " ";
                }
                break;
            default: break;
            }
        }
        return true;
    }

    long count() const { return count_ + 1; }

private:
    static bool isList(TagId id) { return id == kTagUl || id == kTagMenu || id == kTagOl; }

    Node* slot(int level) const {
        if (level == 0) return &db_;
        return level > 0 && level < kSlots ? slots_[level].get() : nullptr;
    }

    void emit() {
        Node* parent = slot(level_ - 1);
        if (title_.length() && parent && level_ < kSlots) {
            if (count_ % kEntriesPerDot == 0) db_.messages().printText(".");
            auto node = std::make_unique<Node>(&db_);
            if (level_ < kListTags && listTags_[level_] == kTagOl) siteFromTitle(*node);
            unsigned hash = link_.indexOf("#");
            RString file = hash ? link_.substring(1, hash - 1) : link_;
            node->setFile(file.trim().text());
            if (hash) node->setAux(link_.substring(hash + 1).text());
            node->setTitle(title_.normalizeBlanks().trim().text());
            node->componentNumber = static_cast<uint32_t>(componentNumber_);
            parent->appendChild(node.get());
            slots_[level_] = std::move(node);
            ++count_;
        }
        title_ = "";
        link_ = "";
    }

    // The kind of site from the title's first word, which is then dropped.
    void siteFromTitle(Node& node) {
        const char* t = title_.text();
        size_t length = 0;
        int mark = siteMark(t, &length);
        int type = mark != 0 ? mark : kSiteUnder;
        bool prefixed = mark != 0;
        node.type = type;
        if (prefixed) {
            int second = title_.wordStart(2);
            title_ = second ? title_.substring(static_cast<unsigned>(second)) : RString();
        }
    }

    MemoryRootNode& db_;
    int componentNumber_;
    std::vector<std::unique_ptr<Node>> slots_;  // slot 0 stays empty: the database
    std::vector<TagId> listTags_;
    int level_ = 0;
    int openItems_ = 0;
    long count_ = -1;
    RString title_;
    RString link_;
};

}  // namespace

NavImportResult convertNavHtmOld(MarkupDocument* document, MemoryRootNode& database, const RString& databasePath,
                                 int componentNumber) {
    long count = 0;
    {
        OldConversion conversion(database, componentNumber);
        if (!conversion.walk(firstConvertedElement(document))) return abandonConversion(database.run(), databasePath);
        count = conversion.count();
    }
    return finishConversion(database, count);
}
