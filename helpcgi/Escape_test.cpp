/*
 * Checks the escapers, URL encoders and the path, frame and host checks against literal inputs and
 * their expected results. Tests with many inputs keep them in a table and run them through one
 * loop, which adds the input to the failure message. They use expectations, not assertions, so one
 * failing case does not hide those after it. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "helpcgi/Escape.h"

namespace {

TEST(Escape, HtmlText) {
    // Holds all five replaced characters. The "&" of an inserted reference must not be escaped
    // again, while the one in the input becomes "&amp;".
    EXPECT_EQ(escapeHtml("<script>alert('x&y')</script>\""),
              "&lt;script&gt;alert(&#39;x&amp;y&#39;)&lt;/script&gt;&quot;");
    EXPECT_EQ(escapeHtml(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(escapeHtml("plain/text.htm"), "plain/text.htm");
}

TEST(Escape, UrlParts) {
    // "/" stays in a path but not in an argument, where "&" and "=" are encoded too, so that the
    // value cannot split into further arguments.
    EXPECT_EQ(encodeUrlPath("main/a b\"<.htm"), "main/a%20b%22%3C.htm");
    EXPECT_EQ(encodeUrlArgument("a/b&c=d"), "a%2Fb%26c%3Dd");
    // A byte above 0x7F is negative where char is signed; it gives the right digits only when read
    // as unsigned.
    EXPECT_EQ(encodeUrlPath("\xff"), "%FF");
}

TEST(Escape, SafeRelativePaths) {
    // Only a whole ".." between separators is a step up, so "a..b/c" is taken. "\\" counts as a
    // separator like "/", and "c:x" is refused although it has no slash.
    struct Case {
        const char* path;
        bool safe;
    } cases[] = {
        {"page.htm", true}, {"dir/page.htm", true}, {"dir\\page.htm", true}, {"a..b/c", true},
        {"..", false},      {"../x", false},        {"a/../x", false},       {"a\\..\\x", false},
        {"a/..", false},    {"/etc/passwd", false}, {"\\x", false},          {"c:x", false},
        {"", false},        {"a/./b", true},        {"..\\", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSafeRelativePath(c.path), c.safe) << c.path;
    EXPECT_FALSE(isSafeRelativePath(nullptr));
}

// Attribute text that is markup already keeps its character references;
// only the quote that would end the value is escaped.
TEST(Escape, AttributeText) {
    EXPECT_EQ(escapeAttributeText("a.htm\" onmouseover=\"alert(1)"), "a.htm&quot; onmouseover=&quot;alert(1)");
    // escapeHtml would turn this "&amp;" into "&amp;amp;" and change the link.
    EXPECT_EQ(escapeAttributeText("b.htm?x=1&amp;y=<2>'"), "b.htm?x=1&amp;y=<2>'");
    EXPECT_EQ(escapeAttributeText(static_cast<const char*>(nullptr)), "");
    // For contrast, escapeAttribute takes its text as raw, so the "&" is escaped as well.
    EXPECT_EQ(escapeAttribute(std::string("a\"&b")), "a&quot;&amp;b");
}

// Frame sources from a request: relative paths inside the product only.
// The refused forms are those a browser resolves against another host or
// scheme, or above the product, or reads after dropping blanks and controls.
TEST(Escape, FrameSources) {
    // "a//b.htm" is taken because a double slash names a host only at the start. An inner blank is
    // allowed, a leading one is not. "a\\b.htm" is refused here although isSafeRelativePath takes
    // such paths, and the encoded forms appear in both cases of letters.
    struct Case {
        const char* source;
        bool taken;
    } cases[] = {
        {"index.htm", true},
        {"guide/a.htm", true},
        {"./guide/a.htm", true},
        {"a b.htm", true},
        {"100%25.htm", true},
        {"a//b.htm", true},
        {"//evil.example/p.htm", false},
        {"/p.htm", false},
        {"///evil.example", false},
        {"\\evil.example\\p.htm", false},
        {"\\/evil.example", false},
        {"/\\evil.example", false},
        {"a\\b.htm", false},
        {"http://evil.example/p.htm", false},
        {"HTTPS:evil.example", false},
        {"javascript:alert(1)", false},
        {"data:text/html,x", false},
        {"c:x.htm", false},
        {" //evil.example", false},
        {"\t//evil.example", false},
        {"/\t/evil.example", false},
        {"a\nb", false},
        {"%2F%2Fevil.example", false},
        {"%2e%2e/x", false},
        {"%5Cevil", false},
        {"../other/p.htm", false},
        {"a/../../p.htm", false},
        {"..", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isFrameSource(c.source), c.taken) << c.source;
    EXPECT_FALSE(isFrameSource(nullptr));
    EXPECT_TRUE(isFrameName("content"));
    EXPECT_TRUE(isFrameName("nav-2"));
    // The quote would end the attribute and let the rest stand as a second one.
    EXPECT_FALSE(isFrameName("a\" src=\"x"));
    EXPECT_FALSE(isFrameName("a\nb"));
    EXPECT_FALSE(isFrameName(nullptr));
}

TEST(Escape, PlainHostNames) {
    struct Case {
        const char* host;
        bool plain;
    } cases[] = {
        {"localhost", true}, {"127.0.0.1", true}, {"help.example.com:49213", true},
        {"a:", false},       {":80", false},      {"a\"b", false},
        {"a b", false},      {"a/b", false},      {"a:8x", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isPlainHostName(c.host), c.plain) << c.host;
}

}  // namespace
