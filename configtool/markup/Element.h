// Markup elements: one token of an HTML file, held in a doubly linked list
// with the exact characters it had in the source.
//
//   kind  class            text
//   0     TextElement      a run of text (also an unrecognised tag, "<" as "&lt;")
//   1     TagElement       a start tag, "<" to the closing ">"
//   2     EndTagElement    an end tag, "</" to ">"
//   3     CommentElement   "<!" to its end; also the list head after tokenizing
//                          (the head is a plain Element and answers false to isComment)
//   4     BlankElement     a run of spaces, TABs, CRs and LFs
//   7     Element          not yet classified (default-constructed)
//
// The kind tests answer by class; the searches look at the kind byte. An
// element is 40 bytes: a text of up to 12 characters is held inside it, a
// longer one in a buffer of its exact length. The links do not own: the list belongs to whoever holds its head, as an
// ElementChain (a MarkupDocument holds its own). Deleting an element frees
// its text and does nothing to its neighbours; unlinking does not delete
// it, and the element keeps its own previous and next.
#ifndef KOH_CONFIGTOOL_MARKUP_ELEMENT_H
#define KOH_CONFIGTOOL_MARKUP_ELEMENT_H

#include <cstdint>
#include <memory>
#include <utility>

#include "configtool/markup/TagTable.h"
#include "string/RString.h"

enum ElementKind : unsigned char { kText = 0, kStartTag = 1, kEndTag = 2, kComment = 3, kBlank = 4, kUnclassified = 7 };

// A start or an end tag.
inline bool isTagKind(ElementKind kind) { return kind == kStartTag || kind == kEndTag; }

// The blanks of markup text: space, TAB, CR and LF.
inline bool isMarkupBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class Element;

// What a file's tokenizing made (tokenizeFile).
struct ElementCounts {
    int textElements = 0;    // text elements
    int startTags = 0;       // start-tag elements
    int knownStartTags = 0;  // start-tag elements with a tag id other than 0
    // Counts e as one more of its kind.
    void count(const Element& e);
};

class Element;

// Deletes a chain (see Element::insertListBefore) from its first element.
struct DeleteChain {
    void operator()(Element* first) const;
};
// An owned chain of elements; a single element is a chain of its own. The
// chain that holds a list's head owns the whole list.
using ElementChain = std::unique_ptr<Element, DeleteChain>;

// A new element of class E, as a chain of one.
template <class E, class... Args>
ElementChain makeElement(Args&&... args) {
    return ElementChain(new E(std::forward<Args>(args)...));
}

class Element {
public:
    // Tag id 0, no neighbours; kind 0 counts a text element, kind 1 a start tag.
    Element(const RString& text, ElementKind kind);
    // Kind 7, empty text.
    Element();
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    // Attribute operations; only a start tag has attributes. Names match
    // without regard to ASCII case, values keep theirs.
    virtual RString getAttribute(const RString& name);
    virtual void addAttribute(const RString& attributeText);
    virtual void setAttribute(const RString& name, const RString& value);
    virtual void removeAttribute(const RString& name);
    virtual void computeTagId();
    virtual RString getText();
    virtual bool isText() const { return false; }
    virtual bool isTag() const { return false; }
    virtual bool isEndTag() const { return false; }
    virtual bool isComment() const { return false; }
    virtual bool isBlank() const { return false; }

    ElementKind kind() const { return kind_; }
    TagId tagId() const { return tagId_; }
    // The text as a new string; chars() and textLength() read it in place
    // (NUL-terminated).
    RString text() const { return RString(chars()); }
    const char* chars() const;
    unsigned textLength() const;
    void setText(const RString& text) { setText(text.text(), text.length()); }
    Element* previous() const { return previous_; }
    Element* next() const { return next_; }

    // Makes this element a list head: kind 3, tag id 0, text "<!>".
    void markListHead();

    // The previous element's next becomes this element's next and the next
    // element's previous this element's previous (each only when present).
    void unlink();
    // Cuts this element through last (this one or a later element of the
    // same list) out of the list and hands it to the caller as a chain
    // headed by this element: its previous and last's next become none.
    ElementChain unlinkRange(Element* last);
    // A chain is an element and the elements reachable from it through next,
    // as long as each next points back through previous (so an unlinked
    // element is a chain of its own). The list takes the chain over; each
    // returns the chain's first element, none for an empty chain.
    //
    // Places the chain between this element and its previous one.
    Element* insertListBefore(ElementChain chain);
    // Places the chain between this element and its next one (appends it
    // when this element is the last).
    Element* insertListAfter(ElementChain chain);
    // Appends the chain after the last element of the list (found by
    // following next from this element).
    Element* appendList(ElementChain chain);

    // Searches: each starts with the element after this one and gives none
    // (nullptr) when it reaches the end of the list.
    Element* nextOfKind(ElementKind kind) const;
    Element* nextTag() const;  // start or end tag
    Element* nextStartTagWithId(TagId id) const;
    Element* nextEndTagWithId(TagId id) const;
    Element* nextStartTagBefore(TagId id, const Element* stop) const;
    Element* nextStartTagIn(const TagSet& set) const;
    Element* nextEndTagIn(const TagSet& set) const;
    Element* nextTagIn(const TagSet& set) const;
    Element* nextTagNotIn(const TagSet& set) const;
    // From a start tag: the end tag with the id that balances it (start tags
    // with the id count up, end tags down).
    Element* matchingEnd(TagId id) const;

protected:
    Element(const RString& text, ElementKind kind, TagId tagId);

    // The text's first length characters (no NUL among them).
    void setText(const char* text, unsigned length);

    // The longest text held inside the element (its NUL follows it).
    static constexpr unsigned kInlineLength = 12;
    // shortLength_ of a text held in a buffer.
    static constexpr unsigned char kLongText = 0xFF;

    Element* previous_ = nullptr;
    Element* next_ = nullptr;
    // A short text and its NUL, or a long text's buffer pointer followed by
    // its 32-bit length (both copied in and out bytewise).
    alignas(8) char text_[kInlineLength + 1] = {};
    unsigned char shortLength_ = 0;  // the short text's length, or kLongText
    ElementKind kind_;
    TagId tagId_ = kTagNone;

private:
    char* longChars() const;
    void freeText();

    void linkBefore(Element* chain);
    void linkAfter(Element* chain);

    // The first element after this one (and before stop) that match accepts.
    template <class Match>
    Element* nextWhere(Match match, const Element* stop = nullptr) const;
};

class TextElement : public Element {
public:
    explicit TextElement(const RString& text) : Element(text, kText) {}
    bool isText() const override { return true; }
};

class BlankElement : public Element {
public:
    explicit BlankElement(const RString& text) : Element(text, kBlank) {}
    bool isBlank() const override { return true; }
};

class CommentElement : public Element {
public:
    explicit CommentElement(const RString& text) : Element(text, kComment) {}
    bool isComment() const override { return true; }
};

class TagElement : public Element {
public:
    // A NULL text gives an empty text.
    TagElement(TagId tagId, const char* text);
    TagElement(TagId tagId, const RString& text);
    bool isTag() const override { return true; }

    // The value of the first "name=" that starts the text or follows a blank:
    // a quoted value with both its quotes (empty when it is not closed), else
    // the characters up to a space, LF, CR or ">" (the text's last character
    // only when the value starts on it). Empty when there is none.
    RString getAttribute(const RString& name) override;
    // Replaces the value that getAttribute reads (a quoted one with its
    // quotes) by value, unchanged; nothing when there is none.
    void setAttribute(const RString& name, const RString& value) override;
    // Drops every ">" at the end, then appends " ", the text and ">".
    void addAttribute(const RString& attributeText) override;
    // Removes the blank before the attribute that getAttribute reads, its
    // name, "=" and its value; the rest of the tag stays as it was.
    void removeAttribute(const RString& name) override;
    // tag id := tagIdOf of the lower-cased text.
    void computeTagId() override;

private:
    // 1-based position of the value of name= in the text, 0 when absent.
    unsigned valuePosition(const RString& name) const;
    // The value's last 1-based position (inclusive) for a value at v; v - 1
    // for an empty value; 0 when a quoted value is not closed.
    unsigned valueEnd(unsigned v) const;
};

class EndTagElement : public Element {
public:
    EndTagElement(TagId tagId, const RString& text) : Element(text, kEndTag, tagId) {}
    bool isEndTag() const override { return true; }
};

// The text of every element after head, in list order: what a writer of the
// list writes.
RString listText(const Element* head);

#endif
