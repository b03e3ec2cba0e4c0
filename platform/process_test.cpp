/*
 * Table-driven checks of platform::splitCommandLine: blanks and tabs part words, quotes group text
 * without ending a word, and a backslash stays an ordinary character even before a quote.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"

namespace {

using Words = std::vector<std::string>;

TEST(CommandLine, SplitsAsTheSystemsProgramsExpect) {
    struct Case {
        const char* line;
        Words words;
    } cases[] = {
        {"sxrss start server", {"sxrss", "start", "server"}},
        {"  \tlead   and\ttrail \t", {"lead", "and", "trail"}},
        {"\"c:\\program files\\sxr\\sxrss.exe\" -start", {"c:\\program files\\sxr\\sxrss.exe", "-start"}},
        {"a\"b c\"d", {"ab cd"}},
        {"x \"\" y", {"x", "", "y"}},
        {"\"\"\"\"", {""}},
        {"back\\slash\\\" \\\\two", {"back\\slash\\ \\\\two"}},  // a quote left open runs to the end
        {"sxrixdel \"my index\"tail", {"sxrixdel", "my indextail"}},
        {"", {}},
        {"   ", {}},
    };
    // The input is streamed into the assertion so that a failing row can be told from the others.
    for (const Case& c : cases) EXPECT_EQ(platform::splitCommandLine(c.line), c.words) << c.line;
    // A null line gives an empty list, as "" does; it stands apart because the table's message
    // streams the line.
    EXPECT_EQ(platform::splitCommandLine(nullptr), Words{});
}

}  // namespace
