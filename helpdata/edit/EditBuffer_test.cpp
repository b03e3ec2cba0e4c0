#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/files/FileStream.h"
#include "helpdata/files/IOException.h"
#include "platform/fault.h"

namespace {

std::unique_ptr<char[]> heap(const std::string& s) {
    std::unique_ptr<char[]> p(new char[s.size() + 1]);
    std::memcpy(p.get(), s.data(), s.size());
    p[s.size()] = '\0';
    return p;
}

class EditBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kohebXXXXXX";
        dir = mkdtemp(tmpl);
        platform::fault::clear();
    }
    void TearDown() override {
        platform::fault::clear();
        (void)std::system(("rm -rf '" + dir + "'").c_str());
    }
    // The bytes b writes to a new file.
    std::string written(EditBuffer& b) {
        std::string path = dir + "/out";
        {
            FileStream f(diskFiles(), path.c_str(), "wb", -1);
            EXPECT_TRUE(f.isOpen());
            EXPECT_TRUE(b.write(f));
        }
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir;
};

TEST_F(EditBufferTest, ReplacementTextsAreNotSearchedAgain) {
    EditBuffer b(heap("a, %1, b"), 0, true);
    b.replaceAll("%1", "<%2>");
    b.replaceAll("%2", "z");
    EXPECT_EQ(written(b), "a, <%2>, b");
    EXPECT_EQ(b.runningTotal(), 10);
}

TEST_F(EditBufferTest, ReplaceAllRecordsEveryOccurrence) {
    EditBuffer b(heap("ababab"), 0, true);
    b.replaceAll("ab", "X");
    int32_t offsets[3];
    int n = 0;
    for (const Substitution& s : b.substitutions()) {
        ASSERT_LT(n, 3);
        EXPECT_EQ(s.replacedLength, 2);
        offsets[n++] = s.offset;
    }
    ASSERT_EQ(n, 3);
    EXPECT_EQ(offsets[0], 0);
    EXPECT_EQ(offsets[1], 2);
    EXPECT_EQ(offsets[2], 4);
    EXPECT_EQ(written(b), "XXX");
    // Occurrences do not overlap; a NULL replacement removes them; a
    // replacement equal to the search text records nothing.
    EditBuffer c(heap("aaaa"), 0, true);
    c.replaceAll("aa", nullptr);
    EXPECT_EQ(written(c), "");
    EditBuffer d(heap("xyx"), 0, true);
    d.replaceAll("x", "x");
    EXPECT_TRUE(d.substitutions().empty());
}

TEST_F(EditBufferTest, EditsAreWrittenInOffsetOrder) {
    struct Edit {
        const char* text;
        int32_t offset, replaced;
    };
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        const char* expected;
    } cases[] = {
        {"recorded backwards", {{"3", 6, 1}, {"1", 0, 1}, {"2", 3, 1}}, "1bc2ef3hij"},
        {"adjacent replacements", {{"X", 0, 2}, {"Y", 2, 2}}, "XYefghij"},
        {"insertions", {{"<", 0, 0}, {">", 10, 0}, {"|", 5, 0}}, "<abcde|fghij>"},
        // The second edit begins inside the first one's stretch: no stored
        // byte is written twice and none of the covered ones at all.
        {"overlapping", {{"X", 1, 4}, {"Y", 3, 4}}, "aXYhij"},
        {"contained", {{"X", 0, 8}, {"Y", 2, 1}}, "XYij"},
        {"past the end", {{"X", 8, 10}, {"Y", 40, 1}}, "abcdefghXY"},
    };
    for (const auto& c : cases) {
        EditBuffer b(heap("abcdefghij"), 0, true);
        for (const auto& e : c.edits) b.addSubstitution(e.text, e.offset, e.replaced);
        EXPECT_EQ(written(b), c.expected) << c.name;
    }
}

TEST_F(EditBufferTest, InsertAtSite) {
    struct Case {
        const char* text;
        const char* sites;
        bool inserted;
        const char* expected;
    } cases[] = {
        {"<HTML><HEAD><TITLE>t</TITLE></HEAD><BODY>x", "b</head>", true, "<HTML><HEAD><TITLE>t</TITLE>@</HEAD><BODY>x"},
        {"<body bgcolor=white>text", "a<body", true, "<body bgcolor=white>@text"},
        // The first word that finds a place wins, even if a later one is
        // found earlier in the text.
        {"<h1>T</h1><!--synch-->", "a<!--synch--> a<body b</h1>", true, "<h1>T</h1><!--synch-->@"},
        {"<h1>T</h1><p>", "a<!--synch--> a<body b<h3> b</h2> b</h1>", true, "<h1>T@</h1><p>"},
        // The word as it stands is looked for first, then in capitals; a
        // word in mixed case is no site, nor one cut by the end.
        {"<!--SYNCH--><h1>T</h1><!--synch-->", "a<!--synch-->", true, "<!--SYNCH--><h1>T</h1><!--synch-->@"},
        {"<!-- x --><!--SyNcH--><!--SYNCH--><!--synch", "a<!--synch-->", true,
         "<!-- x --><!--SyNcH--><!--SYNCH-->@<!--synch"},
        {"<!--SyNcH--><h1>T</h1>", "a<!--synch--> b</h1>", true, "<!--SyNcH--><h1>T@</h1>"},
        {"<!--synch", "a<!--synch-->", false, "<!--synch"},
        // A word with a byte rare in markup ("!", "#") is looked for by it:
        // near misses around that byte, a byte at the very start, the
        // word at the very end, and its capitals alone.
        {"!Hi! <!-- synch --> !--synch--> <!--synch-- > <!--synch-->x", "a<!--synch-->", true,
         "!Hi! <!-- synch --> !--synch--> <!--synch-- > <!--synch-->@x"},
        {"!<!--SYNCH-->!<!--SyNcH-->", "a<!--synch-->", true, "!<!--SYNCH-->@!<!--SyNcH-->"},
        {"<p>!</p><!--synch-->", "a<!--synch-->", true, "<p>!</p><!--synch-->@"},
        {"<!--synch--", "a<!--synch-->", false, "<!--synch--"},
        {"<a href=\"#TOP\">x</a><a href=\"#top\">y", "a#top", true, "<a href=\"#TOP\">x</a><a href=\"#top\">@y"},
        // A site without a ">" after it is passed over.
        {"text <body", "a<body b<h1>", false, "text <body"},
        {"plain", "a<body b</head>", false, "plain"},
    };
    for (const auto& c : cases) {
        EditBuffer b(heap(c.text), 0, true);
        EXPECT_EQ(b.insertAtSite(c.sites, "@"), c.inserted) << c.text;
        EXPECT_EQ(written(b), c.expected) << c.text;
    }
}

TEST_F(EditBufferTest, NulBytesSurviveOnlyWithoutEdits) {
    const char bytes[] = "ab\0cd\0ef";
    std::unique_ptr<char[]> text(new char[9]);
    std::memcpy(text.get(), bytes, 9);
    EditBuffer b(std::move(text), 8, true);
    EXPECT_EQ(written(b), std::string(bytes, 8));
    b.addSubstitution("X", 0, 1);
    EXPECT_EQ(written(b), "Xb");
    b.clearSubstitutions();
    EXPECT_EQ(b.runningTotal(), 8);
}

TEST_F(EditBufferTest, LongTextsGoOutWhole) {
    std::string big(10000, 'q');
    big[4095] = 'A';
    big[4096] = 'B';
    EditBuffer b(heap(big), 0, true);
    EXPECT_EQ(written(b), big);
    b.addSubstitution(std::string(5000, 'n').c_str(), 5000, 0);
    std::string expected = big.substr(0, 5000) + std::string(5000, 'n') + big.substr(5000);
    EXPECT_EQ(written(b), expected);
}

// The clash is thrown with both texts, nothing printed: the program's entry
// answers with the page (kohwebx) or backs the run out (kohcfg).
TEST_F(EditBufferTest, TwoEditsAtOneOffsetRaiseTheInsertionError) {
    EditBuffer b(heap("x %1 y"), 0, true);
    b.setName("control/nav.htm");
    b.replaceAll("%1", "one");
    testing::internal::CaptureStdout();
    try {
        b.replaceAll("%1", "two");
        ADD_FAILURE() << "no exception";
    } catch (const InsertionError& e) {
        EXPECT_STREQ(e.name(), "control/nav.htm");
        EXPECT_EQ(e.newText(), "two");
        EXPECT_EQ(e.recordedText(), "one");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(b.runningTotal(), 7);  // the rejected edit is not recorded
    // The error is an IOException to kohcfg's entry, so the run is backed out.
    EditBuffer c(heap("ab"), 0, true);
    c.addSubstitution("1", 1, 0);
    EXPECT_THROW(c.addSubstitution("2", 1, 0), IOException);
}

TEST_F(EditBufferTest, InsertionErrorPage) {
    testing::internal::CaptureStdout();
    printInsertionErrorPage("two", "one");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "<html><head><title>Insertion Error</title></head><body bgcolor=\"#FFFFFF\"><p>"
              "Two substitutions were mapped to the same target:<br><plaintext>two\nand\none");
}

TEST_F(EditBufferTest, ShortWriteStopsWithoutThrowing) {
    std::string path = dir + "/page.htm";
    EditBuffer b(heap(std::string(9000, 'p')), 0, true);
    platform::fault::shortWrite("page.htm", 2, 10);
    FileStream f(diskFiles(), path.c_str(), "wb", -1);
    EXPECT_FALSE(b.write(f));
    f.close();
    std::ifstream in(path, std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written.size(), 4096u + 10u);  // the first piece and what the short one stored
}

TEST_F(EditBufferTest, TakeTextMovesTheRunningTotal) {
    EditBuffer b(heap("12345"), 0, true);
    b.addSubstitution("abc", 0, 1);  // total 7
    b.takeText(heap("xy"), 2);
    EXPECT_EQ(b.length(), 2);
    EXPECT_EQ(b.runningTotal(), 4);
    EXPECT_STREQ(b.text(), "xy");
    EditBuffer empty;
    EXPECT_EQ(empty.text(), nullptr);
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(written(empty), "");
}

}  // namespace

TEST(InsertionErrorAsFailure, IsCaughtAsAFailureNamingTheMember) {
    try {
        throw InsertionError("page.htm", "new", "old");
    } catch (const platform::Failure& f) {
        EXPECT_STREQ(f.what(), "page.htm");
        EXPECT_EQ(f.code(), 0);
    }
}
