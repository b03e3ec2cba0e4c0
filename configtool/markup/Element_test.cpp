/*
 * Checks how markup elements keep their text, answer for their kind and are joined into lists.
 * Attribute edits are judged by the whole tag text left behind, and most list edits by the joined
 * texts of the elements. The List helper owns a chain behind a marked head and finds elements by
 * position, so positions shift after an insertion or removal. Ownership moves into a list through
 * ElementChain values, while searches return plain pointers to elements already there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configtool/markup/Element.h"

namespace {

std::string str(const RString& s) { return s.text(); }

// A list head followed by the given elements; the list owns them.
class List {
public:
    // The members are initialised before this body runs and the other constructor delegates here,
    // so the head is already marked when the first element goes in.
    List() { head.markListHead(); }
    template <class... Chains>
    explicit List(Chains... elements) : List() {
        // Each insertion returns the element to go on from, and the comma fold runs left to right,
        // so the elements end up in the order they were passed.
        Element* tail = &head;
        ((tail = tail->insertListAfter(std::move(elements))), ...);
    }
    // Position 0 is the element after the head, so at(n) takes n + 1 steps: at(2) follows three
    // links. Past the end it stops and returns null.
    Element* at(int n) {
        Element* e = &head;
        for (int i = 0; i <= n && e; ++i) e = e->next();
        return e;
    }
    // The head has a text of its own, "<!>", but it is left out here: a list of a and c reads
    // "ac".
    std::string text() { return str(listText(&head)); }

private:
    // Must stay declared above head, because members are initialised in declaration order and head
    // is bound to the element owned here.
    ElementChain list_ = makeElement<Element>();

public:
    Element& head = *list_;
};

ElementChain start(const char* text) { return makeElement<TagElement>(tagIdOf(text), text); }
ElementChain end(const char* text) { return makeElement<EndTagElement>(tagIdOf(text), text); }
ElementChain text(const char* t) { return makeElement<TextElement>(t); }

// ---- attributes -------------------------------------------------------------

struct GetCase {
    const char* tag;
    const char* name;
    // Includes the quotes if the tag has them, and is empty when the attribute is not found.
    const char* value;
};

class GetAttribute : public ::testing::TestWithParam<GetCase> {};

TEST_P(GetAttribute, ReadsTheValueAsWritten) {
    // The id is left at kTagNone, so the value has to come from the text alone.
    TagElement tag(kTagNone, GetParam().tag);
    EXPECT_EQ(str(tag.getAttribute(GetParam().name)), GetParam().value) << GetParam().tag;
}

INSTANTIATE_TEST_SUITE_P(
    Values, GetAttribute,
    ::testing::Values(GetCase{"<input type=hidden NAME=SelectIndex value=abc>", "name", "SelectIndex"},
                      GetCase{"<input type=hidden NAME=SelectIndex value=abc>", "Value", "abc"},
                      GetCase{"<a href=\"a b.htm\">", "href", "\"a b.htm\""}, GetCase{"<a href='x'>", "HREF", "'x'"},
                      GetCase{"<a href='x\">", "href", ""},  // quote never closed
                      GetCase{"<a href=\"a b.htm>", "href", ""},
                      GetCase{"<input xname=a name=b>", "name", "b"},  // 'xname=' is skipped
                      GetCase{"<a xhref=1 yhref=2 href=3>", "href", "3"},
                      GetCase{"<a\nhref=x>", "href", "x"},  // any blank before the name
                      GetCase{"<a\thref=x>", "href", "x"},
                      GetCase{"<a href=x\ttarget=y>", "href", "x\ttarget=y"},  // TAB does not end a value
                      GetCase{"<a href=x\rtarget=y>", "href", "x"},
                      GetCase{"<a href=abc", "href", "ab"},  // the last character only when the value starts there
                      GetCase{"<a href=>", "href", ">"}, GetCase{"<a href=", "href", ""},
                      GetCase{"href=x>", "href", "x"},  // position 1 always counts
                      GetCase{"<a HREF = x>", "href", ""}, GetCase{"<a title=\"T\" href=y>", "title", "\"T\""},
                      GetCase{"<a name=b>", "href", ""}));

struct SetCase {
    const char* tag;
    const char* name;
    // Goes in character for character, with no quotes added. Quotes in the tag belong to the old
    // value and go with it: 'x' set to z leaves href=z.
    const char* value;
    // The whole tag text, so a case also shows that the name keeps its spelling (HREF stays HREF)
    // and that later attributes stay in place.
    const char* result;
};

class SetAttribute : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetAttribute, ReplacesTheValueUnchanged) {
    TagElement tag(kTagA, GetParam().tag);
    tag.setAttribute(GetParam().name, GetParam().value);
    EXPECT_EQ(str(tag.text()), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SetAttribute,
    ::testing::Values(SetCase{"<a href=x>", "href", "\"p/x\"", "<a href=\"p/x\">"},
                      SetCase{"<a href=x target=y>", "href", "\"p/x\"", "<a href=\"p/x\" target=y>"},
                      SetCase{"<a href='x' target=y>", "href", "z", "<a href=z target=y>"},
                      SetCase{"<a HREF=\"X\">", "Href", "'y'", "<a HREF='y'>"},
                      SetCase{"<a href=\"x>", "href", "z", "<a href=\"x>"},  // unclosed quote: unchanged
                      SetCase{"<a name=x>", "href", "z", "<a name=x>"},      // absent: unchanged
                      SetCase{"<input xname=a name=b>", "name", "c", "<input xname=a name=c>"},
                      SetCase{"<a href=", "href", "z", "<a href=z"}));

// Whether the text ends in two closing brackets, one or none, the result ends in exactly one. The
// blank before the new attribute is supplied by addAttribute.
TEST(AddAttribute, DropsTheClosingBracketsAndAppends) {
    const char* cases[][2] = {{"<option value=a>", "<option value=a selected>"},
                              {"<option value=a>>", "<option value=a selected>"},
                              {"<option", "<option selected>"}};
    for (auto& c : cases) {
        TagElement tag(kTagOption, c[0]);
        tag.addAttribute("selected");
        EXPECT_EQ(str(tag.text()), c[1]);
    }
}

// The blank before the attribute goes with it, so no stray blank is left in front of the next
// attribute or the closing bracket.
TEST(RemoveAttribute, RemovesTheAttributeThatGetAttributeReads) {
    const char* cases[][3] = {{"<a href=x target=y>", "href", "<a target=y>"},
                              {"<a target=y href=\"x y\">", "HREF", "<a target=y>"},
                              {"<a target=y href=x>", "href", "<a target=y>"},
                              {"<input xname=a name=b>", "name", "<input xname=a>"},
                              {"<a href=\"x>", "href", "<a href=\"x>"},  // unclosed quote: unchanged
                              {"href=x>", "href", "href=x>"},            // not after a blank: unchanged
                              {"<a name=x>", "href", "<a name=x>"}};
    for (auto& c : cases) {
        TagElement tag(kTagA, c[0]);
        tag.removeAttribute(c[1]);
        EXPECT_EQ(str(tag.text()), c[2]) << c[0];
    }
}

// Called through Element pointers, the three editing methods do nothing here and the getter gives
// an empty text, although both texts contain href=x. Code walking a mixed list can therefore call
// them without testing the kind first.
TEST(Attributes, OnlyStartTagsHaveThem) {
    EndTagElement endTag(kTagA, "</a href=x>");
    TextElement textElement("href=x");
    for (Element* e : std::vector<Element*>{&endTag, &textElement}) {
        EXPECT_EQ(str(e->getAttribute("href")), "");
        e->setAttribute("href", "y");
        e->addAttribute("z");
        e->removeAttribute("href");
    }
    EXPECT_EQ(str(endTag.text()), "</a href=x>");
    EXPECT_EQ(str(textElement.text()), "href=x");
}

// The id given to the constructor stands until computeTagId replaces it, and upper case in the tag
// name makes no difference. A null text is taken as an empty one.
TEST(TagElement, ComputesItsIdFromItsText) {
    TagElement tag(kTagNone, "<UL type=disc>");
    tag.computeTagId();
    EXPECT_EQ(tag.tagId(), kTagUl);
    TagElement none(kTagA, nullptr);
    EXPECT_EQ(str(none.text()), "");
    EXPECT_EQ(str(none.getText()), "");
}

// ---- text ---------------------------------------------------------------------

// Texts up to 12 characters are held inside the element, longer ones in a
// buffer of their own: each change between the two keeps the exact text.
TEST(ElementText, EveryLengthAndChangeKeepsTheText) {
    // 11, 12 and 13 lie around the limit. Pairing the seven lengths with one another and
    // themselves gives 49 changes, among them buffer to buffer (13 to 300) and back to empty.
    const std::string lengths[] = {
        "", "x", "<li>", std::string(11, 'a'), std::string(12, 'b'), std::string(13, 'c'), std::string(300, 'd')};
    for (const std::string& first : lengths) {
        for (const std::string& second : lengths) {
            TextElement e(first.c_str());
            EXPECT_EQ(e.textLength(), first.size());
            // This reads up to the terminating null, so it also depends on the terminator being in
            // place, even for a text of exactly 12 characters.
            EXPECT_EQ(std::string(e.chars()), first);
            e.setText(second.c_str());
            EXPECT_EQ(e.textLength(), second.size()) << first.size() << " then " << second.size();
            EXPECT_EQ(std::string(e.chars()), second) << first.size() << " then " << second.size();
            EXPECT_EQ(str(e.text()), second);
        }
    }
}

// Editing a tag's attributes moves its text between the two places.
TEST(ElementText, AttributeEditsCrossTheInlineLength) {
    TagElement tag(kTagA, "<a href=x>");  // 10 characters
    tag.setAttribute("href", "\"chapter/one.htm\"");
    EXPECT_EQ(str(tag.text()), "<a href=\"chapter/one.htm\">");
    // 8 characters up to the equals sign, 17 for the quoted value and 1 for the bracket make 26,
    // well past the 12 that fit inside the element.
    EXPECT_EQ(tag.textLength(), 26u);
    tag.removeAttribute("href");
    EXPECT_EQ(str(tag.text()), "<a>");
    EXPECT_EQ(tag.textLength(), 3u);
    // The string goes in as it stands, so one call can add two attributes. The result has 19
    // characters and needs a buffer again.
    tag.addAttribute("name=a target=b");
    EXPECT_EQ(str(tag.text()), "<a name=a target=b>");
    EXPECT_EQ(str(tag.getAttribute("target")), "b");
}

// ---- kinds and counters -------------------------------------------------------

TEST(Element, KindTestsAnswerByClass) {
    TextElement t("x");
    TagElement s(kTagP, "<p>");
    EndTagElement e(kTagP, "</p>");
    CommentElement c("<!-- -->");
    BlankElement b(" ");
    Element plain;
    Element head;
    head.markListHead();
    struct Row {
        Element* e;
        // Kind alone does not settle these answers: the list head has kind 3, as a comment does,
        // yet isComment is false for it.
        int kind, text, tag, endTag, comment, blank;
    } rows[] = {{&t, 0, 1, 0, 0, 0, 0}, {&s, 1, 0, 1, 0, 0, 0},     {&e, 2, 0, 0, 1, 0, 0},   {&c, 3, 0, 0, 0, 1, 0},
                {&b, 4, 0, 0, 0, 0, 1}, {&plain, 7, 0, 0, 0, 0, 0}, {&head, 3, 0, 0, 0, 0, 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.e->kind(), r.kind);
        EXPECT_EQ(r.e->isText(), r.text);
        EXPECT_EQ(r.e->isTag(), r.tag);
        EXPECT_EQ(r.e->isEndTag(), r.endTag);
        EXPECT_EQ(r.e->isComment(), r.comment);
        EXPECT_EQ(r.e->isBlank(), r.blank);
    }
    EXPECT_EQ(str(head.text()), "<!>");
    EXPECT_EQ(head.tagId(), 0);
    EXPECT_EQ(s.tagId(), kTagP);
    EXPECT_EQ(str(plain.getText()), "");
}

// Counting goes by kind, not class, so a plain Element made with kText is a text. The start tags
// are c, d and e, but only <b> has a known id. MarkupDocument::checkMarkup weighs that last count
// against the amount of text.
TEST(Element, CountsTextsAndStartTagsByKind) {
    ElementCounts counts;
    TextElement a("a");
    Element b("b", kText);
    Element c("<c>", kStartTag);
    TagElement d(kTagNone, "<zz>");
    TagElement e(kTagB, "<b>");
    EndTagElement f(kTagB, "</b>");
    BlankElement g(" ");
    CommentElement h("<!x>");
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (const Element* x : {static_cast<Element*>(&a), &b, &c, static_cast<Element*>(&d), static_cast<Element*>(&e),
                             static_cast<Element*>(&f), static_cast<Element*>(&g), static_cast<Element*>(&h)})
        counts.count(*x);
    EXPECT_EQ(counts.textElements, 2);
    EXPECT_EQ(counts.startTags, 3);
    EXPECT_EQ(counts.knownStartTags, 1);
}

// ---- list editing and searches ------------------------------------------------------

TEST(ElementList, MatchingEndBalancesNestedTags) {
    List l(start("<ul>"), start("<li>"), start("<ul>"), end("</ul>"), end("</ul>"));
    // The inner <ul> raises the depth and the first </ul> lowers it again, so the second </ul> is
    // the match. As running balances the ul tags read 1, 2, 1, 0, and the match is the first later
    // tag one below the starting balance, the rule that removeParagraphsInHeadings uses.
    EXPECT_EQ(l.at(0)->matchingEnd(kTagUl), l.at(4));
    EXPECT_EQ(l.at(2)->matchingEnd(kTagUl), l.at(3));
    EXPECT_EQ(l.at(3)->matchingEnd(kTagUl), l.at(4));  // from an end tag: the next unbalanced end
    EXPECT_EQ(l.at(4)->matchingEnd(kTagUl), nullptr);
    EXPECT_EQ(l.at(0)->matchingEnd(kTagLi), nullptr);
}

TEST(ElementList, SearchesStartAfterTheElementAndStopAtTheEnd) {
    List l(start("<p>"), text("a"), makeElement<BlankElement>(" "), start("<b>"), end("</b>"),
           makeElement<CommentElement>("<!c>"), end("</p>"));
    Element* p = l.at(0);
    EXPECT_EQ(p->nextStartTagWithId(kTagP), nullptr);  // never the element itself
    EXPECT_EQ(l.head.nextStartTagWithId(kTagP), p);
    EXPECT_EQ(p->nextOfKind(kBlank), l.at(2));
    EXPECT_EQ(p->nextOfKind(kComment), l.at(5));
    EXPECT_EQ(p->nextTag(), l.at(3));
    EXPECT_EQ(p->nextEndTagWithId(kTagP), l.at(6));
    // The bound is left out of the search: <b> at position 3 is found only when the bound is a
    // later element.
    EXPECT_EQ(p->nextStartTagBefore(kTagB, l.at(3)), nullptr);
    EXPECT_EQ(p->nextStartTagBefore(kTagB, l.at(4)), l.at(3));
    EXPECT_EQ(p->nextStartTagIn(inlineTags()), l.at(3));
    EXPECT_EQ(p->nextEndTagIn(inlineTags()), l.at(4));
    EXPECT_EQ(p->nextTagIn(blockEndTags()), l.at(6));
    // Passes over both b tags, which are inline, and the comment, which is no tag. closeParagraphs
    // uses this search to find where a paragraph ends.
    EXPECT_EQ(p->nextTagNotIn(inlineTags()), l.at(6));
    Element* last = l.at(6);
    EXPECT_EQ(last->nextTag(), nullptr);
    EXPECT_EQ(last->nextOfKind(kEndTag), nullptr);
    // An empty set rules out no tag, so null can only mean the end of the list.
    EXPECT_EQ(last->nextTagNotIn(TagSet()), nullptr);
}

TEST(ElementList, UnlinkedElementsCanBeInsertedElsewhere) {
    List l(text("a"), text("b"), text("c"));
    Element* b = l.at(1);
    b->unlink();
    ElementChain owned(b);  // an unlinked element is its own chain
    EXPECT_EQ(l.text(), "ac");
    EXPECT_EQ(b->previous(), l.at(0));  // keeps its own neighbours
    EXPECT_EQ(l.at(1)->insertListAfter(std::move(owned)), b);
    EXPECT_EQ(l.text(), "acb");
    b->unlink();
    // The earlier move left owned empty, so it has to take b again before it can delete it. b must
    // not be used after the next reset.
    owned.reset(b);
    owned.reset();  // deleting it does nothing to the list
    EXPECT_EQ(l.text(), "ac");
    EXPECT_EQ(l.at(1)->next(), nullptr);
}

TEST(ElementList, ChainsAreInsertedAndAppendedWhole) {
    List l(text("a"), text("d"));
    List chain(text("b"), text("c"));
    // The range includes both ends, and its last element is looked up while the chain is still
    // linked.
    ElementChain b = chain.head.next()->unlinkRange(chain.at(1));
    EXPECT_EQ(chain.head.next(), nullptr);
    // Unlike a single unlink, which keeps the old neighbours, cutting a range clears the link back
    // to the list it came from.
    EXPECT_EQ(b->previous(), nullptr);
    l.at(1)->insertListBefore(std::move(b));
    EXPECT_EQ(l.text(), "abcd");
    EXPECT_EQ(l.at(3)->previous(), l.at(2));

    l.at(0)->insertListAfter(text("x"));
    l.at(4)->insertListAfter(text("e"));  // after the last: appended
    // Called on the first element, yet f lands after e: appendList goes to the end of the list
    // from wherever it starts.
    l.at(0)->appendList(text("f"));
    EXPECT_EQ(l.text(), "axbcdef");
    EXPECT_EQ(l.at(6)->previous(), l.at(5));

    ElementChain cut = l.at(1)->unlinkRange(l.at(3));  // "xbc"
    EXPECT_EQ(l.text(), "adef");
    // Both directions are closed over the gap: d, now at position 1, points back to a.
    EXPECT_EQ(l.at(1)->previous(), l.at(0));
    List holder;
    holder.head.insertListAfter(std::move(cut));
    EXPECT_EQ(holder.text(), "xbc");
}

}  // namespace
