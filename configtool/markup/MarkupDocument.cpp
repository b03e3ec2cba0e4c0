#include "configtool/markup/MarkupDocument.h"

#include <cstring>
#include <string>
#include <vector>

#include "configtool/markup/MarkupTokenizer.h"
#include "helpdata/FileStream.h"
#include "helpdata/FileUtil.h"

namespace {

bool isStartTag(const Element* e, unsigned char id) { return e && e->kind() == kStartTag && e->tagId() == id; }
bool isEndTag(const Element* e, unsigned char id) { return e && e->kind() == kEndTag && e->tagId() == id; }
bool isTagKind(const Element* e) { return e->kind() == kStartTag || e->kind() == kEndTag; }

void removeElement(Element* e) {
    e->unlink();
    delete e;
}

// Builds a list element by element.
class ListBuilder {
public:
    explicit ListBuilder(Element* head) : tail_(head) {}
    ListBuilder& operator<<(Element* e) {
        tail_->insertListAfter(e);
        tail_ = e;
        return *this;
    }

private:
    Element* tail_;
};

}  // namespace

MarkupDocument::MarkupDocument(const RString& path) : name_(lowerCopy(path)), path_(path) {}

MarkupDocument::~MarkupDocument() { deleteList(head_); }

int MarkupDocument::load() {
    deleteList(head_);
    title_ = RString();
    titlePending_ = 1;
    textElementCount = 0;
    startTagCount = 0;
    knownStartTagCount = 0;
    head_ = new Element();
    if (tokenizeFile(head_, path_) == 255) return 0;
    switch (checkMarkup()) {
        case kPlainWithHeading:
            frameWithHeading();
            break;
        case kPlainWithoutHeading:
            frameWithoutHeading();
            break;
        case kIsMarkup:
            break;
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
    return 1;
}

// ---- is it markup? ------------------------------------------------------------

MarkupDocument::Markup MarkupDocument::checkMarkup() const {
    long known = knownStartTagCount;
    if (known < 5 && !isStartTag(head_->next(), kTagHtml)) return kPlainWithHeading;
    bool framed = false;
    unsigned long textLength = 0;
    for (const Element* e = head_->next(); e; e = e->next()) {
        if (e->kind() == kText) textLength += e->text().length();
        if (e->kind() == kStartTag &&
            (e->tagId() == kTagHtml || e->tagId() == kTagHead || e->tagId() == kTagTitle || e->tagId() == kTagBody))
            framed = true;
    }
    if (!framed) return kPlainWithoutHeading;
    if (static_cast<unsigned long>(known) < textLength / 1000) return kPlainWithoutHeading;
    return kIsMarkup;
}

RString MarkupDocument::readPlainText() const {
    std::string text;
    FileStream in(path_.text(), "r", -1);
    if (in.isOpen()) {
        char buffer[65536];
        size_t got;
        while ((got = in.read(buffer, 1, sizeof buffer)) > 0) {
            const void* stop = std::memchr(buffer, 0xFF, got);
            if (stop) {
                text.append(buffer, static_cast<const char*>(stop) - buffer);
                break;
            }
            text.append(buffer, got);
        }
        in.close();
    }
    return RString(text.c_str());
}

void MarkupDocument::frameWithHeading() {
    RString text = readPlainText();
    text.replace("&lt;", "&amp;lt;");
    text.replace("<", "&lt;");
    deleteList(head_);
    head_ = new TagElement(kTagHtml, "<html>");
    ListBuilder(head_) << new TagElement(kTagHead, "<head>") << new TagElement(kTagTitle, "<title>")
                       << new TextElement(name_) << new EndTagElement(kTagTitle, "</title>")
                       << new EndTagElement(kTagHead, "</head>") << new TagElement(kTagBody, "<body>")
                       << new TagElement(kTagH3, "<h3>") << new TextElement(name_)
                       << new EndTagElement(kTagH3, "</h3>") << new TagElement(kTagPre, "<pre>")
                       << new TextElement(text) << new EndTagElement(kTagPre, "</pre>")
                       << new EndTagElement(kTagBody, "</body>") << new EndTagElement(kTagHtml, "</html>");
}

void MarkupDocument::frameWithoutHeading() {
    RString text = readPlainText();
    text.replace("<", "&lt;");
    deleteList(head_);
    head_ = tokenizeText("<html><head><title>" + name_ + "</title></head><body><pre>");
    head_->appendList(new TextElement(text));
    head_->appendList(tokenizeText("</pre></body></html>"));
}

// ---- repairs ------------------------------------------------------------------

void MarkupDocument::insertParagraphs() {
    if (Element* body = head_->nextStartTagWithId(kTagBody)) {
        Element* e = body->next();
        while (e && e->kind() == kBlank) e = e->next();
        if (e && e->kind() == kText) e->insertListBefore(new TagElement(kTagP, "<p>"));
    }
    Element* end = head_;
    while ((end = end->nextEndTagIn(blockEndTags()))) {
        Element* e = end->next();
        while (e && (e->kind() == kBlank || e->kind() == kComment)) e = e->next();
        if (!e) break;
        if (e->kind() == kText || (e->kind() == kStartTag && paragraphStartingInlineTags().contains(e->tagId())))
            e->insertListBefore(new TagElement(kTagP, "<p>"));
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
        Element* close = new EndTagElement(kTagP, "</p>");
        if (end)
            end->insertListBefore(close);
        else
            p->appendList(close);
    }
    // Empty paragraphs go.
    Element* from = head_;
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
        if (isTagKind(e) && (e->tagId() == kTagP || headingTags().contains(e->tagId()))) tags.push_back(e);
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
    std::vector<char> itemOpen(1, 0);  // by list level; grows with the nesting
    size_t d = 0;
    for (Element* e = head_->nextTagIn(listTags()); e; e = e->nextTagIn(listTags())) {
        bool start = e->kind() == kStartTag;
        if (e->tagId() == kTagLi) {
            if (!start)
                itemOpen[d] = 0;
            else if (itemOpen[d])
                e->insertListBefore(new EndTagElement(kTagLi, "</li>"));
            else
                itemOpen[d] = 1;
        } else if (start) {
            if (++d == itemOpen.size()) itemOpen.push_back(0);
            itemOpen[d] = 0;
        } else if (d > 0) {
            if (itemOpen[d]) {
                e->insertListBefore(new EndTagElement(kTagLi, "</li>"));
                itemOpen[d] = 0;
            }
            --d;
        }
    }
}

void MarkupDocument::closeDefinitionItems() {
    const int kLevels = 10;
    unsigned char openItem[kLevels] = {0};  // kTagDt, kTagDd or 0 for none
    int d = -1;
    auto closeItem = [&](Element* before) {
        if (openItem[d] == kTagDt) before->insertListBefore(new EndTagElement(kTagDt, "</dt>"));
        if (openItem[d] == kTagDd) before->insertListBefore(new EndTagElement(kTagDd, "</dd>"));
    };
    Element* next = nullptr;
    for (Element* e = head_->nextTagIn(definitionListTags()); e; e = next) {
        next = e->nextTagIn(definitionListTags());
        unsigned char id = e->tagId();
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
                openItem[d] = 0;
                --d;
            }
        } else if (d != -1 && openItem[d] == id) {
            openItem[d] = 0;
        } else {
            removeElement(e);
        }
    }
}

void MarkupDocument::trimTextBeforeBlocks() {
    for (Element* e = head_->nextOfKind(kText); e; e = e->nextOfKind(kText)) {
        Element* after = e->next();
        if (!after) break;
        const RString& text = e->text();
        if (isTagKind(after) && trimBeforeTags().contains(after->tagId()) && text.length() != 0 &&
            isMarkupBlank(text.text()[text.length() - 1])) {
            RString trimmed(text);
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
        titlePending_ = 0;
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
        unsigned char id = h->tagId();
        std::string text;
        Element* e = h->next();
        for (; e && e->tagId() != id && e->tagId() != kTagP; e = e->next())
            if (e->kind() == kText || e->kind() == kBlank) text += e->text().text();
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
        titlePending_ = 0;
    }
    Element* titleStart = head_->nextStartTagWithId(kTagTitle);
    Element* htmlStart = head_->nextStartTagWithId(kTagHtml);
    Element* headStart = head_->nextStartTagWithId(kTagHead);
    Element* titleEnd = head_->nextEndTagWithId(kTagTitle);
    Element* headEnd = head_->nextEndTagWithId(kTagHead);
    Element* bodyStart = head_->nextStartTagWithId(kTagBody);
    Element* bodyEnd = head_->nextEndTagWithId(kTagBody);
    Element* htmlEnd = head_->nextEndTagWithId(kTagHtml);
    if (!htmlStart) {
        htmlStart = new TagElement(kTagHtml, "<html>");
        head_->insertListAfter(htmlStart);
    }
    if (!headStart) {
        headStart = new TagElement(kTagHead, "<head>");
        htmlStart->insertListAfter(headStart);
    }
    Element* titleText = nullptr;
    if (!titleStart) {
        titleStart = new TagElement(kTagTitle, "<title>");
        headStart->insertListAfter(titleStart);
        titleText = new TextElement(title_);
        titleStart->insertListAfter(titleText);
    }
    if (!titleEnd) {
        Element* after = titleText ? titleText : titleStart->nextOfKind(kText);
        titleEnd = new EndTagElement(kTagTitle, "</title>");
        (after ? after : titleStart)->insertListAfter(titleEnd);
    }
    if (!headEnd) {
        headEnd = new EndTagElement(kTagHead, "</head>");
        titleEnd->insertListAfter(headEnd);
    }
    if (!bodyStart) {
        bodyStart = new TagElement(kTagBody, "<body>");
        headEnd->insertListAfter(bodyStart);
    }
    if (!bodyEnd) {
        bodyEnd = new EndTagElement(kTagBody, "</body>");
        if (htmlEnd)
            htmlEnd->insertListBefore(bodyEnd);
        else
            head_->appendList(bodyEnd);
    }
    if (!htmlEnd) head_->appendList(new EndTagElement(kTagHtml, "</html>"));
}
