/*
 * Pins down how a request text is cut, split and read as numbers, and which command row a word
 * selects. The cases run in the order a request is taken apart: separators, the depth below a
 * part, query and fragment, the number, then the command word. They share no state, so each test
 * can run alone.
 */
#include <gtest/gtest.h>

#include "helpcgi/FrontEnd.h"
#include "helpcgi/RequestParts.h"

namespace {

using Parts = std::vector<std::string>;

TEST(RequestParts, Split) {
    // Five separators are used up after "a", so the "/" in "b/c.htm" stays inside the sixth part.
    EXPECT_EQ(splitRequest("/x/y/Extract/0/a/b/c.htm"), (Parts{"x", "y", "Extract", "0", "a", "b/c.htm"}));
    EXPECT_EQ(splitRequest("\\x\\y\\Expand\\3\\0"), splitRequest("/x/y/Expand/3/0"));
    EXPECT_EQ(splitRequest("/x/y/Extract/0/page.htm"), (Parts{"x", "y", "Extract", "0", "page.htm"}));
    EXPECT_EQ(splitRequest("/a//c/d/e"), (Parts{"a", "", "c", "d", "e"}));
    EXPECT_EQ(splitRequest("/a/b/c/d"), (Parts{"a", "b", "c", "d"}));
    // The fifth separator ends "e" with nothing after it, and that empty rest adds no sixth part,
    // unlike the empty part between two separators above.
    EXPECT_EQ(splitRequest("/a/b/c/d/e/"), (Parts{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(splitRequest("Za/b/c/d/e"), (Parts{"a", "b", "c", "d", "e"}));  // the first character is skipped
    EXPECT_TRUE(splitRequest("").empty());
    EXPECT_EQ(joinParts({"a", "b", "c", "d"}), "a/b/c/d");
}

// The depth of a request's address below a part: "/" only (a "\\" is no
// level of the browser's address).
TEST(RequestParts, SlashesAfterAPart) {
    EXPECT_EQ(slashesAfterPart("/en/prod/Extract/0/page.htm", 4), 0u);
    EXPECT_EQ(slashesAfterPart("/en/prod/Extract/0/main/sub/page.htm", 4), 2u);
    EXPECT_EQ(slashesAfterPart("/en/prod/Extract/0/main\\sub\\page.htm", 4), 0u);
    // Backslashes still end the four parts here; only the counting after them is limited to "/".
    EXPECT_EQ(slashesAfterPart("\\en\\prod\\Extract\\0\\a/b.htm", 4), 1u);
    EXPECT_EQ(slashesAfterPart("/en/prod/Extract/0/main/sub/page.htm", 2), 4u);
    EXPECT_EQ(slashesAfterPart("/en/prod", 4), 0u);
    EXPECT_EQ(slashesAfterPart("", 4), 0u);
}

TEST(RequestParts, FragmentIsCutBeforeTheQuery) {
    RequestText a = cutRequestText("/x/y/Extract/0/p.htm?b=1#top");
    EXPECT_EQ(a.text, "/x/y/Extract/0/p.htm");
    EXPECT_TRUE(a.hasQuery);
    EXPECT_EQ(a.query, "b=1");
    // A "?" behind the "#" belongs to the fragment and is dropped with it, so no query is
    // reported.
    RequestText b = cutRequestText("/x/y/Extract/0/p.htm#top?b=1");
    EXPECT_EQ(b.text, "/x/y/Extract/0/p.htm");
    EXPECT_FALSE(b.hasQuery);
}

TEST(RequestParts, NumbersReadAsAtoi) {
    EXPECT_EQ(requestNumber("12"), 12);
    EXPECT_EQ(requestNumber(" -7x"), -7);
    EXPECT_EQ(requestNumber("root"), 0);
    EXPECT_EQ(requestNumber("99999999999999"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int constant.
    EXPECT_EQ(requestNumber("-99999999999999"), -2147483647 - 1);
}

// A null command means that no row may match. Case matters for some words only: "extract" is found
// but "check" is not. "Exp" is too short to choose between Expand and ExpComp.
TEST(CommandTable, LettersTested) {
    struct C {
        const char* word;
        const char* command;
    } cases[] = {
        {"Check", "Check"},
        {"Cxx", "Check"},
        {"check", nullptr},
        {"Extract", "Extract"},
        {"ExtractC", "Extract"},
        {"extract", "Extract"},
        {"Expand", "Expand"},
        {"eXpa", "Expand"},
        {"ExpComp", "ExpComp"},
        {"Exp", nullptr},
        {"Ex", nullptr},
        {"Paths", "P"},
        {"P", "P"},
        {"Readme", "Readme"},
        {"r", "Readme"},
        {"Synch", "Synch"},
        {"s", "Synch"},
        {"Version", "Version"},
        {"Verbose", "Version"},
        {"View", "View"},
        {"Vision", "View"},
        {"V", "View"},
        {"Zap", nullptr},
        {"", nullptr},
    };
    for (const C& c : cases) {
        const CommandRow* row = findCommandRow(c.word);
        if (!c.command) EXPECT_EQ(row, nullptr) << c.word;
        else if (!row) ADD_FAILURE() << c.word;
        else EXPECT_STREQ(row->name, c.command) << c.word;
    }
}

}  // namespace
