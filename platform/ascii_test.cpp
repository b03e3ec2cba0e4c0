/*
 * Checks the ASCII case helpers over the byte values 1 to 255 and on short texts, including bytes
 * from 128 up, embedded NULs and null pointers.
 */
#include "platform/ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(AsciiCase, OnlyAsciiLettersChangeCase) {
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    std::string lower = platform::asciiLowerCopy(all);
    for (int c = 1; c < 256; ++c) {
        char expected = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c);
        // The string starts at byte 1, so byte c sits at index c - 1: 'A' (65) is at 64 and
        // becomes 97.
        EXPECT_EQ(lower[static_cast<size_t>(c - 1)], expected) << c;
        EXPECT_EQ(platform::asciiUpper(platform::asciiLower(static_cast<char>(c))),
                  c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : platform::asciiUpper(static_cast<char>(c)));
    }
    EXPECT_TRUE(platform::isAsciiAlphanumeric('z') && platform::isAsciiAlphanumeric('0'));
    EXPECT_FALSE(platform::isAsciiAlphanumeric('_') || platform::isAsciiLetter('\xC4'));
}

TEST(AsciiCase, EqualityIgnoresAsciiCaseOnly) {
    EXPECT_TRUE(platform::equalsIgnoringAsciiCase("Main/Page.HTM", "main/page.htm"));
    // 0xC4 and 0xE4 lie 32 apart, just as 'A' and 'a' do, but neither is an ASCII letter.
    EXPECT_FALSE(platform::equalsIgnoringAsciiCase("\xC4rger", "\xE4rger"));  // no Latin-1 folding
    EXPECT_FALSE(platform::equalsIgnoringAsciiCase("abc", "ab"));
    EXPECT_FALSE(platform::equalsIgnoringAsciiCase("abc", nullptr));
    EXPECT_TRUE(platform::equalsIgnoringAsciiCase(nullptr, nullptr));
}

TEST(AsciiCase, UpperCopiesAndNulTerminatedTextsLeaveOtherBytes) {
    EXPECT_EQ(platform::asciiUpperCopy("main/\xe4x-z.htm"), "MAIN/\xe4X-Z.HTM");
    std::string text("aB\xc4z");
    platform::upperAscii(text);
    EXPECT_EQ(text, "AB\xc4Z");
    char buffer[] = "Ab\0CD";  // stops at the first NUL
    platform::lowerAsciiText(buffer);
    // sizeof counts the closing NUL, so the length is 5; passing it explicitly makes the
    // comparison reach the untouched CD behind the inner NUL.
    EXPECT_EQ(std::string(buffer, sizeof buffer - 1), std::string("ab\0CD", 5));
    platform::upperAsciiText(buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer - 1), std::string("AB\0CD", 5));
    platform::lowerAsciiText(nullptr);
    platform::upperAsciiText(nullptr);
}

}  // namespace
