/*
 * Stores the text of markup elements and edits, searches and frees the doubly linked lists they
 * form. All text changes go through setText, which chooses between the space inside the element
 * and a buffer; chars and textLength read either form. Inserting releases an ElementChain into the
 * links of a list, and unlinkRange wraps a cut piece as a chain again. Start tags keep no parsed
 * attributes: each attribute call finds its value in the text anew.
 */
#include "configtool/markup/Element.h"

#include <cstring>
#include <memory>

#include "helpdata/files/FileUtil.h"

namespace {

// The element after e in its chain: e's next when that points back to e. An
// unlinked element still holds its old next, which is not part of its chain.
Element* nextInChain(const Element* e) {
    Element* next = e->next();
    return next && next->previous() == e ? next : nullptr;
}

Element* lastOfChain(Element* chain) {
    while (Element* next = nextInChain(chain)) chain = next;
    return chain;
}

}  // namespace

void ElementCounts::count(const Element& e) {
    if (e.kind() == kText) ++textElements;
    if (e.kind() == kStartTag) {
        ++startTags;
        if (e.tagId() != kTagNone) ++knownStartTags;
    }
}

void DeleteChain::operator()(Element* first) const {
    while (first) {
        // Found before the delete, since the test reads both elements. If b was unlinked from a,
        // b, c, it still points to c, but c points back to a, so only b is deleted.
        Element* next = nextInChain(first);
        std::default_delete<Element>()(first);
        first = next;
    }
}

// ---- construction and text -------------------------------------------------

// An element fits an allocator block of 48 bytes, its text inline or not.
constexpr size_t kMostElementBytes = 40;
// With 8-byte pointers, the virtual table pointer and the two links take 24 bytes and the text 13,
// which leaves one each for short length, kind and tag id. Another field would break the limit.
static_assert(sizeof(Element) <= kMostElementBytes, "an element takes at most 40 bytes");

Element::Element(const RString& text, ElementKind kind, TagId tagId) : kind_(kind), tagId_(tagId) {
    setText(text.text(), text.length());
}

Element::Element(const RString& text, ElementKind kind) : Element(text, kind, kTagNone) {}

Element::Element() : kind_(kUnclassified) {}

Element::~Element() { freeText(); }

TagElement::TagElement(TagId tagId, const char* text) : Element(RString(text), kStartTag, tagId) {}

TagElement::TagElement(TagId tagId, const RString& text) : Element(text, kStartTag, tagId) {}

// Meaningful only while shortLength_ is kLongText; otherwise these bytes are characters of a short
// text.
char* Element::longChars() const {
    char* chars = nullptr;
    std::memcpy(&chars, text_, sizeof chars);
    return chars;
}

// The pointer holds until the next setText or the element's end, for a short text lies in the
// element itself.
const char* Element::chars() const { return shortLength_ == kLongText ? longChars() : text_; }

unsigned Element::textLength() const {
    if (shortLength_ != kLongText) return shortLength_;
    uint32_t length = 0;
    std::memcpy(&length, text_ + sizeof(char*), sizeof length);
    return length;
}

void Element::freeText() {
    // The long text's buffer is the element's own (new[] in setText).
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
    if (shortLength_ == kLongText) delete[] longChars();
    shortLength_ = 0;
    text_[0] = '\0';
}

// Twelve characters still fit inside, with the NUL in text_[12]; thirteen go to a buffer of 14
// bytes.
void Element::setText(const char* text, unsigned length) {
    if (length <= kInlineLength) {
        // The text may be this element's own: it is moved before the buffer goes.
        char copy[kInlineLength + 1];
        std::memcpy(copy, text, length);
        freeText();
        std::memcpy(text_, copy, length);
        text_[length] = '\0';
        shortLength_ = static_cast<unsigned char>(length);
        return;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
    char* chars = new char[length + 1];
    std::memcpy(chars, text, length);
    chars[length] = '\0';
    // Only now may the old buffer go: text may point into it, and a failing new above leaves the
    // old text whole. The new pointer is stored afterwards, because freeText clears text_[0].
    freeText();
    uint32_t length32 = length;
    std::memcpy(text_, &chars, sizeof chars);
    std::memcpy(text_ + sizeof chars, &length32, sizeof length32);
    shortLength_ = kLongText;
}

// ---- what every element answers -------------------------------------------

RString Element::getAttribute(const RString&) { return RString(); }
void Element::addAttribute(const RString&) {}
void Element::setAttribute(const RString&, const RString&) {}
void Element::removeAttribute(const RString&) {}
void Element::computeTagId() {}
RString Element::getText() { return text(); }

void Element::markListHead() {
    kind_ = kComment;
    tagId_ = kTagNone;
    setText("<!>", 3);
}

// ---- list editing ---------------------------------------------------------

void Element::unlink() {
    // Ownership does not move here: the caller still has to delete the element or put it into a
    // chain.
    if (previous_) previous_->next_ = next_;
    if (next_) next_->previous_ = previous_;
}

// This element must not be one that an ElementChain already holds, or two owners would delete it.
// Cutting a through b out of h, a, b, c leaves h, c; clearing both outer links limits the returned
// chain to a, b.
ElementChain Element::unlinkRange(Element* last) {
    if (previous_) previous_->next_ = last->next_;
    if (last->next_) last->next_->previous_ = previous_;
    previous_ = nullptr;
    last->next_ = nullptr;
    return ElementChain(this);
}

Element* Element::insertListBefore(ElementChain chain) {
    Element* first = chain.release();
    linkBefore(first);
    return first;
}

Element* Element::insertListAfter(ElementChain chain) {
    Element* first = chain.release();
    linkAfter(first);
    return first;
}

Element* Element::appendList(ElementChain chain) { return lastOfChain(this)->insertListAfter(std::move(chain)); }

void Element::linkBefore(Element* chain) {
    if (!chain) return;
    // Found before any link changes; once the chain is joined, the walk would run on into the
    // list.
    Element* last = lastOfChain(chain);
    chain->previous_ = previous_;
    if (previous_) previous_->next_ = chain;
    last->next_ = this;
    previous_ = last;
}

void Element::linkAfter(Element* chain) {
    if (!chain) return;
    Element* last = lastOfChain(chain);
    last->next_ = next_;
    if (next_) next_->previous_ = last;
    chain->previous_ = this;
    next_ = chain;
}

// ---- searches -------------------------------------------------------------

template <class Match>
Element* Element::nextWhere(Match match, const Element* stop) const {
    // Follows next_ without testing the back pointer, so a search from an unlinked element goes on
    // through its old list. If stop does not come later, the search runs to the end.
    for (Element* e = next_; e && e != stop; e = e->next_)
        if (match(e)) return e;
    return nullptr;
}

Element* Element::nextOfKind(ElementKind kind) const {
    return nextWhere([kind](const Element* e) { return e->kind_ == kind; });
}

Element* Element::nextTag() const {
    return nextWhere([](const Element* e) { return isTagKind(e->kind_); });
}

Element* Element::nextStartTagWithId(TagId id) const { return nextStartTagBefore(id, nullptr); }

Element* Element::nextEndTagWithId(TagId id) const {
    return nextWhere([id](const Element* e) { return e->kind_ == kEndTag && e->tagId_ == id; });
}

Element* Element::nextStartTagBefore(TagId id, const Element* stop) const {
    return nextWhere([id](const Element* e) { return e->kind_ == kStartTag && e->tagId_ == id; }, stop);
}

Element* Element::nextStartTagIn(const TagSet& set) const {
    return nextWhere([&set](const Element* e) { return e->kind_ == kStartTag && set.contains(e->tagId_); });
}

Element* Element::nextEndTagIn(const TagSet& set) const {
    return nextWhere([&set](const Element* e) { return e->kind_ == kEndTag && set.contains(e->tagId_); });
}

Element* Element::nextTagIn(const TagSet& set) const {
    return nextWhere([&set](const Element* e) { return isTagKind(e->kind_) && set.contains(e->tagId_); });
}

Element* Element::nextTagNotIn(const TagSet& set) const {
    return nextWhere([&set](const Element* e) { return isTagKind(e->kind_) && !set.contains(e->tagId_); });
}

// The element's own start tag is not counted, so depth starts at 0. For a ul that holds another,
// the inner start gives 1, its end returns to 0, and the next ul end tag is the answer.
Element* Element::matchingEnd(TagId id) const {
    long depth = 0;
    for (Element* e = next_; e; e = e->next_) {
        if (e->tagId_ != id) continue;
        if (e->kind_ == kStartTag) {
            ++depth;
        } else if (e->kind_ == kEndTag) {
            if (depth == 0) return e;
            --depth;
        }
    }
    return nullptr;
}

// ---- attributes of a start tag ---------------------------------------------

unsigned TagElement::valuePosition(const RString& name) const {
    RString lower = lowerCopy(text());
    RString key = lowerCopy(name) + "=";
    const char* t = chars();
    // Positions count from 1 and 0 means not found, so t[pos - 2] is the character before the
    // match. For href, a match inside data-href has a hyphen there, and the search goes on behind
    // it.
    unsigned pos = lower.indexOf(key, 1);
    while (pos >= 2 && !isMarkupBlank(t[pos - 2])) pos = lower.indexOf(key, static_cast<int>(pos + key.length()));
    return pos == 0 ? 0 : pos + key.length();
}

unsigned TagElement::valueEnd(unsigned v) const {
    const char* t = chars();
    unsigned len = textLength();
    if (v > len) return v - 1;
    char c = t[v - 1];
    if (c == '"' || c == '\'') {
        // Only the quote character that opened the value closes it, so an apostrophe inside double
        // quotes belongs to the value.
        for (unsigned q = v + 1; q <= len; ++q)
            if (t[q - 1] == c) return q;
        return 0;
    }
    // The character at v is always taken; the text's last character only then.
    unsigned e = v + 1;
    while (e < len && t[e - 1] != ' ' && t[e - 1] != '\n' && t[e - 1] != '\r' && t[e - 1] != '>') ++e;
    return e - 1;
}

RString TagElement::getAttribute(const RString& name) {
    unsigned v = valuePosition(name);
    if (v == 0) return RString();
    unsigned end = valueEnd(v);
    // Covers both special results of valueEnd: 0 for an unclosed quote and v - 1 for an empty
    // value.
    if (end < v) return RString();
    return text().substring(v, end - v + 1);
}

void TagElement::setAttribute(const RString& name, const RString& value) {
    unsigned v = valuePosition(name);
    if (v == 0) return;
    unsigned end = valueEnd(v);
    // Only an unclosed quote stops here. For an empty value end is v - 1, so nothing is dropped
    // and value is simply inserted at v.
    if (end == 0) return;
    RString old = text();
    RString result = old.substring(1, v - 1);
    result += value;
    result += old.substring(end + 1);
    setText(result);
}

// An attribute of the same name is not looked for; if there is one, getAttribute goes on reading
// the first.
void TagElement::addAttribute(const RString& attributeText) {
    RString result = text();
    result.trimTrailing('>');
    result += " ";
    result += attributeText;
    result += ">";
    setText(result);
}

void TagElement::removeAttribute(const RString& name) {
    unsigned v = valuePosition(name);
    if (v == 0) return;
    // For href with its value at 9, keyStart is 9 - 5 = 4: positions 1 to 2 stay and the blank at
    // 3 goes. A key at position 1 has no blank before it, and the tag is left alone.
    unsigned keyStart = v - (name.length() + 1);
    if (keyStart < 2) return;
    unsigned end = valueEnd(v);
    if (end == 0) return;
    // Drop the blank before the key through the value's last character.
    RString old = text();
    RString result = old.substring(1, keyStart - 2);
    result += old.substring(end + 1);
    setText(result);
}

// Needed after a text change that alters the tag's name, since setText leaves tagId_ as it was.
void TagElement::computeTagId() { tagId_ = tagIdOf(lowerCopy(text()).text()); }

// ---- whole lists ------------------------------------------------------------

RString listText(const Element* head) {
    // The lengths are summed first so that the string can be given its size before the appends. A
    // null head gives an empty text.
    size_t total = 0;
    for (const Element* e = head ? head->next() : nullptr; e; e = e->next()) total += e->textLength();
    RString out(nullptr, static_cast<int>(total + 1));
    for (const Element* e = head ? head->next() : nullptr; e; e = e->next()) out += e->chars();
    return out;
}
