/*
 * Writes bytes to a file in a temporary directory, loads that file as a MarkupDocument and checks
 * what comes out, such as the page text or the title. The fixture's load does the writing, the
 * loading and a walk over the element links, and hands back plain copies. The tests first cover
 * the decision whether a file is markup, then the repairs as tables of body fragments, then title
 * and frame, and last odd bytes and deep nesting. Generated titles show the file's path, which
 * differs from run to run, so expectations that contain one are built with name().
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "configtool/markup/MarkupDocument.h"
#include "helpdata/files/FileAccess.h"

namespace {

// Copies of what a load gave, because the document and its element list are gone when the
// fixture's load returns.
struct Loaded {
    int result = 0;
    std::string text;  // what a writer writes: every element after the head
    std::string title;
    std::string name;
    // Becomes false when the head has a predecessor or when some element's successor does not
    // point back to it.
    bool wellFormed = true;
};

// The framework makes a new fixture object for each test, so tests share neither directory nor
// file.
class MarkupDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/kohdocXXXXXX";
        dir = mkdtemp(tmpl);
        // The capitals make name() differ from the path, so a name that was not lower-cased would
        // show.
        path = dir + "/Page.HTM";
    }
    void TearDown() override { (void)std::system(("rm -rf '" + dir + "'").c_str()); }

    // May be called several times in one test: each call overwrites the same file and loads it
    // into a new document.
    Loaded load(const std::string& bytes) {
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before the document reads them. Binary mode and the string's own length let CR LF pairs
        // and NULs through unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        MarkupDocument doc(diskFiles(), path.c_str());
        Loaded out;
        out.result = doc.load();
        out.text = listText(doc.first()).text();
        out.title = doc.title().text();
        out.name = doc.name().text();
        const Element* head = doc.first();
        out.wellFormed = head && head->previous() == nullptr;
        for (const Element* e = head; e && e->next(); e = e->next())
            if (e->next()->previous() != e) out.wellFormed = false;
        return out;
    }

    // The name that generated titles and headings show: the path, lower-cased.
    std::string name() const {
        std::string n = path;
        for (char& c : n)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return n;
    }

    std::string dir, path;
};

// A complete frame that begins with the html start tag. That start keeps a short body from being
// taken for plain text, although the frame has only four start tags, and the frame repairs find
// nothing to add.
const std::string kPageStart = "<html><head><title>T</title></head><body>";
const std::string kPageEnd = "</body></html>";

// ---- is it markup? ------------------------------------------------------------

TEST_F(MarkupDocumentTest, AShortPageThatBeginsWithHtmlIsMarkup) {
    Loaded d = load("<html><head><title>T</title></head><body>Hello</body></html>");
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.text, "<html><head><title>T</title></head><body><p>Hello</p></body></html>");
    EXPECT_EQ(d.title, "T");
    EXPECT_EQ(d.name, name());
}

// The leading LF makes the first element a blank, so the html start tag no longer decides, and
// four recognised start tags are fewer than the five needed. An "&lt;" of the source is first
// written "&amp;lt;", so that it still reads as typed beside the escaped "<" characters.
TEST_F(MarkupDocumentTest, FewKnownTagsNotAtTheStartMakeAPlainTextPageWithHeading) {
    Loaded d = load("\n<html><head><title>T</title></head><body>Hello &lt;b&gt;</body></html>");
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.text, "<html><head><title>" + name() + "</title></head><body><h3>" + name() +
                          "</h3><pre>\n&lt;html>&lt;head>&lt;title>T&lt;/title>&lt;/head>&lt;body>"
                          "Hello &amp;lt;b&gt;&lt;/body>&lt;/html></pre></body></html>");
    EXPECT_EQ(d.title, name());
}

// Beginning with html rules out the frame with a heading. In the frame used here an "&lt;" of the
// source stays as it is.
TEST_F(MarkupDocumentTest, MuchTextForFewTagsIsFramedWithoutHeading) {
    // The division drops the remainder, so a little over 6000 characters ask for six recognised
    // start tags: five are too few, six are enough.
    std::string text(6000, 'x');
    // 5 recognised start tags for 6001 characters of text: 5 < 6001 / 1000.
    Loaded d = load("<html><head><title>T</title></head><body><p>&lt;" + text + "</body></html>");
    EXPECT_EQ(d.text, "<html><head><title>" + name() +
                          "</title></head><body><pre>&lt;html>&lt;head>&lt;title>"
                          "T&lt;/title>&lt;/head>&lt;body>&lt;p>&lt;" +
                          text + "&lt;/body>&lt;/html></pre></body></html>");
    EXPECT_EQ(d.title, name());
    // One start tag more and it is markup.
    d = load("<html><head><title>T</title></head><body><p><b>" + text + "</body></html>");
    EXPECT_EQ(d.text, "<html><head><title>T</title></head><body><p><b>" + text + "</p></body></html>");
}

// Three p, one b and one i make five start tags, enough to avoid the heading frame, but none of
// them is html, head, title or body.
TEST_F(MarkupDocumentTest, ManyTagsWithoutAnyFrameTagAreFramedWithoutHeading) {
    Loaded d = load("<p>a<p>b<p>c<b>d</b><i>e</i>");
    EXPECT_EQ(d.text, "<html><head><title>" + name() +
                          "</title></head><body><pre>&lt;p>a&lt;p>b&lt;p>c&lt;b>"
                          "d&lt;/b>&lt;i>e&lt;/i></pre></body></html>");
}

TEST_F(MarkupDocumentTest, PlainTextKeepsItsLinesAndStopsAtByte255OrNul) {
    Loaded d = load("line 1\r\nline <2>\r\n\xff<p>after");
    EXPECT_EQ(d.text, "<html><head><title>" + name() + "</title></head><body><h3>" + name() +
                          "</h3><pre>line 1\nline &lt;2>\n</pre></body></html>");
    // The length is given because a string built from the literal alone would end at the NUL.
    d = load(std::string("ab\0cd", 5));
    EXPECT_EQ(d.text, "<html><head><title>" + name() + "</title></head><body><h3>" + name() +
                          "</h3><pre>ab</pre></body></html>");
}

// For both files tokenizeFile returns kUnreadable before it marks the list head, which is why the
// head is still unclassified and alone.
TEST_F(MarkupDocumentTest, AMissingOrEmptyFileDoesNotLoad) {
    MarkupDocument missing(diskFiles(), (dir + "/none.htm").c_str());
    EXPECT_FALSE(missing.load());
    ASSERT_NE(missing.first(), nullptr);
    EXPECT_EQ(missing.first()->kind(), kUnclassified);
    EXPECT_EQ(missing.first()->next(), nullptr);
    EXPECT_EQ(load("").result, 0);
}

// ---- repairs ------------------------------------------------------------------

struct RepairCase {
    // Only what stands between kPageStart and kPageEnd, before and after loading.
    std::string body, result;
};

class Repairs : public MarkupDocumentTest, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(Repairs, GiveTheExactText) {
    Loaded d = load(kPageStart + GetParam().body + kPageEnd);
    EXPECT_EQ(d.text, kPageStart + GetParam().result + kPageEnd) << GetParam().body;
    EXPECT_TRUE(d.wellFormed);
}

// Where an inserted paragraph starts depends on how the text was cut. A line feed directly before
// a tag is a blank element and stays outside, but in "\nText" it belongs to the text element, so
// the paragraph starts before it. An empty paragraph vanishes, while one holding a space stays.
INSTANTIATE_TEST_SUITE_P(
    Paragraphs, Repairs,
    ::testing::Values(RepairCase{"<p>one<p>two<table>", "<p>one</p><p>two</p><table>"}, RepairCase{"<p></p>", ""},
                      RepairCase{"<p> </p>", "<p> </p>"}, RepairCase{"<h2>x</h2>Text", "<h2>x</h2><p>Text</p>"},
                      RepairCase{"<ul><li>a</ul></p>text", "<ul><li>a</li></ul></p>text"},
                      RepairCase{"<h1>a</h1>\n<!-- c -->\n<b>x</b>", "<h1>a</h1>\n<!-- c -->\n<p><b>x</b></p>"},
                      RepairCase{"<h1>a</h1><!-- c -->\nText", "<h1>a</h1><!-- c --><p>\nText</p>"},
                      RepairCase{"<h1>a</h1><b>bold</b> text", "<h1>a</h1><p><b>bold</b> text</p>"},
                      RepairCase{"<h1>a</h1><br>x", "<h1>a</h1><br>x"},
                      RepairCase{"\n  <zz> text", "\n  <p>&lt;zz> text</p>"},
                      RepairCase{"<!-- c -->Text", "<!-- c -->Text"},
                      RepairCase{"<p>a <b>b</b> <a href=x>c</a><br>d <h1>e</h1>",
                                 "<p>a <b>b</b> <a href=x>c</a><br>d</p><h1>e</h1>"},
                      RepairCase{"<p>a<p>", "<p>a</p>"}));

// Paragraph tags go until the last open heading has ended: with two h1 open, the first end tag
// leaves one open, so the paragraph before b goes too. With no heading end tag after it, the
// paragraph in the h3 stays and is closed.
INSTANTIATE_TEST_SUITE_P(Headings, Repairs,
                         ::testing::Values(RepairCase{"<h2><p>Title</p></h2>", "<h2>Title</h2>"},
                                           RepairCase{"<h1>a<p>b</h1><p>c", "<h1>ab</h1><p>c</p>"},
                                           RepairCase{"</h2><p>x</p></h2>", "</h2>x</h2>"},
                                           RepairCase{"<h3><p>x", "<h3><p>x</p>"},
                                           RepairCase{"<h1><h1><p>a</h1><p>b</h1>", "<h1><h1>a</h1>b</h1>"},
                                           RepairCase{"<h1><h2>a</h1><p>b</h2>", "<h1><h2>a</h1>b</h2>"}));

// An open item is closed by the next item of its own list or by the list's end, not by the end of
// the body, so the last item outside a list stays open. Item a of the outer ol is closed only
// after the inner ul. Surplus end tags are kept.
INSTANTIATE_TEST_SUITE_P(Lists, Repairs,
                         ::testing::Values(RepairCase{"<ul><li>a<li>b</ul>", "<ul><li>a</li><li>b</li></ul>"},
                                           RepairCase{"<ol><li>a<ul><li>b</ul><li>c</ol>",
                                                      "<ol><li>a<ul><li>b</li></ul></li><li>c</li></ol>"},
                                           RepairCase{"<li>a<li>b", "<li>a</li><li>b"},
                                           RepairCase{"</ul></ol><li>a</li></li>", "</ul></ol><li>a</li></li>"},
                                           RepairCase{"<menu><li>a</menu><dir><li>b</dir>",
                                                      "<menu><li>a</li></menu><dir><li>b</li></dir>"}));

// Unlike surplus li end tags, dt and dd end tags with nothing to close are removed. An open dd is
// remembered across an inner list and closed by the next dt of its own list. A p start tag
// directly before a dt goes, but its text stays.
INSTANTIATE_TEST_SUITE_P(DefinitionLists, Repairs,
                         ::testing::Values(RepairCase{"<dl><dt>x<dd>y</dl>", "<dl><dt>x</dt><dd>y</dd></dl>"},
                                           RepairCase{"<dl><dt>x</dt></dd></dl>", "<dl><dt>x</dt></dl>"},
                                           RepairCase{"</dd>x<dt>y", "x<dt>y"},
                                           RepairCase{"<dl><dd>a<dl><dt>b</dl><dt>c</dl>",
                                                      "<dl><dd>a<dl><dt>b</dt></dl></dd><dt>c</dt></dl>"},
                                           RepairCase{"<dl><p><dt>x</dl>", "<dl><dt>x</dt></dl>"},
                                           RepairCase{"<dl><p>y<dt>x</dl>", "<dl>y<dt>x</dt></dl>"},
                                           RepairCase{"<dl><b>y</b><p><dt>x</dl>", "<dl><b>y</b><dt>x</dt></dl>"}));

// Trailing spaces, CRs and LFs go, but a TAB stops the trimming, so "c \t" stays whole. Text
// before the end of a pre keeps its blanks, and so does a blank element between two blocks.
INSTANTIATE_TEST_SUITE_P(Trimming, Repairs,
                         ::testing::Values(RepairCase{"<ul><li>a  \n<li>b\t<li>c \t</ul>",
                                                      "<ul><li>a</li><li>b\t</li><li>c \t</li></ul>"},
                                           RepairCase{"<pre>x \n</pre>", "<pre>x \n</pre>"},
                                           RepairCase{"<center>x \r\n</center>", "<center>x</center>"},
                                           RepairCase{"<h1>x </h1> <p>y \n<br>z", "<h1>x</h1> <p>y<br>z</p>"}));

TEST_F(MarkupDocumentTest, ListsNestDeeperThanTwentyLevels) {
    std::string in, out;
    for (int i = 0; i < 30; ++i) in += "<ul><li>a";
    out = in;
    for (int i = 0; i < 30; ++i) {
        in += "</ul>";
        // Each list end closes the item still open on its own level, so all 30 items must be
        // remembered separately.
        out += "</li></ul>";
    }
    Loaded d = load(kPageStart + in + kPageEnd);
    EXPECT_EQ(d.text, kPageStart + out + kPageEnd);
}

TEST_F(MarkupDocumentTest, DefinitionListsDeeperThanTenLevelsShareTheTenth) {
    std::string in, out;
    for (int i = 1; i <= 12; ++i) {
        in += "<dl><dt>x";
        // From level 11 on, a new dt finds the one still open in the shared tenth place and closes
        // it first, just after the inner dl start tag.
        out += i >= 11 ? "<dl></dt><dt>x" : "<dl><dt>x";
    }
    for (int i = 1; i <= 12; ++i) {
        in += "</dl>";
        // Two of the twelve dt were closed on the way in. The first ten list ends close the other
        // ten, and the last two find nothing open.
        out += i <= 10 ? "</dt></dl>" : "</dl>";
    }
    Loaded d = load(kPageStart + in + kPageEnd);
    EXPECT_EQ(d.text, kPageStart + out + kPageEnd);
}

// ---- title and frame ------------------------------------------------------------

TEST_F(MarkupDocumentTest, TheFirstHeadingGivesAMissingTitle) {
    // Runs of blanks in the heading become single spaces in the title, while the heading itself
    // loses only its trailing space.
    Loaded d = load("<html><head></head><body><h1> Welcome\n to  the guide </h1></body></html>");
    EXPECT_EQ(d.title, "Welcome to the guide");
    EXPECT_EQ(d.text,
              "<html><head><title>Welcome to the guide</title></head><body><h1> Welcome\n to  the guide</h1>"
              "</body></html>");
}

TEST_F(MarkupDocumentTest, WithoutTitleOrHeadingTheTitleIsUntitledAndTheFrameIsCompleted) {
    Loaded d = load("<html><body>x</body></html>");
    EXPECT_EQ(d.title, "Untitled - " + name());
    EXPECT_EQ(d.text, "<html><head><title>Untitled - " + name() + "</title></head><body><p>x</p></body></html>");
}

TEST_F(MarkupDocumentTest, AnEmptyHeadingPassesOnToTheElementThatEndedIt) {
    Loaded d = load("<html><body><h1></h1>After<p>x</body></html>");
    EXPECT_EQ(d.title, "After");
}

TEST_F(MarkupDocumentTest, AHeadingThatReadsAsTheDefaultTitleIsPassedOver) {
    Loaded d = load("<html><body><h1>Untitled - " + name() + "</h1><h2>Real <b>one</b></h2></body></html>");
    EXPECT_EQ(d.title, "Real one");
}

// The search for the title's text does not stop at the title's end tag, so an empty title takes
// the first text of the body.
TEST_F(MarkupDocumentTest, TheTitleIsTheFirstTextAfterTheTitleTag) {
    Loaded d = load("<html><head><title></title></head><body>Body text</body></html>");
    EXPECT_EQ(d.title, "Body text");
    d = load("<html><head><title>T<body>x</body></html>");
    EXPECT_EQ(d.title, "T");
    EXPECT_EQ(d.text, "<html><head><title>T</title></head><body><p>x</p></body></html>");
}

// The first input does not begin with html, so it needs its five start tags: with a single
// paragraph it would be framed as plain text.
TEST_F(MarkupDocumentTest, MissingFrameTagsAreInsertedInTheirPlaces) {
    Loaded d = load("<head><title>T</title></head><body><p>a</p><p>b</p></body>");
    EXPECT_EQ(d.text, "<html><head><title>T</title></head><body><p>a</p><p>b</p></body></html>");
    d = load("<html><head><title>T</title></head><body>x</html>");
    EXPECT_EQ(d.text, "<html><head><title>T</title></head><body><p>x</p></body></html>");
    d = load("<html><title>T</title><p>a<p>b<p>c");
    EXPECT_EQ(d.text, "<html><head><title>T</title></head><body><p>a</p><p>b</p><p>c</p></body></html>");
}

// ---- robustness -------------------------------------------------------------------

TEST_F(MarkupDocumentTest, ArbitraryBytesAlwaysGiveAWellFormedPage) {
    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "<ul><li><dl><dt><ol><h2><p>";
    std::string nul = kPageStart + "a" + std::string(1, '\0') + "<p>hidden</p>" + kPageEnd;
    // The three NULs make a file that is not empty but has no text. It still loads, as a rebuilt
    // page, whereas a file of no bytes does not.
    const std::string inputs[] = {
        nul,
        kPageStart + "\xff\xfe<p>\xff</p>" + kPageEnd,
        kPageStart + "</ul></ul></li></dl></dd></dt></p></h1><li></ol>" + kPageEnd,
        kPageStart + deep + kPageEnd,
        kPageStart + deep,
        "<html>" + deep + "</p></h2></ol></dt></dl></li></ul>",
        std::string("\0\0\0", 3),
        "<<<<>>>><!--<!--<!",
        "<html><!--",
        std::string(3000, '<'),
    };
    for (const std::string& in : inputs) {
        Loaded d = load(in);
        EXPECT_EQ(d.result, 1);
        EXPECT_TRUE(d.wellFormed);
        EXPECT_EQ(d.text.compare(0, 6, "<html>"), 0) << d.text.substr(0, 40);
        // The length is checked first because size() - 7 would wrap around on a shorter text and
        // substr would throw.
        EXPECT_EQ(d.text.size() >= 7 ? d.text.substr(d.text.size() - 7) : "", "</html>");
    }
    // The text ends at the NUL, so the end tags of body and html seen here are inserted ones, not
    // those of kPageEnd.
    EXPECT_EQ(load(nul).text, kPageStart + "<p>a</p></body></html>");
    // In markup, byte 255 is ordinary text. It ends the text only when a page is rebuilt from
    // plain text.
    EXPECT_EQ(load(kPageStart + "\xff\xfe<p>\xff</p>" + kPageEnd).text,
              kPageStart + "<p>\xff\xfe</p><p>\xff</p>" + kPageEnd);
}

}  // namespace
