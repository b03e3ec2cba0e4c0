#include <gtest/gtest.h>

#include "helpcgi/Escape.h"

namespace {

TEST(Escape, HtmlText) {
    EXPECT_EQ(escapeHtml("<script>alert('x&y')</script>\""),
              "&lt;script&gt;alert(&#39;x&amp;y&#39;)&lt;/script&gt;&quot;");
    EXPECT_EQ(escapeHtml(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(escapeHtml("plain/text.htm"), "plain/text.htm");
}

TEST(Escape, UrlParts) {
    EXPECT_EQ(encodeUrlPath("main/a b\"<.htm"), "main/a%20b%22%3C.htm");
    EXPECT_EQ(encodeUrlArgument("a/b&c=d"), "a%2Fb%26c%3Dd");
    EXPECT_EQ(encodeUrlPath("\xff"), "%FF");
}

TEST(Escape, SafeRelativePaths) {
    struct Case { const char* path; bool safe; } cases[] = {
        {"page.htm", true},       {"dir/page.htm", true},  {"dir\\page.htm", true},
        {"a..b/c", true},         {"..", false},           {"../x", false},
        {"a/../x", false},        {"a\\..\\x", false},     {"a/..", false},
        {"/etc/passwd", false},   {"\\x", false},          {"c:x", false},
        {"", false},              {"a/./b", true},          {"..\\", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSafeRelativePath(c.path), c.safe) << c.path;
    EXPECT_FALSE(isSafeRelativePath(nullptr));
}

TEST(Escape, PlainHostNames) {
    struct Case { const char* host; bool plain; } cases[] = {
        {"localhost", true}, {"127.0.0.1", true}, {"help.example.com:49213", true}, {"a:", false},
        {":80", false},      {"a\"b", false},     {"a b", false},                   {"a/b", false},
        {"a:8x", false},     {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isPlainHostName(c.host), c.plain) << c.host;
}

}  // namespace
