/*
 * These tests pin down how RString stores, converts, edits and searches text, including the exact
 * capacities its buffer takes. Positions count from 1, so 0 can mean "not found" or "no such
 * word". Most checks go through str(), which copies length() bytes rather than stopping at a NUL,
 * so a wrong length fails a test even where the visible text agrees. Each test makes its own
 * strings and depends on no other test.
 */
#include "string/RString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string str(const RString& s) { return std::string(s.text(), s.length()); }

TEST(RStringLayout, ThreeFieldsInOrder) {
    // The size check leaves no room for padding or a further field. "abc" then gives capacity 16
    // and length 3, two different values, so swapping the two integers would be noticed.
    static_assert(sizeof(RString) == sizeof(char*) + 2 * sizeof(uint32_t), "buffer, capacity, length");
    RString s("abc");
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&s);
    char* buffer;
    uint32_t capacity, length;
    std::memcpy(&buffer, raw, sizeof buffer);
    std::memcpy(&capacity, raw + sizeof(char*), 4);
    std::memcpy(&length, raw + sizeof(char*) + 4, 4);
    EXPECT_EQ(buffer, s.text());
    EXPECT_EQ(capacity, 16u);
    EXPECT_EQ(length, 3u);
}

TEST(RStringConstruct, EmptyFormsAreEqualWithCapacity16) {
    RString a, b(static_cast<const char*>(nullptr)), c("");
    for (const RString* s : {&a, &b, &c}) {
        EXPECT_EQ(s->capacity(), 16u);
        EXPECT_EQ(s->length(), 0u);
        EXPECT_TRUE(*s == "");
        EXPECT_TRUE(*s == static_cast<const char*>(nullptr));
    }
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(b == c);
}

TEST(RStringConstruct, Capacities) {
    struct Case {
        const char* text;
        unsigned capacity;
    } cases[] = {
        {"123456789012345", 16},
        {"1234567890123456", 32},
        {"a", 16},
        {"", 16},
        {"12345678901234567890123456789012", 48},
    };
    // Text takes its length plus the terminator, rounded up to a multiple of 16: 15 + 1 stays at
    // 16, 16 + 1 becomes 32 and 32 + 1 becomes 48.
    for (const auto& c : cases) EXPECT_EQ(RString(c.text).capacity(), c.capacity) << c.text;
    EXPECT_EQ(RString('x').capacity(), 2u);
    EXPECT_EQ(RString('x').length(), 1u);
    EXPECT_EQ(RString(5).capacity(), 64u);
    EXPECT_EQ(RString("abc", 4).capacity(), 4u);
    // An explicit capacity is not rounded to 16, but it is raised when the text would not fit:
    // "abc" and its terminator need 4, not 2.
    EXPECT_EQ(RString("abc", 2).capacity(), 4u);
    EXPECT_EQ(RString(nullptr, 128).capacity(), 128u);
    EXPECT_EQ(RString(nullptr, 128).length(), 0u);
    RString big("12345678901234567890");
    // A copy is sized from the text and not from the source's buffer: 20 + 1 gives 32, and an
    // empty string of capacity 100 is copied into 16.
    EXPECT_EQ(RString(big).capacity(), 32u);
    RString empty(nullptr, 100);
    EXPECT_EQ(RString(empty).capacity(), 16u);
}

TEST(RStringConstruct, Numbers) {
    struct Case {
        RString value;
        const char* text;
    } cases[] = {
        {RString(0), "0"},
        {RString(-7), "-7"},
        {RString(42), "42"},
        {RString(INT_MAX), "2147483647"},
        {RString(INT_MIN), "-2147483648"},
        {RString(static_cast<long>(-120)), "-120"},
        {RString(static_cast<long>(0)), "0"},
        {RString(static_cast<unsigned long>(4294967295u)), "4294967295"},
        {RString(static_cast<unsigned long>(0)), "0"},
        {RString(1000000), "1000000"},
    };
    for (const auto& c : cases) {
        // INT_MIN is the delicate row, since its magnitude does not fit in an int and plain
        // negation would overflow.
        EXPECT_EQ(str(c.value), c.text);
        EXPECT_EQ(c.value.capacity(), 64u);
    }
}

TEST(RStringConvert, CharPointerCopy) {
    RString empty;
    // An empty string converts to a null pointer, not to "", so callers must be ready for null.
    EXPECT_EQ(static_cast<char*>(empty), nullptr);
    RString one("x");
    // unique_ptr<char[]> frees with delete[], so the conversion has to allocate with new[].
    std::unique_ptr<char[]> p(static_cast<char*>(one));  // a heap copy, the caller's
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p.get(), "x");
    EXPECT_NE(p.get(), one.text());
}

TEST(RStringConvert, EmbeddedNulSurvives) {
    RString s("ab=cd");
    // Position 3 is the '='. The conversion must copy by length, because a copy that stopped at
    // the NUL would lose "cd".
    s.charAt(3) = '\0';
    std::unique_ptr<char[]> p(static_cast<char*>(s));
    EXPECT_STREQ(p.get(), "ab");
    EXPECT_STREQ(p.get() + 3, "cd");
}

TEST(RStringConcat, NullAndEmptySides) {
    RString s("abc");
    EXPECT_TRUE(s + static_cast<const char*>(nullptr) == s);
    EXPECT_TRUE(static_cast<const char*>(nullptr) + s == s);
    EXPECT_EQ(str(s + "de"), "abcde");
    EXPECT_EQ(str("xy" + s), "xyabc");
    EXPECT_EQ(str(s + RString("1234567890123")), "abc1234567890123");
    // 3 + 13 characters and the terminator make 17, one more than a 16-byte buffer holds.
    EXPECT_EQ((s + RString("1234567890123")).capacity(), 32u);
}

TEST(RStringAppend, SelfAppendWithAndWithoutGrowth) {
    RString a("ab");  // capacity 16: no growth
    // Source and target are the same buffer: the first appended character overwrites the
    // terminator, so a copy that looks for the NUL while writing would not find it.
    a += a;
    EXPECT_EQ(str(a), "abab");
    RString b("ab", 3);  // capacity 3: must grow
    // Here the source text lies in the buffer being replaced, so it must be read before that
    // buffer is released. The new capacity follows the multiple-of-16 rule: 4 + 1 gives 16.
    b += b;
    EXPECT_EQ(str(b), "abab");
    EXPECT_EQ(b.capacity(), 16u);
    RString c("abc");
    c += static_cast<const char*>(nullptr);
    c += "";
    c += RString();
    EXPECT_EQ(str(c), "abc");
}

TEST(RStringAssign, KeepsOrGrowsCapacity) {
    RString a("1234567890123456789");  // capacity 32
    // Assignment reuses a buffer that is large enough. Capacity does not shrink, even when null
    // empties the string.
    a = "x";
    EXPECT_EQ(a.capacity(), 32u);
    EXPECT_EQ(str(a), "x");
    RString b;
    b = RString("1234567890123456789");
    EXPECT_EQ(b.capacity(), 32u);
    b = static_cast<const char*>(nullptr);
    EXPECT_EQ(b.length(), 0u);
    EXPECT_EQ(b.capacity(), 32u);
    RString c("abc");
    c = c;
    EXPECT_EQ(str(c), "abc");
    RString d("abc");
    RString cut("xyz");
    cut.charAt(1) = '\0';
    // Assignment measures the source up to its first NUL, so a NUL at position 1 gives length 0,
    // unlike the char* conversion, which keeps what follows a NUL.
    d = cut;
    EXPECT_EQ(d.length(), 0u);
}

TEST(RStringCompare, EmptyAndNulCases) {
    RString empty, one("a");
    EXPECT_TRUE(empty == static_cast<const char*>(nullptr));
    EXPECT_TRUE(empty == "");
    EXPECT_FALSE(one == "");
    EXPECT_TRUE(one != "");
    EXPECT_FALSE(empty != "");
    RString cut("abc");
    cut.charAt(1) = '\0';
    EXPECT_EQ(cut.length(), 3u);
    // With an embedded NUL both == and != hold for this pair, so neither may be replaced by the
    // negation of the other.
    EXPECT_TRUE(cut == empty);
    EXPECT_TRUE(cut != empty);
    EXPECT_TRUE(RString("abc") == "abc");
    EXPECT_FALSE(RString("abc") == "abd");
    EXPECT_FALSE(RString("abc") == RString("ABC"));
}

TEST(RStringAccess, CharAtOutsideIsScratch) {
    RString s("abc");
    EXPECT_EQ(s.charAt(0), '\0');
    EXPECT_EQ(s.charAt(4), '\0');
    s.charAt(0) = 'z';
    s.charAt(4) = 'z';
    EXPECT_EQ(str(s), "abc");
    // The 'z' written to this position a moment ago is gone: each access outside 1 to length sees
    // a fresh NUL.
    EXPECT_EQ(s.charAt(4), '\0');
    s.charAt(2) = 'B';
    EXPECT_EQ(str(s), "aBc");
}

TEST(RStringConvert, ToInt) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {" -42ab", -42}, {"x12", 0}, {"+7", 7}, {"", 0}, {"  \t9", 9}, {"4294967296", 0}, {"12 34", 12},
    };
    // Leading blanks and one sign are accepted, and reading stops at the first other character, so
    // "12 34" gives 12. 4294967296 is 2 to the 32nd and gives 0, its low 32 bits.
    for (const auto& c : cases) EXPECT_EQ(RString(c.text).toInt(), c.value) << c.text;
}

TEST(RStringStream, EmptyWritesNothing) {
    std::ostringstream out;
    // The empty string goes first: if writing it put the stream in a failed state, the "ab" would
    // be missing.
    out << RString() << RString("ab");
    EXPECT_EQ(out.str(), "ab");
}

TEST(RStringSearch, IndexOf) {
    RString s("abcb");
    EXPECT_EQ(s.indexOf("b"), 2u);
    EXPECT_EQ(s.indexOf("b", 3), 4u);
    EXPECT_EQ(s.indexOf("b", 5), 0u);
    EXPECT_EQ(s.indexOf("bc", 4), 0u);
    // A start of 0 searches from position 1, just as leaving it out does.
    EXPECT_EQ(s.indexOf("b", 0), 2u);
    EXPECT_EQ(s.indexOf("abcbx"), 0u);
    // An empty pattern matches at the start position itself, while contains("") below answers 0.
    EXPECT_EQ(s.indexOf("", 2), 2u);
    EXPECT_EQ(s.lastIndexOf("b"), 4u);
    EXPECT_EQ(s.lastIndexOf("x"), 0u);
    EXPECT_EQ(RString("xxxabcdefghixxx").lastIndexOf("abcdefghi"), 4u);
    // Matches may overlap: "aa" begins at 1 and at 2, and the last one counts.
    EXPECT_EQ(RString("aaa").lastIndexOf("aa"), 2u);
    EXPECT_EQ(s.contains("cb"), 1);
    EXPECT_EQ(s.contains("CB"), 0);
    EXPECT_EQ(s.contains(""), 0);
    EXPECT_EQ(RString().contains("a"), 0);
}

TEST(RStringSubstring, FillAndBounds) {
    RString s("abc");
    // Two characters remain from position 2, so three fill characters make up the five asked for.
    EXPECT_EQ(str(s.substring(2, 5, '*')), "bc***");
    EXPECT_EQ(str(s.substring(4, 2)), "");
    EXPECT_EQ(str(s.substring(2)), "bc");
    EXPECT_EQ(str(s.substring(0, 2)), "ab");
    // The buffer is sized for the 20 characters requested (20 + 1 gives 32), not for the three
    // available.
    EXPECT_EQ(s.substring(1, 20).capacity(), 32u);
    EXPECT_EQ(str(s.substring(9)), "");
}

TEST(RStringWords, CountStartAt) {
    RString s("  one two  ");
    EXPECT_EQ(s.wordCount(), 2);
    EXPECT_EQ(s.wordStart(2), 7);
    EXPECT_EQ(str(s.wordAt(1)), "one");
    EXPECT_EQ(str(s.wordAt(2)), "two");
    EXPECT_EQ(str(s.wordAt(3)), "");
    EXPECT_EQ(s.wordStart(3), 0);
    EXPECT_EQ(str(s.wordAt(0)), "one");
    EXPECT_EQ(RString().wordCount(), 0);
    RString blanks("   ");
    // A string of blanks counts one word, though that word is empty; a string without characters
    // counts none.
    EXPECT_EQ(blanks.wordCount(), 1);
    EXPECT_EQ(str(blanks.wordAt(1)), "");
    // A tab belongs to the word, whereas spaces, CR and LF separate words.
    EXPECT_EQ(RString("a\tb c").wordCount(), 2);
    EXPECT_EQ(str(RString("a\tb c").wordAt(1)), "a\tb");
    EXPECT_EQ(str(RString("x y").wordAt(2)), "y");
    EXPECT_EQ(str(RString("x\r\ny").wordAt(2)), "y");
}

TEST(RStringTrim, BlanksAndCharacters) {
    RString a(" \r\nx \n");
    a.trim();
    EXPECT_EQ(str(a), "x");
    RString b("   ");
    // Trimming only the end leaves an all-blank string alone, while trim() empties it. With a
    // given character, as for "xx" below, trimTrailing does empty the string.
    b.trimTrailing();
    EXPECT_EQ(str(b), "   ");
    b.trim();
    EXPECT_EQ(str(b), "");
    RString c("  ab");
    unsigned cap = c.capacity();
    c.trimLeading();
    EXPECT_EQ(str(c), "ab");
    EXPECT_EQ(c.capacity(), cap);
    RString q("\"a\"");
    q.trim('"');
    EXPECT_EQ(str(q), "a");
    RString qq("\"\"");
    qq.trim('"');
    EXPECT_EQ(str(qq), "");
    RString t("\tx\t");
    t.trim();
    EXPECT_EQ(str(t), "\tx\t");
    RString z("xx");
    z.trimTrailing('x');
    EXPECT_EQ(str(z), "");
}

TEST(RStringTrim, Result) {
    RString s(" a ");
    // trim() edits the string in place and returns a reference to it, so a value initialised from
    // the result is a separate copy of the trimmed text.
    RString& self = s.trim();
    EXPECT_EQ(&self, &s);
    RString t(" b ");
    RString copy = t.trim();
    EXPECT_EQ(str(copy), "b");
    EXPECT_EQ(str(t), "b");
}

TEST(RStringAlign, RightAlign) {
    RString a("42");
    a.alignRight(5, '0');
    EXPECT_EQ(str(a), "00042");
    RString b("abcd");
    // Text wider than the field loses its right end: "abcd" in width 2 keeps "ab".
    b.alignRight(2, ' ');
    EXPECT_EQ(str(b), "ab");
    RString c("1234567890123456789");
    c.alignRight(40, '-');
    EXPECT_EQ(c.length(), 40u);
    // 40 - 19 leaves 21 fill characters, so the text begins at offset 21.
    EXPECT_EQ(str(c).substr(21), "1234567890123456789");
}

TEST(RStringReplace, Cases) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* result;
    } cases[] = {
        {"a%1b%1", "%1", "x", "axbx"},
        {"5%", "%", "%%", "5%%"},
        {"abab", "ab", "cd", "cdcd"},
        {"abc", "", "x", "abc"},
        {"abc", "z", "xx", "abc"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"%%x%%", "%%", "%", "%x%"},
        {"1234567890123456", "1", "abcdefghijklmnopqrstuvwxyz",
         "abcdefghijklmnopqrstuvwxyz234567890abcdefghijklmnopqrstuvwxyz23456"},
    };
    for (const auto& c : cases) {
        RString s(c.text);
        // The search goes on behind the inserted text, otherwise "%" to "%%" would never finish.
        // The last row grows from 16 to 14 + 2 * 26 = 66 characters, well beyond its first buffer.
        s.replace(c.from, c.to);
        EXPECT_EQ(str(s), c.result) << c.text << " " << c.from;
        EXPECT_GE(s.capacity(), s.length() + 1);
    }
    RString inPlace("abab");
    const char* before = inPlace.text();
    // A replacement of equal length needs no new buffer, so pointers from text() stay valid.
    inPlace.replace("ab", "cd");
    EXPECT_EQ(inPlace.text(), before);
}

TEST(RStringCase, AsciiOnly) {
    // Where char is signed these two bytes are negative, and passing them unconverted to toupper()
    // would be undefined or, for 0xff, mean EOF.
    RString s("aZ\xe9\xff");
    s.toUpper();
    EXPECT_EQ(str(s), "AZ\xe9\xff");
    s.toLower();
    EXPECT_EQ(str(s), "az\xe9\xff");
    RString lower = RString("MiX").lowerCaseCopy();
    EXPECT_EQ(str(lower), "mix");
}

TEST(RStringClass, BlankAndAlphanumeric) {
    EXPECT_EQ(RString(" \t").isBlank(), 1);
    EXPECT_EQ(RString(" x").isBlank(), 0);
    EXPECT_EQ(RString("a_1").isAlphanumeric(), 0);
    EXPECT_EQ(RString("aZ09").isAlphanumeric(), 1);
    // An empty string passes both tests, as it has no character that breaks either rule.
    EXPECT_EQ(RString().isBlank(), 1);
    EXPECT_EQ(RString().isAlphanumeric(), 1);
}

TEST(RStringNormalize, Blanks) {
    RString a(" a \r\n b\tc ");
    a.normalizeBlanks();
    // A run of spaces, CR and LF becomes one space and vanishes at the ends; the tab is kept.
    EXPECT_EQ(str(a), "a b\tc");
    RString b("   ");
    b.normalizeBlanks();
    EXPECT_EQ(str(b), "");
    RString c("one");
    c.normalizeBlanks();
    EXPECT_EQ(str(c), "one");
}

TEST(RStringReadLine, DelimiterAndEnd) {
    std::istringstream in("ab\nc");
    EXPECT_EQ(str(RString::readLine(in, '\n')), "ab");
    EXPECT_TRUE(in.good());
    // The last line has no delimiter: it is still returned, and the end of the stream shows only
    // afterwards. A further read gives "".
    EXPECT_EQ(str(RString::readLine(in, '\n')), "c");
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(str(RString::readLine(in, '\n')), "");
    std::string longLine(300, 'q');
    std::istringstream in2(longLine + "\n");
    RString line = RString::readLine(in2, '\n');
    EXPECT_EQ(str(line), longLine);
    // Rounding 300 + 1 to a multiple of 16 would give 304, so 384 shows that readLine grows its
    // buffer by a rule of its own.
    EXPECT_EQ(line.capacity(), 384u);
}

}  // namespace
