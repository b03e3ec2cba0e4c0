#include "configtool/markup/MarkupDocument.h"

#include <cstring>
#include <string>

#include <vector>
#include "helpdata/files/IOException.h"

#include "configtool/markup/MarkupTokenizer.h"
#include "helpdata/files/FileStream.h"
#include "helpdata/files/FileUtil.h"

namespace {

// A file with fewer recognised start tags than this that does not begin
// with an html start tag is plain text.
constexpr long kFewestKnownStartTags = 5;
// Markup has a recognised start tag for every this many characters of text.
constexpr unsigned long kTextPerKnownStartTag = 1000;
// Plain text is read up to its end or to the first byte of this value.
constexpr int kPlainTextEnd = 0xFF;

bool isStartTag(const Element* e, TagId id) { return e != nullptr && e->kind() == kStartTag && e->tagId() == id; }
bool isEndTag(const Element* e, TagId id) { return e != nullptr && e->kind() == kEndTag && e->tagId() == id; }

// Unlinks e and deletes it.
void removeElement(Element* e) { e->unlinkRange(e).reset(); }

// Builds a list element by element.
class ListBuilder {
public:
    explicit ListBuilder(Element* head) : tail_(head) {}
    ListBuilder& operator<<(ElementChain e) {
        tail_ = tail_->insertListAfter(std::move(e));
        return *this;
    }

private:
    Element* tail_;
};

}  // namespace

MarkupDocument::MarkupDocument(FileAccess& files, const RString& path)
    : files_(files), name_(lowerCopy(path)), path_(path) {}

MarkupDocument::~MarkupDocument() = default;

bool MarkupDocument::load() {
    head_.reset();
    title_ = RString();
    titlePending_ = true;
    counts_ = ElementCounts();
    head_ = makeElement<Element>();
    if (tokenizeFile(files_, head_.get(), path_, &counts_) == TokenizeResult::kUnreadable) return false;
    switch (checkMarkup()) {
    case kPlainWithHeading: frameWithHeading(); break;
    case kPlainWithoutHeading: frameWithoutHeading(); break;
    case kIsMarkup: break;
    }
    insertParagraphs();
    removeParagraphsBeforeTerms();
    closeParagraphs();
    removeParagraphsInHeadings();
    closeListItems();
    closeDefinitionItems();
    trimTextBeforeBlocks();
    if (title_.length() == 0) defaultTitle();
    ensurePageFrame();
    return true;
}

// ---- is it markup? ------------------------------------------------------------

MarkupDocument::Markup MarkupDocument::checkMarkup() const {
    long known = counts_.knownStartTags;
    if (known < kFewestKnownStartTags && !isStartTag(head_->next(), kTagHtml)) return kPlainWithHeading;
    bool framed = false;
    unsigned long textLength = 0;
    for (const Element* e = head_->next(); e; e = e->next()) {
        if (e->kind() == kText) textLength += e->textLength();
        if (e->kind() == kStartTag &&
            (e->tagId() == kTagHtml || e->tagId() == kTagHead || e->tagId() == kTagTitle || e->tagId() == kTagBody))
            framed = true;
    }
    if (!framed) return kPlainWithoutHeading;
    if (static_cast<unsigned long>(known) < textLength / kTextPerKnownStartTag) return kPlainWithoutHeading;
    return kIsMarkup;
}

RString MarkupDocument::readPlainText() const {
    std::string text;
    FileStream in(files_, path_.text(), "r", -1);
    if (in.isOpen()) {
        char buffer[65536];
        size_t got;
        while ((got = in.read(buffer, 1, sizeof buffer)) > 0) {
            const void* stop = std::memchr(buffer, kPlainTextEnd, got);
            if (stop) {
                text.append(buffer, static_cast<const char*>(stop) - buffer);
                break;
            }
            text.append(buffer, got);
        }
        if (in.failed()) throw IOException(path_.text());  // not the end of the text
        in.close();
    }
    return RString(text.c_str());
}

void MarkupDocument::frameWithHeading() {
    RString text = readPlainText();
    text.replace("&lt;", "&amp;lt;");
    text.replace("<", "&lt;");
    head_ = makeElement<TagElement>(kTagHtml, "<html>");
    ListBuilder(head_.get()) << makeElement<TagElement>(kTagHead, "<head>")
                             << makeElement<TagElement>(kTagTitle, "<title>") << makeElement<TextElement>(name_)
                             << makeElement<EndTagElement>(kTagTitle, "</title>")
                             << makeElement<EndTagElement>(kTagHead, "</head>")
                             << makeElement<TagElement>(kTagBody, "<body>") << makeElement<TagElement>(kTagH3, "<h3>")
                             << makeElement<TextElement>(name_) << makeElement<EndTagElement>(kTagH3, "</h3>")
                             << makeElement<TagElement>(kTagPre, "<pre>") << makeElement<TextElement>(text)
                             << makeElement<EndTagElement>(kTagPre, "</pre>")
                             << makeElement<EndTagElement>(kTagBody, "</body>")
                             << makeElement<EndTagElement>(kTagHtml, "</html>");
}

void MarkupDocument::frameWithoutHeading() {
    RString text = readPlainText();
    text.replace("<", "&lt;");
    head_ = tokenizeText("<html><head><title>" + name_ + "</title></head><body><pre>");
    head_->appendList(makeElement<TextElement>(text));
    head_->appendList(tokenizeText("</pre></body></html>"));
}

// ---- repairs ------------------------------------------------------------------

void MarkupDocument::insertParagraphs() {
    if (Element* body = head_->nextStartTagWithId(kTagBody)) {
        Element* e = body->next();
        while (e && e->kind() == kBlank) e = e->next();
        if (e && e->kind() == kText) e->insertListBefore(makeElement<TagElement>(kTagP, "<p>"));
    }
    Element* end = head_.get();
    while ((end = end->nextEndTagIn(blockEndTags()))) {
        Element* e = end->next();
        while (e && (e->kind() == kBlank || e->kind() == kComment)) e = e->next();
        if (!e) break;
        if (e->kind() == kText || (e->kind() == kStartTag && paragraphStartingInlineTags().contains(e->tagId())))
            e->insertListBefore(makeElement<TagElement>(kTagP, "<p>"));
        end = e;
    }
}

// A p start tag that is the first start tag after a dl start tag and is
// followed by a dt start tag.
void MarkupDocument::removeParagraphsBeforeTerms() {
    for (Element* dl = head_->nextStartTagWithId(kTagDl); dl; dl = dl->nextStartTagWithId(kTagDl)) {
        Element* p = dl->nextOfKind(kStartTag);
        if (isStartTag(p, kTagP) && isStartTag(p->nextOfKind(kStartTag), kTagDt)) removeElement(p);
    }
}

void MarkupDocument::closeParagraphs() {
    // Each p ends before the next tag that is not inline. The next p start
    // tag is such a tag, so the searches together walk the list once.
    for (Element* p = head_->nextStartTagWithId(kTagP); p; p = p->nextStartTagWithId(kTagP)) {
        Element* end = p->nextTagNotIn(inlineTags());
        if (isEndTag(end, kTagP)) continue;
        ElementChain close = makeElement<EndTagElement>(kTagP, "</p>");
        if (end) end->insertListBefore(std::move(close));
        else p->appendList(std::move(close));
    }
    // Empty paragraphs go.
    Element* from = head_.get();
    while (Element* p = from->nextStartTagWithId(kTagP)) {
        Element* end = p->next();
        if (isEndTag(end, kTagP)) {
            from = p->previous();
            removeElement(p);
            removeElement(end);
        } else {
            from = p;
        }
    }
}

// Every p start or end tag that lies between a heading tag and its matching
// end (Element::matchingEnd with the heading's own id) is removed.
//
// Removing p tags changes no heading's match, so the matches are worked out
// first, for each level in one pass over that level's tags: with b(k) the
// balance of start (+1) and end (-1) tags up to and including tag k, the
// match of tag k is the first later tag j with b(j) = b(k) - 1.
void MarkupDocument::removeParagraphsInHeadings() {
    std::vector<Element*> tags;  // heading and p tags, in list order
    for (Element* e = head_->next(); e; e = e->next())
        if (isTagKind(e->kind()) && (e->tagId() == kTagP || headingTags().contains(e->tagId()))) tags.push_back(e);
    std::vector<int> cover(tags.size() + 1, 0);  // +1 after a heading tag, -1 at its match
    std::vector<size_t> level;
    std::vector<long> balance;
    std::vector<long> nearest;  // by balance + count + 1: the nearest later tag with that balance
    for (unsigned char id = kTagH1; id <= kTagH6; ++id) {
        level.clear();
        balance.clear();
        long b = 0;
        for (size_t i = 0; i < tags.size(); ++i) {
            if (tags[i]->tagId() != id) continue;
            b += tags[i]->kind() == kStartTag ? 1 : -1;
            level.push_back(i);
            balance.push_back(b);
        }
        long count = static_cast<long>(level.size());
        nearest.assign(static_cast<size_t>(2 * count + 3), -1);
        for (long k = count - 1; k >= 0; --k) {
            long match = nearest[static_cast<size_t>(balance[k] + count)];
            if (match >= 0) {
                ++cover[level[k] + 1];
                --cover[level[static_cast<size_t>(match)]];
            }
            nearest[static_cast<size_t>(balance[k] + count + 1)] = k;
        }
    }
    int inside = 0;
    for (size_t i = 0; i < tags.size(); ++i) {
        inside += cover[i];
        if (inside > 0 && tags[i]->tagId() == kTagP) removeElement(tags[i]);
    }
}

void MarkupDocument::closeListItems() {
    std::vector<bool> itemOpen(1, false);  // by list level; grows with the nesting
    size_t d = 0;
    for (Element* e = head_->nextTagIn(listTags()); e; e = e->nextTagIn(listTags())) {
        bool start = e->kind() == kStartTag;
        if (e->tagId() == kTagLi) {
            if (!start) itemOpen[d] = false;
            else if (itemOpen[d]) e->insertListBefore(makeElement<EndTagElement>(kTagLi, "</li>"));
            else itemOpen[d] = true;
        } else if (start) {
            if (++d == itemOpen.size()) itemOpen.push_back(false);
            itemOpen[d] = false;
        } else if (d > 0) {
            if (itemOpen[d]) {
                e->insertListBefore(makeElement<EndTagElement>(kTagLi, "</li>"));
                itemOpen[d] = false;
            }
            --d;
        }
    }
}

void MarkupDocument::closeDefinitionItems() {
    const int kLevels = 10;
    TagId openItem[kLevels] = {};  // kTagDt, kTagDd or kTagNone
    int d = -1;
    auto closeItem = [&](Element* before) {
        if (openItem[d] == kTagDt) before->insertListBefore(makeElement<EndTagElement>(kTagDt, "</dt>"));
        if (openItem[d] == kTagDd) before->insertListBefore(makeElement<EndTagElement>(kTagDd, "</dd>"));
    };
    Element* next = nullptr;
    for (Element* e = head_->nextTagIn(definitionListTags()); e; e = next) {
        next = e->nextTagIn(definitionListTags());
        TagId id = e->tagId();
        if (e->kind() == kStartTag) {
            if (id == kTagDl) {
                if (d < kLevels - 1) ++d;
            } else if (d != -1) {
                closeItem(e);
                openItem[d] = id;
            }
        } else if (id == kTagDl) {
            if (d != -1) {
                closeItem(e);
                openItem[d] = kTagNone;
                --d;
            }
        } else if (d != -1 && openItem[d] == id) {
            openItem[d] = kTagNone;
        } else {
            removeElement(e);
        }
    }
}

void MarkupDocument::trimTextBeforeBlocks() {
    for (Element* e = head_->nextOfKind(kText); e; e = e->nextOfKind(kText)) {
        Element* after = e->next();
        if (!after) break;
        unsigned length = e->textLength();
        if (isTagKind(after->kind()) && trimBeforeTags().contains(after->tagId()) && length != 0 &&
            isMarkupBlank(e->chars()[length - 1])) {
            RString trimmed = e->text();
            trimmed.trimTrailing();
            e->setText(trimmed);
        }
    }
}

// ---- title and frame ------------------------------------------------------------

void MarkupDocument::defaultTitle() {
    Element* titleTag = head_->nextStartTagWithId(kTagTitle);
    Element* text = titleTag ? titleTag->nextOfKind(kText) : nullptr;
    if (text) {
        title_ = text->text();
        titlePending_ = false;
    } else {
        title_ = "Untitled - " + name_;
    }
}

// The text of the first heading whose text is not the default title; an
// empty heading passes on to the element that ended it.
RString MarkupDocument::headingTitle() const {
    const RString& base = title_;
    RString s;
    Element* h = head_->nextTagIn(headingTags());
    while (h && s.length() == 0) {
        TagId id = h->tagId();
        std::string text;
        Element* e = h->next();
        for (; e && e->tagId() != id && e->tagId() != kTagP; e = e->next())
            if (e->kind() == kText || e->kind() == kBlank) text += e->chars();
        s = normalizeText(RString(text.c_str()));
        s.trim();
        if (s == base) {
            s = RString();
            h = h->nextStartTagIn(headingTags());
        } else {
            h = e;
        }
    }
    return s.length() != 0 ? s : base;
}

void MarkupDocument::ensurePageFrame() {
    if (titlePending_) {
        title_ = headingTitle();
        titlePending_ = false;
    }
    Element* titleStart = head_->nextStartTagWithId(kTagTitle);
    Element* htmlStart = head_->nextStartTagWithId(kTagHtml);
    Element* headStart = head_->nextStartTagWithId(kTagHead);
    Element* titleEnd = head_->nextEndTagWithId(kTagTitle);
    Element* headEnd = head_->nextEndTagWithId(kTagHead);
    Element* bodyStart = head_->nextStartTagWithId(kTagBody);
    Element* bodyEnd = head_->nextEndTagWithId(kTagBody);
    Element* htmlEnd = head_->nextEndTagWithId(kTagHtml);
    if (!htmlStart) htmlStart = head_->insertListAfter(makeElement<TagElement>(kTagHtml, "<html>"));
    if (!headStart) headStart = htmlStart->insertListAfter(makeElement<TagElement>(kTagHead, "<head>"));
    Element* titleText = nullptr;
    if (!titleStart) {
        titleStart = headStart->insertListAfter(makeElement<TagElement>(kTagTitle, "<title>"));
        titleText = titleStart->insertListAfter(makeElement<TextElement>(title_));
    }
    if (!titleEnd) {
        Element* after = titleText ? titleText : titleStart->nextOfKind(kText);
        titleEnd = (after ? after : titleStart)->insertListAfter(makeElement<EndTagElement>(kTagTitle, "</title>"));
    }
    if (!headEnd) headEnd = titleEnd->insertListAfter(makeElement<EndTagElement>(kTagHead, "</head>"));
    if (!bodyStart) headEnd->insertListAfter(makeElement<TagElement>(kTagBody, "<body>"));
    if (!bodyEnd) {
        ElementChain end = makeElement<EndTagElement>(kTagBody, "</body>");
        if (htmlEnd) htmlEnd->insertListBefore(std::move(end));
        else head_->appendList(std::move(end));
    }
    if (!htmlEnd) head_->appendList(makeElement<EndTagElement>(kTagHtml, "</html>"));
}
