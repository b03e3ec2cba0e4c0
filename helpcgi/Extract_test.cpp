/*
 * Exercises the helpers behind the Extract command, and some shared page, text and path helpers,
 * on literal input without running a request. The frame tests work in two steps: rewriteFrame
 * records substitutions in an EditBuffer, then written() applies them so that the whole resulting
 * page can be compared. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "helpcgi/Escape.h"
#include "helpcgi/Extract.h"
#include "helpcgi/NavFrames.h"
#include "helpcgi/Samples.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileUtil.h"

namespace {

TEST(QueryValue, KeysAndValues) {
    const char* q = "b=intro+f=main+r=guide/a.htm";
    EXPECT_EQ(queryValue(q, "b="), Text("intro"));
    EXPECT_EQ(queryValue(q, "f="), Text("main"));
    EXPECT_EQ(queryValue(q, "r="), Text("guide/a.htm"));
    // An "&" does not end a value; only a "+" in front of another key's "=" does, so "&f=main"
    // stays part of it.
    EXPECT_EQ(queryValue("b=intro&f=main", "b="), Text("intro&f=main"));
    EXPECT_EQ(queryValue("b=two+words", "b="), Text("two words"));
    EXPECT_EQ(queryValue("b=end+", "b="), Text("end"));
    // An empty value gives the same unset result as a missing key, so a caller cannot tell "b="
    // from no "b" at all.
    EXPECT_EQ(queryValue("b=+f=x", "b="), Text());
    EXPECT_EQ(queryValue("f=x", "b="), Text());
    EXPECT_EQ(queryValue("", "b="), Text());
    EXPECT_EQ(queryValue(nullptr, "b="), Text());
}

TEST(ContentKinds, ByExtension) {
    EXPECT_EQ(contentKindOf("a.HTML"), ContentKind::kHtml);
    EXPECT_EQ(contentKindOf("a.jpeg"), ContentKind::kJpeg);
    EXPECT_EQ(contentKindOf("a.css"), ContentKind::kCss);
    EXPECT_EQ(contentKindOf("a.GIF"), ContentKind::kGif);
    EXPECT_EQ(contentKindOf("a.xbm"), ContentKind::kXbm);
    EXPECT_EQ(contentKindOf("a.pdf"), ContentKind::kPdf);
    // "css" must match the whole extension, while "jp" and "htm" match as beginnings, so one extra
    // letter makes this plain text.
    EXPECT_EQ(contentKindOf("a.cssx"), ContentKind::kPlain);
    EXPECT_EQ(contentKindOf("README"), ContentKind::kPlain);
    EXPECT_STREQ(contentTypeOf(ContentKind::kPlain), "text/plain");
    EXPECT_EQ(contentTypeOf(ContentKind::kHtml), nullptr);
}

// Web formats: their standard types, written unchanged; the original rows
// come first (".jpg2" is still image/jpeg, ".html5" text/html).
TEST(ContentKinds, WebFormats) {
    // The near misses matter as much as the matches: for "dir.png/readme" the text after the last
    // "." is "png/readme", which is no known extension, so a dot in a directory name does not
    // decide the type.
    struct Case {
        const char* path;
        const char* type;
        bool edited;
    } cases[] = {
        {"a/logo.PNG", "image/png", false},
        {"logo.svg", "image/svg+xml", false},
        {"app.js", "text/javascript", false},
        {"m.MJS", "text/javascript", false},
        {"d.json", "application/json", false},
        {"f.xml", "application/xml", false},
        {"favicon.ico", "image/vnd.microsoft.icon", false},
        {"f.woff", "font/woff", false},
        {"f.woff2", "font/woff2", false},
        {"f.ttf", "font/ttf", false},
        {"f.otf", "font/otf", false},
        {"p.webp", "image/webp", false},
        {"p.jpg2", "image/jpeg", false},
        {"a.gif", "image/gif", false},
        {"a.css", "text/css", true},
        {"a.jsx", "text/plain", true},
        {"a.svgz", "text/plain", true},
        {"dir.png/readme", "text/plain", true},
    };
    for (const auto& c : cases) {
        ContentKind k = contentKindOf(c.path);
        EXPECT_STREQ(contentTypeOf(k), c.type) << c.path;
        EXPECT_EQ(isEditedKind(k), c.edited) << c.path;
    }
    // Tested by kind and not in the table, since html has a NULL type and so no text to compare.
    EXPECT_EQ(contentKindOf("a.html5"), ContentKind::kHtml);
}

// The "Where Am I?" link climbs two levels more than the page's place
// below "Extract/0/", and its image climbs to "Extract/0/".
TEST(WhereAmILink, CountsFromThePagePlace) {
    EXPECT_EQ(synchLink(6, "main/index.htm", 0, "Where Am I?"),
              "<a target=\"_top\" href=\"../../Synch/6/main/index.htm\"><img src=\"main/images/ngsynch.gif\" "
              "align=right alt=\"Where Am I?\" border=0></a>");
    // With up = 2 the link climbs 2 + 2 = 4 levels and the image only 2. The blank in the lookup
    // name must be escaped in the href.
    EXPECT_EQ(
        synchLink(10, "main/a b.htm", 2, "X"),
        "<a target=\"_top\" href=\"../../../../Synch/10/main/a%20b.htm\"><img src=\"../../main/images/ngsynch.gif\" "
        "align=right alt=\"X\" border=0></a>");
}

// Applies the recorded edits to a copy, leaving the buffer's text as it is. Each round copies the
// gap since the last edit, adds the new text and skips the replaced length. This needs edits in
// ascending order without overlap: otherwise s.offset - at would be negative and turn into a huge
// size_t.
std::string written(EditBuffer& b) {
    std::string out;
    const char* t = b.text();
    int32_t at = 0;
    for (const Substitution& s : b.substitutions()) {
        out.append(t + at, static_cast<size_t>(s.offset - at));
        out += s.text;
        at = s.offset + s.replacedLength;
    }
    out.append(t + at);
    return out;
}

TEST(FrameRewrite, NamedFrameGetsAnchorAndTopic) {
    const char page[] =
        "<frameset><frame src=\"nav.htm\" name=\"nav\"><FRAME NAME=\"main\" src=\"a.htm#x\"></frameset>";
    EditBuffer b(heapText(page), 0, true);
    // The frame is found although its tag and NAME are in capitals, and the old anchor goes with
    // the old page: "a.htm#x" becomes "guide/b.htm#top".
    rewriteFrame(b, "b=top+f=main+r=guide/b.htm", nullptr);
    EXPECT_EQ(written(b),
              "<frameset><frame src=\"nav.htm\" name=\"nav\"><FRAME NAME=\"main\" src=\"guide/b.htm#top\"></frameset>");
    EditBuffer none(heapText(page), 0, true);
    // A well-formed name that no frame has leaves the page without edits; there is no fallback to
    // another frame.
    rewriteFrame(none, "b=top+f=gone", nullptr);
    EXPECT_TRUE(none.substitutions().empty());
}

// A frame source or name from the query that could show another host's
// page, or leave the attribute, is ignored as an unknown key is: the frame
// keeps its page and gets the anchor.
TEST(FrameRewrite, SourcesOutsideTheProductAreIgnored) {
    const char page[] =
        "<frameset><frame name=\"nav\" src=\"nav.htm\"><frame name=\"content\" src=\"a.htm\"></frameset>";
    // A refused "r" drops only the page, so the anchor "#x" is still set. Without a usable "f" the
    // frame named "content" is the one edited.
    struct Case {
        const char* query;
        const char* expected;
    } cases[] = {
        {"b=x+f=nav+r=toc.htm", "<frame name=\"nav\" src=\"toc.htm#x\"><frame name=\"content\" src=\"a.htm\">"},
        {"b=x+f=nav+r=//evil.example/p.htm",
         "<frame name=\"nav\" src=\"nav.htm#x\"><frame name=\"content\" src=\"a.htm\">"},
        {"b=x+f=nav+r=\\\\evil.example/p.htm",
         "<frame name=\"nav\" src=\"nav.htm#x\"><frame name=\"content\" src=\"a.htm\">"},
        {"b=x+f=nav+r=/\\evil.example/p.htm",
         "<frame name=\"nav\" src=\"nav.htm#x\"><frame name=\"content\" src=\"a.htm\">"},
        {"b=x+f=nav+r=http://evil.example/",
         "<frame name=\"nav\" src=\"nav.htm#x\"><frame name=\"content\" src=\"a.htm\">"},
        {"b=x+r=../../p.htm", "<frame name=\"nav\" src=\"nav.htm\"><frame name=\"content\" src=\"a.htm#x\">"},
        {"b=x+r=+//evil.example", "<frame name=\"nav\" src=\"nav.htm\"><frame name=\"content\" src=\"a.htm#x\">"},
        // A frame name with a quote names no frame: the content frame.
        {"b=x+f=nav\"+r=b.htm", "<frame name=\"nav\" src=\"nav.htm\"><frame name=\"content\" src=\"b.htm#x\">"},
    };
    for (const auto& c : cases) {
        // A new buffer for each case, since edits recorded for one query would otherwise show up
        // in the next result.
        EditBuffer b(heapText(page), 0, true);
        rewriteFrame(b, c.query, nullptr);
        EXPECT_EQ(written(b), std::string("<frameset>") + c.expected + "</frameset>") << c.query;
    }
}

TEST(PageTemplate, SplitAtTheMarker) {
    const char t[] = "<html><body><!--nav-->\n</body></html>";
    // The size leaves out the terminating null. The line break after the marker belongs to neither
    // half, so the tail starts at "</body>".
    PageTemplate p = splitTemplate(t, sizeof t - 1);
    EXPECT_TRUE(p.used);
    EXPECT_EQ(p.head, "<html><body>");
    EXPECT_EQ(p.tail, "</body></html>");
    EXPECT_FALSE(splitTemplate("<html></html>", 13).used);
    EXPECT_EQ(findInPage("a SRC=\"x\" src=\"y\"", "src=\""), 2u);
    // The search ignores case and starts at offset 3, past the "src" at 2, so it finds the capital
    // one at 10.
    EXPECT_EQ(findInPage("a src=\"x\" SRC=\"y\"", "src=\"", 3), 10u);
    EXPECT_EQ(findInPage("none", "src=\""), std::string::npos);
}

TEST(SampleHelpers, TextOperations) {
    EXPECT_EQ(toBackslashes("samples/hello"), Text("samples\\hello"));
    EXPECT_EQ(toBackslashes(""), Text());
    std::string s = "a\\b\\c";
    backslashesToSemicolons(s);
    EXPECT_EQ(s, "a;b;c");
    // The result is the position just after the match: the first ";" is at 1, giving 2. A match
    // therefore never gives 0, which leaves 0 free to mean not found.
    EXPECT_EQ(findFrom("a;b;c", ";", 0), 2u);
    EXPECT_EQ(findFrom("a;b;c", ";", 2), 4u);
    EXPECT_EQ(findFrom("a;b;c", ";", 5), 0u);
    EXPECT_EQ(findLast("a;b;c", ";", 0), 4u);
    EXPECT_EQ(findLast("abc", ";", 0), 0u);
    // Tab, line breaks and bytes above ASCII count as printable.
    EXPECT_TRUE(isPrintable("tab\there\r\n\xe9", 11));
    EXPECT_FALSE(isPrintable("bell\x07", 5));
    // The length is passed explicitly so that the null inside the text is examined and does not
    // end the check early.
    EXPECT_FALSE(isPrintable("nul\0x", 5));
}

TEST(RequestPaths, EncodedSeparatorsAreRefused) {
    EXPECT_TRUE(isSafeRequestPath("dir/page.htm"));
    // "%25" stands for a plain percent sign, so an escape is not refused merely for being one;
    // those for "/", "\" and "." below are.
    EXPECT_TRUE(isSafeRequestPath("100%25.htm"));
    EXPECT_FALSE(isSafeRequestPath("..%2Fx"));
    EXPECT_FALSE(isSafeRequestPath("%2e%2e/x"));
    EXPECT_FALSE(isSafeRequestPath("a%5cb"));
    // A ".." part is refused even where the path would resolve to "b", inside the starting
    // directory.
    EXPECT_FALSE(isSafeRequestPath("a/../b"));
}

}  // namespace
