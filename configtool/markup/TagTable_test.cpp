/*
 * Pins the tag table down from outside: names to ids, tag text to names, and the contents of the
 * fixed sets. The ids are written as plain numbers instead of enum constants, so renumbering the
 * enum makes the tests fail. Set members are looked up through tagIdOf, which means that a fault
 * in the name lookup can also show up in the set tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "configtool/markup/TagTable.h"

namespace {

struct NameCase {
    const char* name;
    int id;
};

// Every recognised name with its id, as the tool numbers them.
const NameCase kAllNames[] = {
    {"address", 1},   {"applet", 2},    {"a", 4},       {"base", 5},       {"big", 6},     {"blockquote", 7},
    {"body", 8},      {"br", 9},        {"b", 10},      {"center", 12},    {"cite", 13},   {"code", 14},
    {"dd", 15},       {"dfn", 16},      {"dir", 17},    {"dl", 19},        {"dt", 20},     {"em", 21},
    {"font", 22},     {"form", 23},     {"h1", 24},     {"h2", 25},        {"h3", 26},     {"h4", 27},
    {"h5", 28},       {"h6", 29},       {"hr", 30},     {"head", 31},      {"html", 32},   {"img", 33},
    {"input", 34},    {"i", 36},        {"kbd", 37},    {"li", 39},        {"map", 40},    {"menu", 41},
    {"meta", 42},     {"ol", 43},       {"option", 44}, {"param", 45},     {"pre", 46},    {"p", 47},
    {"samp", 48},     {"script", 49},   {"select", 50}, {"small", 51},     {"strike", 52}, {"s", 52},
    {"strong", 53},   {"style", 54},    {"sub", 55},    {"sup", 56},       {"table", 57},  {"td", 58},
    {"textarea", 59}, {"textflow", 60}, {"th", 61},     {"title", 62},     {"tr", 63},     {"tt", 64},
    {"ul", 65},       {"u", 66},        {"var", 67},    {"plaintext", 68},
};

// Looks each name up as a closed start tag, as an upper-case end tag and without its ">". As the
// lookup is a binary search, a failure for a correctly listed name may mean that a table row is
// out of order.
TEST(TagTable, EveryNameHasItsIdInBothCasesAndAsAnEndTag) {
    // Guards against a row lost from this list. A name added to the table needs a row here and a
    // higher count.
    EXPECT_EQ(sizeof kAllNames / sizeof kAllNames[0], 64u);
    for (const NameCase& c : kAllNames) {
        std::string name = c.name, upper;
        // Subtracting 32 turns a lower-case ASCII letter into its capital; the digits of h1 to h6
        // pass unchanged.
        for (char ch : name) upper += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        EXPECT_EQ(tagIdOf(("<" + name + ">").c_str()), c.id) << name;
        EXPECT_EQ(tagIdOf(("</" + upper + ">").c_str()), c.id) << name;
        EXPECT_EQ(tagIdOf(("<" + name).c_str()), c.id) << name;
    }
}

struct TextCase {
    std::string text;
    int id;
};

class TagIdOf : public ::testing::TestWithParam<TextCase> {};

TEST_P(TagIdOf, ReducesTheTextToAName) {
    EXPECT_EQ(tagIdOf(GetParam().text.c_str()), GetParam().id) << GetParam().text;
}

// "xbr>" gives br because the first character is skipped whatever it is, while "<br/>" fails
// because the slash stays in the name. In the last case "<b " and 251 x's make exactly 254
// characters, so the cut falls before the first ">" and none is dropped; the name still ends at
// the space and gives 10.
INSTANTIATE_TEST_SUITE_P(EdgeCases, TagIdOf,
                         ::testing::Values(TextCase{"<A HREF=x>", 4}, TextCase{"<a>", 4}, TextCase{"<a", 4},
                                           TextCase{"</A>", 4}, TextCase{"<i>", 36}, TextCase{"</I>", 36},
                                           TextCase{"<br/>", 0}, TextCase{"<!-- x -->", 0}, TextCase{"<>", 0},
                                           TextCase{"< a>", 0}, TextCase{"<s>", 52}, TextCase{"<strike>", 52},
                                           TextCase{"<H1 align=center>", 24}, TextCase{"<h1\nalign=center>", 24},
                                           TextCase{"<h1\talign=center>", 24}, TextCase{"<h1\r>", 24},
                                           TextCase{"<h1>>", 0}, TextCase{"<p>", 47}, TextCase{"<pre>", 46},
                                           TextCase{"<plaintext>", 68}, TextCase{"xbr>", 9}, TextCase{"<ax>", 0},
                                           TextCase{"<i>>", 0}, TextCase{"<h7>", 0}, TextCase{"", 0}, TextCase{"<", 0},
                                           TextCase{"</", 0}, TextCase{"</>", 0}, TextCase{"<//a>", 0},
                                           TextCase{"<\xc4>", 0}, TextCase{"<\xff\xff>", 0},
                                           // Long texts: only the first 254 characters are looked at.
                                           TextCase{"<b" + std::string(300, ' ') + "x>", 10},
                                           TextCase{"<b " + std::string(251, 'x') + ">>>", 10}));

// The sizes catch a tag added to or lost from a set, and the lookups below catch one tag swapped
// for another among the names they try. A deliberate change to a set needs its count changed here
// too.
TEST(TagSets, HoldExactlyTheirNames) {
    EXPECT_EQ(headingTags().size(), 6);
    EXPECT_EQ(inlineTags().size(), 27);
    EXPECT_EQ(paragraphStartingInlineTags().size(), 20);
    EXPECT_EQ(blockEndTags().size(), 11);
    EXPECT_EQ(listTags().size(), 5);
    EXPECT_EQ(definitionListTags().size(), 3);
    EXPECT_EQ(trimBeforeTags().size(), 19);

    // "s" shares id 52 with "strike", so the sets hold it through kTagStrike without an entry of
    // its own.
    const unsigned char s = tagIdOf("<s>");
    EXPECT_TRUE(inlineTags().contains(s));
    EXPECT_TRUE(paragraphStartingInlineTags().contains(s));
    // The inline tags that do not open a paragraph.
    for (const char* name : {"<applet>", "<br>", "<script>", "<map>", "<input>", "<select>", "<textarea>"}) {
        EXPECT_TRUE(inlineTags().contains(tagIdOf(name))) << name;
        // These seven names are the whole difference between the two sets: 27 members less 7
        // leaves 20.
        EXPECT_FALSE(paragraphStartingInlineTags().contains(tagIdOf(name))) << name;
    }
    for (const char* name : {"<h1>", "<h6>", "<p>", "<ul>", "<ol>", "<dl>", "<table>"})
        EXPECT_TRUE(blockEndTags().contains(tagIdOf(name))) << name;
    for (const char* name : {"<address>", "<blockquote>", "<br>", "<center>", "<dd>", "<dir>", "<dl>", "<dt>", "<h3>",
                             "<li>", "<menu>", "<ol>", "<p>", "<ul>"})
        EXPECT_TRUE(trimBeforeTags().contains(tagIdOf(name))) << name;
    // Near misses: pre is a block tag that does not trim the text before it, and dl belongs to the
    // definition lists, not to listTags.
    EXPECT_FALSE(trimBeforeTags().contains(tagIdOf("<pre>")));
    EXPECT_FALSE(listTags().contains(tagIdOf("<dl>")));
}

TEST(TagSets, ZeroAndIdsOutsideTheTableAreNeverMembers) {
    TagSet all;
    // Tries each value an unsigned char can hold. add ignores 0 and 69 to 255, which leaves 68
    // members; the ids that no tag uses, such as 3 and 11, are accepted like the others.
    for (unsigned id = 0; id <= 255; ++id) all.add(static_cast<TagId>(id));
    EXPECT_EQ(all.size(), 68);
    EXPECT_FALSE(all.contains(0));
    EXPECT_FALSE(all.contains(69));
    // 1000 / 64 would be word 15 of an array of two, so contains has to check the range before it
    // reads a word.
    EXPECT_FALSE(all.contains(1000));
    EXPECT_EQ(all.contains(68), 1);
    EXPECT_EQ(TagSet().contains(4), 0);
}

}  // namespace
