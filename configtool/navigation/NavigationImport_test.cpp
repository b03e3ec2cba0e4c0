// Navigation pages into navigation databases: records, structure, sites,
// include directives and the conversion's errors, by both algorithms.
#include <filesystem>
#include <string>

#include "configtool/markup/MarkupDocument.h"
#include "configtool/navigation/NavigationImport.h"
#include "configtool/navigation/NavigationMerge.h"
#include "platform/environment.h"
#include "tests/support/NavigationTestSupport.h"

using namespace nodetest;
using navtest::NavigationTest;

namespace {

// The walk starts behind the body start tag, so the title "Nav" does not reach an entry.
const std::string kHead = "<html><head><title>Nav</title></head><body>\n";
const std::string kTail = "</body></html>\n";

// The aux string (anchor) stored at id; "" when absent.
std::string auxAt(const Bytes& f, uint32_t id) {
    // The strings follow the 34 fixed bytes in the order file, title, aux, so the aux string
    // starts after the two lengths before it. The lengths count the closing NUL: with "b.htm" (6)
    // and "B" (2) it starts at o + 42. That NUL also ends the std::string built here.
    size_t o = kNav.offsetOf(id);
    uint32_t fl = getLE(f, o + 29, 2), tl = getLE(f, o + 31, 2), al = getLE(f, o + 33, 1);
    return al ? std::string(reinterpret_cast<const char*>(&f.at(o + 34 + fl + tl))) : "";
}

// Runs a page body through the file-level import in the test's own folder. The tests call import()
// first and then read out and toc(), which both belong to the latest run. A test may import
// several times, as the page is rewritten on each call.
class Import : public NavigationTest {
protected:
    // Converts the page body (framed as a page) in "nav.htm" to "nav.toc";
    // the console output goes to out.
    int import(const std::string& body, int component = 1) {
        putText("nav.htm", kHead + body + kTail);
        int result = 0;
        // With a null database path the database is named after the page, hence "nav.toc".
        // captured() hands back the console text, so the result code leaves the lambda through the
        // reference.
        out =
            captured([&] { result = importNavHtmFile(run.publication, path("nav.htm").c_str(), nullptr, component); });
        return result;
    }
    Bytes toc() const { return get("nav.toc"); }
    std::string out;
};

TEST_F(Import, OneEntryGivesTheExactFile) {
    EXPECT_EQ(import("<ul><li><a href=\"intro.htm\">Introduction</a></ul>\n"), 0);
    EXPECT_EQ(out, ".\nImported 1 entries\n");
    // The header is 256 buckets of four bytes (1024) and the first top-level record id (4 more),
    // so record 1 begins at offset 1028.
    Bytes expected(1028, 0);
    expected[163 * 4] = 1;                                  // bucket of intro.htm: record 1
    expected[1024] = 1;                                     // first top-level record
    // The fixed part takes 34 bytes, "intro.htm" 10 and "Introduction" 13, both with their NUL.
    // These 57 bytes are filled up with zeros to 64, since records take up whole units of 16
    // bytes.
    const unsigned char record[64] = {0x3D, 0xC0,           // magic
                                      0x00,                 // type: navigation entry
                                      0x00, 0x00, 0x00,     // book
                                      0,    0,    0,    0,  // parent
                                      0,    0,    0,    0,  // first child
                                      0,    0,    0,    0,  // previous
                                      0,    0,    0,    0,  // next
                                      0,    0,    0,    0,  // hash successor
                                      0x01, 0x00,           // component number
                                      0x01,                 // level
                                      0x0A, 0x00,           // file length (with NUL)
                                      0x0D, 0x00,           // title length
                                      0x00,                 // no aux string
                                      'i',  'n',  't',  'r', 'o', '.', 'h', 't', 'm', 0, 'I', 'n', 't', 'r', 'o',
                                      'd',  'u',  'c',  't', 'i', 'o', 'n', 0,   0,   0, 0,   0,   0,   0,   0};
    expected.insert(expected.end(), record, record + sizeof record);
    // Checked before the contents and fatal, so a wrong length (1028 + 64 is right) ends the test
    // without a dump of both files.
    ASSERT_EQ(toc().size(), 1092u);
    EXPECT_EQ(toc(), expected);
    EXPECT_TRUE(run.publication.createdFiles().contains(path("nav.toc").c_str()));
}

TEST_F(Import, PageWithoutItemsGivesAnEmptyDatabase) {
    // A page without entries is not a failure: the result is 1 instead of -1, and a database made
    // of the bare header is still written.
    EXPECT_EQ(import("<p>No list here</p>\n"), 1);
    EXPECT_EQ(out, "\nImported 0 entries\n");
    EXPECT_EQ(toc(), Bytes(1028, 0));
}

TEST_F(Import, DatabaseNameFollowsThePage) {
    putText("guide.HTM", kHead + "<ul><li>A</ul>" + kTail);
    putText("plain", kHead + "<ul><li>A</ul>" + kTail);
    captured([&] {
        EXPECT_EQ(importNavHtmFile(run.publication, path("guide.HTM").c_str(), nullptr, 0), 0);
        EXPECT_EQ(importNavHtmFile(run.publication, path("plain").c_str(), nullptr, 0), 0);
        // A path without ".toc" gets it.
        EXPECT_EQ(importNavHtmFile(run.publication, path("plain").c_str(), path("other").c_str(), 0), 0);
    });
    EXPECT_TRUE(exists("guide.toc"));
    EXPECT_TRUE(exists("plain.toc"));
    EXPECT_TRUE(exists("other.toc"));
    // Only the name's ending counts, not a folder's on the way.
    std::filesystem::create_directories(path("pages.htm/db.toc"));
    // Both folder names carry an ending the import looks for. A search through the whole path
    // would find ".htm" or ".toc" there and derive the wrong database name.
    putText("pages.htm/db.toc/nav.htm", kHead + "<ul><li>A</ul>" + kTail);
    captured([&] {
        EXPECT_EQ(importNavHtmFile(run.publication, path("pages.htm/db.toc/nav.htm").c_str(), nullptr, 0), 0);
        EXPECT_EQ(importNavHtmFile(run.publication, path("pages.htm/db.toc/nav.htm").c_str(),
                                   path("pages.htm/db.toc/other").c_str(), 0),
                  0);
    });
    EXPECT_TRUE(exists("pages.htm/db.toc/nav.toc"));
    EXPECT_TRUE(exists("pages.htm/db.toc/other.toc"));
    EXPECT_EQ(stored(kNav, get("guide.toc"), 1).comp, 0u);
}

// The items have no end tags, so this also covers items closed by the next li or by the end of
// their list.
TEST_F(Import, ListsNestAsEntries) {
    // A[B C[D]] E, then a second outermost list with F.
    EXPECT_EQ(import("<ul><li><a href=a.htm>A</a>\n"
                     "  <ul><li>B<li>C<ul><li>D</ul></ul>\n"
                     "<li>E</ul>\n"
                     "<ul><li>F</ul>\n"),
              0);
    Bytes f = toc();
    EXPECT_EQ(treeOf(kNav, f), "A[B C[D]] E F");  // levels, parents, previous and books checked
    EXPECT_EQ(rootOf(kNav, f), 1u);
    // Record ids count units of 16 bytes. Each record here has 34 fixed bytes and at most 8 of
    // strings, which makes 48 bytes or three units, so the six ids are 1, 4, 7, 10, 13 and 16.
    // With a single linked entry no record can have a hash successor.
    for (uint32_t id = 1; id < (f.size() - 1028) / 16; id += 3) EXPECT_EQ(stored(kNav, f, id).hash, 0u);
}

// X sits at level 2 with no item at level 1 to hold it. It keeps its level but gets parent 0, and
// A at level 1 follows it on the same chain: siblings on the top-level chain may differ in level.
TEST_F(Import, AListOpeningInsideAListJoinsTheTopLevel) {
    EXPECT_EQ(import("<ul><ul><li>X</ul><li>A</ul>\n"), 0);
    Bytes f = toc();
    Rec x = stored(kNav, f, 1), a = stored(kNav, f, x.next);
    EXPECT_EQ(titleAt(kNav, f, 1), "X");
    EXPECT_EQ(x.level, 2u);
    EXPECT_EQ(x.parent, 0u);
    EXPECT_EQ(x.book, 0u);
    EXPECT_EQ(titleAt(kNav, f, x.next), "A");
    EXPECT_EQ(a.level, 1u);
    EXPECT_EQ(a.prev, 1u);
}

TEST_F(Import, SecondListUnderAnItemContinuesItsChildren) {
    // The current conversion has to come first, because the variable stays set for the following
    // imports once the second turn sets it.
    for (const char* old : {"", "1"}) {
        if (*old) platform::setEnvironment("OLDIMPORT", old);
        // In the older conversion this rests on the slots being kept when a list ends: A is still
        // in slot 1 when the second inner list opens, so C is appended to A after B.
        EXPECT_EQ(import("<ul><li>A<ul><li>B</ul>\n<ul><li>C</ul><li>D</ul>\n"), 0);
        EXPECT_EQ(treeOf(kNav, toc()), "A[B C] D") << "old: " << old;
    }
}

TEST_F(Import, ItemsOfOrderedListsAreSites) {
    const std::string page = "<ol><li>_Before Intro<li>Overview<li>_Under Setup</ol>\n";
    struct Case {
        bool old;
        uint32_t types[3];
    } cases[] = {{false, {1, 1, 3}}, {true, {1, 3, 3}}};
    for (const Case& c : cases) {
        if (c.old) platform::setEnvironment("OLDIMPORT", "");
        EXPECT_EQ(import(page), 0);
        Bytes f = toc();
        uint32_t id = rootOf(kNav, f);
        const char* titles[] = {"Intro", "Overview", "Setup"};
        for (int i = 0; i < 3; ++i, id = stored(kNav, f, id).next) {
            // Stops the test when the chain is too short, as 0 means no record and must not be
            // read as one.
            ASSERT_NE(id, 0u);
            EXPECT_EQ(stored(kNav, f, id).type, c.types[i]) << titles[i] << (c.old ? " (old)" : "");
            EXPECT_EQ(titleAt(kNav, f, id), titles[i]);
        }
    }
}

TEST_F(Import, BooksClimbThroughEntriesAndUnderSites) {
    // Under-site U[A[B]] and before-site S[C[D]].
    EXPECT_EQ(import("<ol><li>_Under U<ul><li>A<ul><li>B</ul></ul>"
                     "<li>_Before S<ul><li>C<ul><li>D</ul></ul></ol>\n"),
              0);
    Bytes f = toc();
    auto idOf = [&](const std::string& title) {
        // Tries every id, including those that point into the middle of a longer record. The magic
        // 49213 (0xC03D, stored as 3D C0) picks out the record starts before the title is
        // compared.
        for (uint32_t id = 1; kNav.offsetOf(id) < f.size(); ++id)
            if (getLE(f, kNav.offsetOf(id), 2) == 49213 && titleAt(kNav, f, id) == title) return id;
        return 0u;
    };
    EXPECT_EQ(stored(kNav, f, idOf("A")).book, idOf("U"));
    // The climb does not stop at the direct parent: B goes through the entry A and ends at the
    // under site U.
    EXPECT_EQ(stored(kNav, f, idOf("B")).book, idOf("U"));
    // A before site ends the climb. C directly below S therefore has no book, and D gets the book
    // C.
    EXPECT_EQ(stored(kNav, f, idOf("C")).book, 0u);
    EXPECT_EQ(stored(kNav, f, idOf("D")).book, idOf("C"));
    EXPECT_EQ(stored(kNav, f, idOf("S")).type, 1u);
}

TEST_F(Import, ItemTextAndLinks) {
    // The second row shows how two links mix: the file comes from the last link, while "frag" of
    // the first remains because "b.htm" has no fragment to replace it. The empty item still gives
    // a record, without any strings.
    struct Case {
        const char* item;
        const char* file;
        const char* title;
        const char* aux;
    } cases[] = {
        {"<a href='x.htm#top'>X</a>", "x.htm", "X", "top"},
        {"<a href=\"a.htm#frag\">A</a> <a href=\"b.htm\">B</a>", "b.htm", "A B", "frag"},
        {"Two\n   words ", "", "Two words", ""},
        {"", "", "", ""},
        {"<a href=\"#only\">Anchor</a>", "", "Anchor", "only"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(import(std::string("<ul><li>") + c.item + "</li></ul>\n"), 0) << c.item;
        Bytes f = toc();
        EXPECT_EQ(fileAt(kNav, f, 1), c.file) << c.item;
        EXPECT_EQ(titleAt(kNav, f, 1), c.title) << c.item;
        EXPECT_EQ(auxAt(f, 1), c.aux) << c.item;
    }
    // The older conversion writes nothing for an empty item.
    platform::setEnvironment("OLDIMPORT", "1");
    // emit() needs a title, so nothing is written and the count of 0 gives result 1.
    EXPECT_EQ(import("<ul><li></li></ul>\n"), 1);
    EXPECT_EQ(toc(), Bytes(1028, 0));
}

TEST_F(Import, HashChainsInDocumentOrder) {
    // ab.htm and ba.htm share a bucket; the entry without a file is in none.
    EXPECT_EQ(import("<ul><li><a href=ab.htm>1</a><li>none<li><a href=ba.htm>2</a></ul>\n"), 0);
    // The bucket holds the first entry in document order (record 1), and the later one is reached
    // through its hash successor. Entries prepended to the bucket would give the reverse order.
    Bytes f = toc();
    EXPECT_EQ(chainOf(kNav, f, hashOf("ab.htm")), "ab.htm ba.htm");
    EXPECT_EQ(bucketOf(kNav, f, hashOf("ab.htm")), 1u);
    int used = 0;
    // One used bucket in total shows that the entry without a file was not filed under an empty
    // name.
    for (int b = 0; b < 256; ++b) used += bucketOf(kNav, f, b) != 0;
    EXPECT_EQ(used, 1);
}

TEST_F(Import, ProgressEveryFiftyEntries) {
    std::string items;
    // 51 is the smallest count that shows the second dot of the current conversion: one before
    // entry 1, one before entry 51. The older one tests a counter that starts at -1, so its dots
    // come before entries 2 and 52 and a single one appears here.
    for (int i = 0; i < 51; ++i) items += "<li>e" + std::to_string(i);
    EXPECT_EQ(import("<ul>" + items + "</ul>\n"), 0);
    EXPECT_EQ(out, "..\nImported 51 entries\n");
    platform::setEnvironment("OLDIMPORT", "1");  // counts from the second entry
    EXPECT_EQ(import("<ul>" + items + "</ul>\n"), 0);
    EXPECT_EQ(out, ".\nImported 51 entries\n");
}

TEST_F(Import, TooManyEndListTagsAbandonsTheConversion) {
    // The older conversion prints its first "." at the second entry.
    for (const char* old : {"", "1"}) {
        if (*old) platform::setEnvironment("OLDIMPORT", old);
        // The first end tag takes the level from 1 to 0, the second below 0. By then A has been
        // converted, so the empty database checked below shows that nothing of an abandoned run
        // stays in the file.
        EXPECT_EQ(import("<ul><li>A</li></ul></ul>\n"), -1);
        EXPECT_EQ(out, std::string(*old ? "" : ".") + "\n\nToo many end list tags found, abandoning " +
                           path("nav.toc") + ".\n")
            << "old: " << old;
        EXPECT_EQ(toc(), Bytes(1028, 0));
    }
}

TEST_F(Import, EntriesPastTheHundredthLevelAreLeftOut) {
    std::string page;
    // Each level adds one list with one item, so the title tells the level at which an entry was
    // found.
    for (int i = 1; i <= 102; ++i) page += "<ul><li>L" + std::to_string(i) + "\n";
    for (int i = 1; i <= 102; ++i) page += "</ul>";
    run.messages.setQuiet(true);  // the nesting message goes to the console all the same
    for (const char* old : {"", "1"}) {
        if (*old) platform::setEnvironment("OLDIMPORT", old);
        // Leaving entries out is no error: the result is still 0. Levels 100, 101 and 102 are
        // dropped, with one message for each in the current conversion. Quiet mode keeps the dots
        // and the count out of the compared text.
        EXPECT_EQ(import(page), 0);
        // The older conversion leaves them out without a word.
        EXPECT_EQ(out, *old ? "" : "Too many nest levels!\nToo many nest levels!\nToo many nest levels!\n");
        Bytes f = toc();
        uint32_t id = 1, depth = 1;
        // Follows the first-child links from L1, which counts as depth 1. Node slots exist for
        // levels 0 to 99 and level 0 is the database, so 99 levels of entries remain.
        for (; stored(kNav, f, id).child; id = stored(kNav, f, id).child) ++depth;
        EXPECT_EQ(depth, 99u) << "old: " << old;
        EXPECT_EQ(titleAt(kNav, f, id), "L99");
    }
    run.messages.setQuiet(false);
}

// The conversion frees the elements it takes as it goes (a page's tree and
// the entries are not held whole together): the document keeps what came
// before the first of them, the database is whole.
TEST_F(Import, TheConversionFreesWhatItTakes) {
    putText("nav.htm", kHead + "<ul><li><a href=\"a.htm\">A</a><ul><li>B</ul></ul>\n" + kTail);
    MarkupDocument document(run.publication, path("nav.htm").c_str());
    ASSERT_TRUE(document.load());
    run.messages.setQuiet(true);
    // Called directly instead of through import(), because the document must outlive the
    // conversion to be looked at afterwards.
    EXPECT_EQ(convertNavHtm(run.publication, &document, path("nav.toc").c_str(), 1), kNavEntriesWritten);
    run.messages.setQuiet(false);
    // The search has to start from first(): pointers to elements behind the body tag would dangle
    // after the conversion.
    Element* body = document.first()->nextStartTagWithId(kTagBody);
    ASSERT_NE(body, nullptr);
    // The end tags of body and html are gone too, not just the list.
    EXPECT_EQ(body->nextTag(), nullptr);
    Bytes f = toc();
    EXPECT_EQ(titleAt(kNav, f, 1), "A");
    EXPECT_EQ(titleAt(kNav, f, stored(kNav, f, 1).child), "B");
}

TEST_F(Import, OlderConversionBuildsTheSameTreeForAPlainPage) {
    platform::setEnvironment("OLDIMPORT", "1");
    EXPECT_EQ(import("<ul><li><a href=a.htm>A</a><ul><li><a href=\"b.htm#x\">B</a></ul><li>C</ul>\n", 3), 0);
    Bytes f = toc();
    EXPECT_EQ(treeOf(kNav, f), "A[B] C");
    // For "b.htm#x" the "#" is at position 6, counted from 1: characters 1 to 5 become the file
    // and the text from 7 on the aux string.
    EXPECT_EQ(fileAt(kNav, f, stored(kNav, f, 1).child), "b.htm");
    EXPECT_EQ(auxAt(f, stored(kNav, f, 1).child), "x");
    EXPECT_EQ(stored(kNav, f, 1).comp, 3u);
    EXPECT_EQ(chainOf(kNav, f, hashOf("a.htm")), "a.htm");
}

// Adds nothing to the fixture; it groups the directive tests under their own suite name.
class Include : public Import {};

TEST_F(Include, DirectiveSplicesThePageAndRebasesItsLinks) {
    // The page has something around each edge of the cut: a heading before the first list, a
    // paragraph between the lists and one after the last. None of these texts may turn up in a
    // title.
    putText("sub.htm", kHead +
                           "<h1>Sub</h1><ul><li><a href=\"a.htm\">A</a><li><a href=\"$x.htm\">X</a>"
                           "<li><a href=\"\">E</a></ul><p>between</p><ul><li><a href='c.htm'>C</a></ul>"
                           "<p>after the lists</p>" +
                           kTail);
    // The page is named by its full path, as an included file is opened under the name given. The
    // directive reads its first word up to "(", so that path must contain neither blanks nor
    // parentheses.
    EXPECT_EQ(import("<ul><li>!" + path("sub.htm") + "(doc/sub) Sub topics</li><li>Next</ul>\n"), 0);
    Bytes f = toc();
    EXPECT_EQ(treeOf(kNav, f), "Sub topics[A X E C] Next");
    uint32_t a = stored(kNav, f, 1).child;
    // "a.htm" becomes "doc/sub" + "/" + "a.htm". The link beginning with "$" and the empty one are
    // left as they are.
    EXPECT_EQ(fileAt(kNav, f, a), "doc/sub/a.htm");
    EXPECT_EQ(fileAt(kNav, f, stored(kNav, f, a).next), "$x.htm");
    uint32_t e = stored(kNav, f, stored(kNav, f, a).next).next;
    EXPECT_EQ(fileAt(kNav, f, e), "");
    EXPECT_EQ(fileAt(kNav, f, stored(kNav, f, e).next), "doc/sub/c.htm");
}

TEST_F(Include, DirectiveInsideALinkAndNestedDirectives) {
    // one.htm has no link of its own. Its directive is met because the search for items goes on
    // into the lists just spliced in.
    putText("one.htm", kHead + "<ul><li>!" + path("two.htm") + " Two<li>One item</ul>" + kTail);
    putText("two.htm", kHead + "<ul><li><a href=t.htm>T</a></ul>" + kTail);
    EXPECT_EQ(import("<ul><li><a href=top.htm>!" + path("one.htm") + "(x) One</a></ul>\n"), 0);
    Bytes f = toc();
    EXPECT_EQ(treeOf(kNav, f), "One[Two[T] One item]");
    EXPECT_EQ(fileAt(kNav, f, 1), "top.htm");
    // The base applies to the page it is given for, not to the pages that
    // page includes.
    EXPECT_EQ(fileAt(kNav, f, stored(kNav, f, stored(kNav, f, 1).child).child), "t.htm");
}

TEST_F(Include, PageIncludedTwiceIsRecursion) {
    putText("sub.htm", kHead + "<ul><li>S</ul>" + kTail);
    // Any repeat counts, nested or not. nav.htm is not known under its full path at first, so it
    // is loaded once more and refused at the second naming. SUB.htm equals sub.htm because names
    // are compared in lower case. "control/nav.htm" is known from the start and refused at once.
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"itself", "<ul><li>!" + path("nav.htm") + " Me</ul>"},
        {"from two items", "<ul><li>!" + path("sub.htm") + " A<li>!" + path("SUB.htm") + " B</ul>"},
        {"the navigation page", "<ul><li>!control/nav.htm Me</ul>"},
    };
    for (const Case& c : cases) {
        // Removes the database of an earlier case, which would otherwise make the check for a
        // missing file fail. Includes are expanded before the database is created, so -3 leaves no
        // file and no output.
        std::remove(path("nav.toc").c_str());
        EXPECT_EQ(import(c.body), -3) << c.what;
        EXPECT_EQ(out, "") << c.what;
        EXPECT_FALSE(exists("nav.toc")) << c.what;
    }
}

TEST_F(Include, DirectivesWithoutAPageNameNameNothing) {
    // "!" alone and "!(base)" name no page, however often they come.
    EXPECT_EQ(import("<ul><li>! A<li>!(b) B<li>! C</ul>"), 0);
    EXPECT_EQ(treeOf(kNav, toc()), "A B C");
}

TEST_F(Include, PageThatDoesNotLoadIsSkipped) {
    // The directive word is cut from the text before the page is loaded, so the item keeps its
    // title when loading fails.
    EXPECT_EQ(import("<ul><li>!" + path("missing.htm") + "(m) Missing <li>B</ul>"), 0);
    EXPECT_EQ(treeOf(kNav, toc()), "Missing B");
}

TEST(CollapseWhiteSpace, RunsBecomeOneBlankAndTrailingRunsGo) {
    // A leading run is kept as one blank, since another character follows it. A text of nothing
    // but white space is a trailing run and becomes empty.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  a  b  ", " a b"}, {"a\r\n\t b", "a b"}, {"", ""}, {" \t\n", ""}, {"plain", "plain"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        // The function writes in place and needs a modifiable copy. For the empty string s[0] is
        // the terminating NUL, a valid empty text.
        collapseWhiteSpace(&s[0]);
        // Compared as C strings, because shortening the text in place does not change the size s
        // knows.
        EXPECT_STREQ(s.c_str(), c.out) << '"' << c.in << '"';
    }
}

}  // namespace
