/*
 * Checks the tokenizers by flattening an element list into strings that can be compared with an
 * expected vector. Source bytes go through a temporary file into tokenizeFile, or straight into
 * tokenizeText, and describeFrom then walks the resulting chain. A wrong tag id or a broken back
 * link is written into the same strings, so it fails the comparison without a separate check in
 * each case. normalizeText is tested on plain strings, collectText on chains built by
 * tokenizeText.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "configtool/markup/MarkupTokenizer.h"
#include "helpdata/files/FileAccess.h"

namespace {

std::string str(const RString& s) { return s.text(); }

// One element as "<kind letter><text>": T text, B blank, S start tag, E end
// tag, C comment. Tags must carry the id of their text.
std::string describe(const Element* e) {
    // The letters stand in the order of the numeric kinds: a comment is kind 3 and picks the C at
    // index 3. If those numbers change, the string must be reordered; a kind above 4 gives "?"
    // instead of an index past the letters.
    static const char letters[] = "TSECB";
    std::string d(1, e->kind() <= 4 ? letters[e->kind()] : '?');
    if (isTagKind(e->kind()) && e->tagId() != tagIdOf(e->text().text())) d += "!id";
    return d + str(e->text());
}

std::vector<std::string> describeFrom(const Element* first) {
    std::vector<std::string> out;
    for (const Element* e = first; e; e = e->next()) {
        out.push_back(describe(e));
        // A wrong back link adds an entry of its own, so the vector no longer matches. The
        // previous pointer of the first element is not looked at here, which is why the tests
        // check it themselves.
        if (e->next() && e->next()->previous() != e) out.push_back("!link");
    }
    return out;
}

class TempFile {
public:
    // mkstemp replaces the X's and creates the file, so the name is unique; its descriptor is
    // closed because the bytes are written through a stream. Binary mode and the string's own
    // length keep CR, LF and NUL bytes as given. The temporary stream is flushed and closed at the
    // end of its statement, before a test reads the file.
    explicit TempFile(const std::string& bytes) {
        char tmpl[] = "/tmp/kohtokXXXXXX";
        int fd = mkstemp(tmpl);
        close(fd);
        path = tmpl;
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~TempFile() { unlink(path.c_str()); }
    std::string path;
};

struct FileCase {
    std::string bytes;
    std::vector<std::string> elements;
};

class TokenizeFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(TokenizeFile, KeepsEveryCharacterInOrder) {
    TempFile file(GetParam().bytes);
    // The chain owns head and whatever is linked after it, so list must outlive the walk over the
    // elements.
    ElementChain list = makeElement<Element>();
    Element& head = *list;
    ASSERT_EQ(tokenizeFile(diskFiles(), &head, file.path.c_str()), TokenizeResult::kRead);
    EXPECT_EQ(head.kind(), kComment);
    EXPECT_EQ(str(head.text()), "<!>");
    EXPECT_EQ(head.previous(), nullptr);
    if (head.next()) {
        EXPECT_EQ(head.next()->previous(), &head);
    }
    EXPECT_EQ(describeFrom(head.next()), GetParam().elements);
}

using V = std::vector<std::string>;

// In "<zz <b>x</b>" the first chunk is "<zz <b>": zz is not recognised, so its text stops at the
// next "<" and the b tag is still found. In the comment containing "-- >b", the first ">" ends the
// chunk without closing the comment, which therefore runs on to the later close. The explicit
// length 6 keeps the bytes after the NUL, which a plain literal would lose.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizeFile,
    ::testing::Values(
        FileCase{"<p>Hello <b>world</b></p>\n", V{"S<p>", "THello ", "S<b>", "Tworld", "E</b>", "E</p>", "B\n"}},
        FileCase{"a > b<br>", V{"Ta >", "T b", "S<br>"}}, FileCase{"<foo bar>x", V{"T&lt;foo bar>", "Tx"}},
        FileCase{"x <3", V{"Tx ", "T&lt;3"}}, FileCase{"<zz <b>x</b>", V{"T&lt;zz ", "S<b>", "Tx", "E</b>"}},
        FileCase{"<>< p></><//a>", V{"T&lt;>", "T&lt; p>", "T&lt;/>", "T&lt;//a>"}}, FileCase{"<p>>", V{"S<p>", "T>"}},
        FileCase{"<A HREF=\"x.htm\">Go</A>", V{"S<A HREF=\"x.htm\">", "TGo", "E</A>"}},
        FileCase{"a<b\n>c", V{"Ta", "S<b\n>", "Tc"}},
        // Comments and declarations.
        FileCase{"<!-- a > b -->c", V{"C<!-- a > b -->", "Tc"}}, FileCase{"<!DOCTYPE html>", V{"C<!DOCTYPE html>"}},
        FileCase{"<!-->x", V{"C<!-->", "Tx"}}, FileCase{"<!--a-- >b-->c", V{"C<!--a-- >b-->", "Tc"}},
        FileCase{"x<!-- open > <p> y", V{"Tx", "C<!-- open > <p> y"}},
        FileCase{"a<!x>b<!", V{"Ta", "C<!x>", "Tb", "C<!"}},
        // Text without any ">", and a "<" with no ">" after it.
        FileCase{"no tags at all", V{"Tno tags at all"}}, FileCase{" \t\r \n", V{"B \t\r \n"}},
        FileCase{"x<a href=y", V{"Tx", "S<a href=y"}}, FileCase{"x</", V{"Tx", "T&lt;/"}},
        // CR LF arrives as LF; a lone CR stays; CR CR LF is one LF.
        FileCase{"<p>a\r\nb\rc\r\r\nd\r", V{"S<p>", "Ta\nb\rc\nd\r"}},
        // The text ends at the first NUL; other bytes are kept as they are.
        FileCase{std::string("ab\0<p>", 6), V{"Tab"}}, FileCase{"\xff<p>\xff\x80", V{"T\xff", "S<p>", "T\xff\x80"}},
        FileCase{"<\xff>", V{"T&lt;\xff>"}}));

// The file holds seven bytes, so reading it succeeds and head still becomes a comment, although
// the text is empty. Head can live on the stack because nothing gets linked after it.
TEST(TokenizeFile, AFileStartingWithNulHasNoElements) {
    TempFile file(std::string("\0<html>", 7));
    Element head;
    EXPECT_EQ(tokenizeFile(diskFiles(), &head, file.path.c_str()), TokenizeResult::kRead);
    EXPECT_EQ(head.kind(), kComment);
    EXPECT_EQ(head.next(), nullptr);
}

TEST(TokenizeFile, EmptyOrMissingFilesGive255AndLeaveTheHead) {
    TempFile empty("");
    for (const std::string& path : {empty.path, empty.path + ".missing"}) {
        Element head;
        EXPECT_EQ(tokenizeFile(diskFiles(), &head, path.c_str()), TokenizeResult::kUnreadable);
        EXPECT_EQ(static_cast<int>(TokenizeResult::kUnreadable), 255);
        // A head that still has no kind shows that the failed call did not turn it into the
        // comment.
        EXPECT_EQ(head.kind(), kUnclassified);
        EXPECT_EQ(head.next(), nullptr);
    }
}

TEST(TokenizeFile, CountsTextsAndStartTags) {
    // The texts are the escaped zz tag, a, b and c; the start tags are html, p and b. The p end
    // tag adds to neither count.
    TempFile file("<html><zz>a<p>b</p><b>c");
    ElementCounts counts;
    ElementChain head = makeElement<Element>();
    ASSERT_EQ(tokenizeFile(diskFiles(), head.get(), file.path.c_str(), &counts), TokenizeResult::kRead);
    EXPECT_EQ(counts.textElements, 4);  // "&lt;zz>" counts as text
    EXPECT_EQ(counts.startTags, 3);
    EXPECT_EQ(counts.knownStartTags, 3);
}

struct TextCase {
    std::string markup;
    std::vector<std::string> elements;
};

class TokenizeText : public ::testing::TestWithParam<TextCase> {};

TEST_P(TokenizeText, CutsPiecesAtEachBracket) {
    ElementChain first = tokenizeText(GetParam().markup.c_str());
    // Empty markup gives a null chain, which describeFrom turns into an empty vector.
    if (first) {
        EXPECT_EQ(first->previous(), nullptr);
    }
    EXPECT_EQ(describeFrom(first.get()), GetParam().elements);
}

// In the title case the piece after the start tag splits into "a" and "<b</title>". tagIdOf reads
// the name of the latter as "b</title", which is not in the table, so it stays one text with the
// end tag inside.
INSTANTIATE_TEST_SUITE_P(Cases, TokenizeText,
                         ::testing::Values(TextCase{"<html><head><title>Doc</title></head><body><pre>",
                                                    V{"S<html>", "S<head>", "S<title>", "TDoc", "E</title>", "E</head>",
                                                      "S<body>", "S<pre>"}},
                                           TextCase{"</pre></body></html>", V{"E</pre>", "E</body>", "E</html>"}},
                                           TextCase{"x``", V{"Tx"}}, TextCase{"<b>`", V{"S<b>"}},
                                           TextCase{"<zz>a>b<c>", V{"T<zz>", "Ta>", "Tb",
                                                                    "T<c>"}},  // unrecognised tags stay unescaped
                                           TextCase{"  <B CLASS=x><!-- c -->", V{"B  ", "S<B CLASS=x>", "C<!-- c -->"}},
                                           TextCase{"<title>a<b</title>", V{"S<title>", "Ta", "T<b</title>"}},
                                           TextCase{"</p", V{"E</p"}}, TextCase{"", V{}}, TextCase{"``", V{}}));

struct NormalizeCase {
    std::string text, result;
};

// An LF becomes a space only after runs of spaces are joined, so "a \nb" keeps two: the original
// space and the former LF. In "x\r\n" the trim takes both blanks and just the last one, the LF, is
// put back.
TEST(NormalizeText, TidiesWhiteSpaceAndKeepsTheOuterBlanks) {
    const NormalizeCase cases[] = {
        {"  x\n   y ", " x y "}, {"   ", " "},   {"a \nb", "a  b"},  {" a\r\n  b\tc ", " a  b c "}, {"", ""},
        {"\t\t", "\t"},          {"\nx", "\nx"}, {"a\t\t b", "a b"}, {"a\n\n  b", "a  b"},          {"plain", "plain"},
        {"x\r\n", "x\n"},
    };
    for (const NormalizeCase& c : cases) EXPECT_EQ(str(normalizeText(c.text.c_str())), c.result) << c.text;
}

TEST(CollectText, GathersTextBlanksAndLineBreaks) {
    ElementChain quick = tokenizeText("Quick<br>Start");
    EXPECT_EQ(str(collectText(quick.get(), nullptr)), "Quick Start");

    // The three LFs are one blank element and give one space. The comment and the br end tag add
    // nothing, since a br counts only as a start tag.
    ElementChain list = tokenizeText("a<b>\n\n\n</b>b<!x></br><i>c");
    EXPECT_EQ(str(collectText(list.get(), nullptr)), "a bc");
    Element* stop = list->nextStartTagWithId(kTagI);
    EXPECT_EQ(str(collectText(list.get(), stop)), "a b");
    EXPECT_EQ(str(collectText(list.get(), list.get())), "");
    EXPECT_EQ(str(collectText(nullptr, nullptr)), "");
}

}  // namespace
