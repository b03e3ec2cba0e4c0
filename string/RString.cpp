/*
 * Stores text as a buffer, a capacity and a length, and keeps the text followed by a NUL at
 * buffer_[length_], so the capacity is at least length_ + 1. Operations work in place where the
 * room suffices and otherwise move the text to a larger buffer. Text held by an RString is copied
 * by its length, so inner NULs are kept, while plain char pointers are measured up to their first
 * NUL. Public positions count from 1 with 0 for none, but the private scanning helpers count from
 * 0 with -1 for none. The word and trimming methods build on those helpers, and replacement builds
 * on indexOf.
 */
#include "string/RString.h"

#include <cstring>
#include <utility>

#include "platform/ascii.h"

// The buffer is a plain char* that RString frees itself (the layout is part
// of KOHELP10's binary interface), and operator char* hands its caller a
// new[] copy to delete[].
// NOLINTBEGIN(cppcoreguidelines-owning-memory)

namespace {

// Smallest multiple of 16 greater than n.
uint32_t blockSize(uint32_t n) { return (n / 16 + 1) * 16; }

bool isBlankChar(char c) { return c == ' ' || c == '\n' || c == '\r'; }

// Measuring null as 0 lets the callers treat a null pointer as empty text without a test of their
// own.
uint32_t textLength(const char* s) { return s ? static_cast<uint32_t>(std::strlen(s)) : 0; }

// The capacity must be at least 1, since the first byte is written at once to make the buffer a
// valid empty text.
char* allocate(uint32_t capacity) {
    char* p = new char[capacity];
    p[0] = '\0';
    return p;
}

}  // namespace

// ---- construction ---------------------------------------------------------

RString::RString() : buffer_(allocate(16)), capacity_(16), length_(0) {}

// The block size is strictly greater than the length, which leaves room for the NUL: 15 characters
// take 16 bytes, 16 characters take 32.
RString::RString(const char* text) {
    uint32_t n = textLength(text);
    capacity_ = n ? blockSize(n) : 16;
    buffer_ = allocate(capacity_);
    if (n) std::memcpy(buffer_, text, n + 1);
    length_ = n;
}

// The requested capacity is a minimum that includes the NUL. A negative request counts as 0, and
// one too small is raised to fit: "abc" with capacity 2 gets 4 bytes. Unlike the constructor
// above, it does not round to blocks.
RString::RString(const char* text, const int& capacity) {
    uint32_t n = textLength(text);
    uint32_t c = capacity < 0 ? 0 : static_cast<uint32_t>(capacity);
    capacity_ = c < n + 1 ? n + 1 : c;
    buffer_ = allocate(capacity_);
    if (n) std::memcpy(buffer_, text, n + 1);
    length_ = n;
}

// The length is 1 whatever the character is, even a NUL.
RString::RString(const char& c) : buffer_(allocate(2)), capacity_(2), length_(1) {
    buffer_[0] = c;
    buffer_[1] = '\0';
}

// The members start out empty because setNumber allocates the buffer and sets all three without
// releasing anything. It is therefore fit only for a string that owns no buffer yet.
RString::RString(const int& value) : buffer_(nullptr), capacity_(0), length_(0) {
    setNumber(static_cast<int32_t>(value), false);
}

// The cast keeps the low 32 bits where long is wider, so 4294967297 becomes "1".
RString::RString(const long& value) : buffer_(nullptr), capacity_(0), length_(0) {
    setNumber(static_cast<int32_t>(value), false);
}

RString::RString(const unsigned long& value) : buffer_(nullptr), capacity_(0), length_(0) {
    setNumber(static_cast<uint32_t>(value), true);
}

// Decimal text in a 64-byte buffer: a "-" before the digits of a negative
// value, no leading zeros, "0" for zero. Values keep their 32-bit meaning.
void RString::setNumber(int64_t value, bool isUnsigned) {
    capacity_ = 64;
    buffer_ = allocate(capacity_);
    bool negative = !isUnsigned && value < 0;
    // The negation is done in 64 bits, so the smallest 32-bit value, -2147483648, gives the
    // magnitude 2147483648 without overflow.
    uint32_t magnitude = negative ? static_cast<uint32_t>(-value) : static_cast<uint32_t>(value);
    char digits[16];
    int n = 0;
    // Digits come out lowest first and are written back in reverse: 305 is collected as 5, 0, 3.
    // Testing at the end of the loop yields one digit for zero. A 32-bit magnitude has at most ten
    // digits, so the array is large enough.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    uint32_t len = 0;
    if (negative) buffer_[len++] = '-';
    while (n > 0) buffer_[len++] = digits[--n];
    buffer_[len] = '\0';
    length_ = len;
}

// Keeps the capacity of the source, except that an empty source gives the default 16 bytes however
// large its buffer is. Copying length_ + 1 bytes carries over inner NULs and the closing one.
RString::RString(const RString& other) {
    if (other.length_ == 0) {
        capacity_ = 16;
        buffer_ = allocate(16);
        length_ = 0;
        return;
    }
    capacity_ = other.capacity_;
    buffer_ = new char[capacity_];
    std::memcpy(buffer_, other.buffer_, other.length_ + 1);
    length_ = other.length_;
}

RString::~RString() {
    if (capacity_ != 0) delete[] buffer_;
    buffer_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

// Takes exactly the size asked for, without rounding to blocks, and needed must count the NUL.
// Pointers into the old buffer are invalid after a reallocation.
void RString::grow(uint32_t needed) {
    if (capacity_ >= needed) return;
    char* fresh = new char[needed];
    std::memcpy(fresh, buffer_, length_ + 1);
    delete[] buffer_;
    buffer_ = fresh;
    capacity_ = needed;
}

// ---- assignment and concatenation ----------------------------------------

RString& RString::operator=(const RString& other) {
    // Without this test, self-assignment would hand memcpy the same buffer as source and target.
    if (this == &other) return *this;
    // A source whose first byte is NUL is taken as empty whatever its length. The target keeps its
    // buffer and capacity for later use.
    if (other.buffer_[0] == '\0') {
        buffer_[0] = '\0';
        length_ = 0;
        return *this;
    }
    if (capacity_ < other.capacity_) {
        delete[] buffer_;
        buffer_ = new char[other.capacity_];
        capacity_ = other.capacity_;
    }
    std::memcpy(buffer_, other.buffer_, other.length_ + 1);
    length_ = other.length_;
    return *this;
}

RString& RString::operator=(const char* text) {
    if (!text) {
        buffer_[0] = '\0';
        length_ = 0;
        return *this;
    }
    uint32_t n = textLength(text);
    // The + 1 counts the NUL: 16 characters do not fit a capacity of 16, so a block of 32 is
    // taken.
    if (capacity_ < n + 1) {
        // The text may live in our own buffer: copy before releasing it.
        char* fresh = new char[blockSize(n)];
        std::memcpy(fresh, text, n + 1);
        delete[] buffer_;
        buffer_ = fresh;
        capacity_ = blockSize(n);
    } else {
        // The text may be a tail of this very buffer, as in assigning text() + 2, so source and
        // target can overlap.
        std::memmove(buffer_, text, n + 1);
    }
    length_ = n;
    return *this;
}

// Appends n bytes; a new buffer is taken before the old one is released,
// so appending the string's own text works.
void RString::append(const char* text, uint32_t n) {
    if (n == 0) return;
    uint32_t m = length_;
    if (capacity_ < m + n + 1) {
        uint32_t cap = blockSize(m + n);
        char* fresh = new char[cap];
        std::memcpy(fresh, buffer_, m);
        std::memcpy(fresh + m, text, n);
        fresh[m + n] = '\0';
        delete[] buffer_;
        buffer_ = fresh;
        capacity_ = cap;
    } else {
        // Only the n bytes are moved and the NUL is written afterwards. When a string is appended
        // to itself, its first character overwrites the old NUL, so the source's terminator cannot
        // be relied on.
        std::memmove(buffer_ + m, text, n);
        buffer_[m + n] = '\0';
    }
    length_ = m + n;
}

RString& RString::operator+=(const RString& other) {
    append(other.buffer_, other.length_);
    return *this;
}

RString& RString::operator+=(const char* text) {
    append(text, textLength(text));
    return *this;
}

// The left text followed by the right one, in a buffer of the block size
// for their sum (so the appends never grow it).
RString RString::concat(const char* a, uint32_t la, const char* b, uint32_t lb) {
    // The null text makes an empty string with the given capacity. For lengths 10 and 6 that is 32
    // bytes, enough for 16 characters and the NUL.
    RString r(nullptr, static_cast<int>(blockSize(la + lb)));
    r.append(a, la);
    r.append(b, lb);
    return r;
}

RString operator+(const RString& a, const RString& b) {
    return RString::concat(a.buffer_, a.length_, b.buffer_, b.length_);
}

RString operator+(const RString& a, const char* b) { return RString::concat(a.buffer_, a.length_, b, textLength(b)); }

RString operator+(const char* a, const RString& b) { return RString::concat(a, textLength(a), b.buffer_, b.length_); }

// ---- comparison -----------------------------------------------------------

bool operator==(const RString& a, const RString& b) {
    if (a.length_ == b.length_ && std::strcmp(a.buffer_, b.buffer_) == 0) return true;
    if (a.length_ == 0 && b.buffer_[0] == '\0') return true;
    if (b.length_ == 0 && a.buffer_[0] == '\0') return true;
    return false;
}

// A null or empty text equals a string of length 0. Otherwise the lengths are compared first, so a
// string with an inner NUL does not equal the shorter text in front of it.
bool operator==(const RString& a, const char* b) {
    uint32_t lb = textLength(b);
    if (lb == 0) return a.length_ == 0;
    return lb == a.length_ && std::strcmp(a.buffer_, b) == 0;
}

bool operator!=(const RString& a, const RString& b) {
    return a.length_ != b.length_ || std::strcmp(a.buffer_, b.buffer_) != 0;
}

bool operator!=(const RString& a, const char* b) {
    uint32_t lb = textLength(b);
    if (lb == 0) return a.length_ != 0;
    return lb != a.length_ || std::strcmp(a.buffer_, b) != 0;
}

// ---- access and conversion ------------------------------------------------

char& RString::charAt(int pos) {
    static thread_local char scratch;
    if (pos >= 1 && static_cast<uint32_t>(pos) <= length_) return buffer_[pos - 1];
    scratch = '\0';
    return scratch;
}

RString::operator char*() const {
    if (length_ == 0) return nullptr;
    uint32_t n = length_ + 1;
    char* copy = new char[n];
    std::memcpy(copy, buffer_, n);
    return copy;
}

// Skips leading white space, including TAB, takes one optional sign and stops at the first
// character that is not a digit. Text without digits gives 0, and "-12kg" gives -12.
int RString::toInt() const {
    const char* p = buffer_;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    // Unsigned arithmetic lets too many digits wrap modulo 2^32 instead of overflowing a signed
    // value: 4294967297 reads as 1.
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10 + static_cast<uint32_t>(*p++ - '0');
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

// ---- searching ------------------------------------------------------------

unsigned RString::indexOf(const char* s, int start) const {
    uint32_t ls = textLength(s);
    if (start < 1) start = 1;
    uint32_t st = static_cast<uint32_t>(start);
    if (ls > length_) return 0;
    // Widened to 64 bits so that a large start cannot wrap the sum. In a text of 4, a search for 2
    // characters from position 4 would need 5, so it ends here.
    if (static_cast<uint64_t>(length_) < static_cast<uint64_t>(st) + ls - 1) return 0;
    for (uint32_t i = st - 1; i + ls <= length_; ++i) {
        if (std::memcmp(buffer_ + i, s, ls) == 0) return i + 1;
    }
    return 0;
}

// Steps forward from match to match and keeps the last one. Going on at pos + 1 also finds
// overlapping matches: "aa" in "aaa" gives 2.
unsigned RString::lastIndexOf(const char* s) const {
    uint32_t ls = textLength(s);
    if (ls > length_) return 0;
    uint32_t bound = length_ - ls + 1;
    unsigned last = 0;
    unsigned pos = indexOf(s, 1);
    while (pos != 0 && pos <= bound) {
        last = pos;
        // An empty search text matches at every position, so the walk ends at length + 1, which
        // becomes the result.
        if (ls == 0 && pos >= bound) break;
        pos = indexOf(s, static_cast<int>(pos + 1));
    }
    return last;
}

// Empty text is not contained in anything here, although indexOf would report a match for it.
bool RString::contains(const char* s) const {
    if (length_ == 0 || textLength(s) == 0) return false;
    return indexOf(s, 1) != 0;
}

// ---- substrings -----------------------------------------------------------

RString RString::substring(unsigned start, unsigned count, char fill) const {
    // The result has exactly count characters, with fill standing in for those the text lacks:
    // from "abc", start 2 and count 4 with '.' give "bc..". A start past the end gives an empty
    // string without any filling.
    if (start == 0) start = 1;
    if (start > length_) return RString();
    RString r(nullptr, static_cast<int>(blockSize(count)));
    uint32_t available = length_ - (start - 1);
    uint32_t take = count < available ? count : available;
    std::memcpy(r.buffer_, buffer_ + start - 1, take);
    std::memset(r.buffer_ + take, fill, count - take);
    r.buffer_[count] = '\0';
    r.length_ = count;
    return r;
}

RString RString::substring(unsigned start) const {
    if (start == 0) start = 1;
    if (start > length_) return RString();
    return substring(start, length_ - start + 1, ' ');
}

// ---- words ----------------------------------------------------------------

int RString::nextBlank(int i) const {
    for (; i >= 0 && static_cast<uint32_t>(i) < length_; ++i)
        if (isBlankChar(buffer_[i])) return i;
    return -1;
}

int RString::skipBlanks(int i) const {
    for (; i >= 0 && static_cast<uint32_t>(i) < length_; ++i)
        if (!isBlankChar(buffer_[i])) return i;
    return -1;
}

int RString::lastNonBlank(int i) const {
    // The unsigned cast turns a negative index into a large one, so both sides out of range mean
    // the last character. For an empty string i becomes -1 and the loop is skipped.
    if (static_cast<uint32_t>(i) >= length_) i = static_cast<int>(length_) - 1;
    for (; i >= 0; --i)
        if (!isBlankChar(buffer_[i])) return i;
    return -1;
}

// Returns the 1-based start of the n-th word, or 0 if there is none; an n below 1 gives the first
// word. For "ab  cd" and n = 2, the blank is found at index 2 and the next word at index 4, so the
// result is 5.
int RString::wordStart(int n) const {
    int a = skipBlanks(0);
    if (a == -1) return 0;
    for (int k = 2; k <= n; ++k) {
        int b = nextBlank(a);
        if (b <= 0) return 0;
        a = skipBlanks(b);
        if (a <= 0) return 0;
    }
    return a + 1;
}

int RString::wordCount() const {
    if (length_ == 0) return 0;
    int a = skipBlanks(0);
    if (a == -1) return 1;
    int words = 1;
    do {
        a = nextBlank(a);
        if (a > 0) {
            a = skipBlanks(a);
            if (a > 0) ++words;
        }
    } while (a > 0);
    return words;
}

RString RString::wordAt(int n) const {
    int p = wordStart(n);
    if (p == 0) return RString();
    // Since p is 1-based, as a 0-based index it means the character after the word's first one,
    // which is known not to be blank. In "ab  cd" the first word has p = 1 and e = 2, so 2
    // characters are taken.
    int e = nextBlank(p);
    if (e == -1) return substring(static_cast<unsigned>(p));
    return substring(static_cast<unsigned>(p), static_cast<unsigned>(e + 1 - p), ' ');
}

// ---- trimming -------------------------------------------------------------

// Removes the first n characters into a new buffer of the same capacity.
void RString::dropLeading(uint32_t n) {
    // The callers pass at most length_. When n equals it, only the closing NUL is copied and the
    // string becomes empty.
    char* fresh = new char[capacity_];
    std::memcpy(fresh, buffer_ + n, length_ - n + 1);
    delete[] buffer_;
    buffer_ = fresh;
    length_ -= n;
}

RString& RString::trimLeading() {
    int first = skipBlanks(0);
    // With no non-blank character the whole text is dropped.
    dropLeading(first < 0 ? length_ : static_cast<uint32_t>(first));
    return *this;
}

RString& RString::trimTrailing() {
    int last = lastNonBlank(static_cast<int>(length_));
    if (last >= 0) {
        length_ = static_cast<uint32_t>(last) + 1;
        buffer_[length_] = '\0';
    }
    return *this;
}

RString& RString::trim() {
    // The leading side goes first: it empties a text made up of blanks, and the second test then
    // skips the trailing side.
    if (length_ != 0) trimLeading();
    if (length_ != 0) trimTrailing();
    return *this;
}

RString& RString::trimLeading(char c) {
    uint32_t from = 0;
    while (from < length_ && buffer_[from] == c) ++from;
    dropLeading(from);
    return *this;
}

RString& RString::trimTrailing(char c) {
    while (length_ > 0 && buffer_[length_ - 1] == c) --length_;
    buffer_[length_] = '\0';
    return *this;
}

RString& RString::trim(char c) {
    trimLeading(c);
    trimTrailing(c);
    return *this;
}

// ---- alignment and replacement --------------------------------------------

RString& RString::alignRight(unsigned width, char c) {
    if (length_ >= width) {
        length_ = width;
        buffer_[length_] = '\0';
        return *this;
    }
    uint32_t pad = width - length_;
    grow(width + 1);
    // The shifted text overlaps its old place, hence memmove, and the extra byte takes the NUL
    // along. The padding must come after it, as it overwrites the old start.
    std::memmove(buffer_ + pad, buffer_, length_ + 1);
    std::memset(buffer_, c, pad);
    length_ = width;
    return *this;
}

// Replaces up to count matches from the 1-based start, or all of them when count is negative. An
// empty search text changes nothing.
RString& RString::replace(const char* from, const char* to, int start, int count) {
    uint32_t lf = textLength(from), lt = textLength(to);
    if (lf == 0) return *this;
    if (start < 1) start = 1;
    // Equal lengths leave the rest of the text in place, so no new buffer is needed. The search
    // goes on behind the inserted text, which is therefore not searched again.
    if (lf == lt) {
        unsigned pos = indexOf(from, start);
        for (int done = 0; pos != 0 && (count < 0 || done < count); ++done) {
            std::memcpy(buffer_ + pos - 1, to, lt);
            pos = indexOf(from, static_cast<int>(pos + lf));
        }
        return *this;
    }
    if (count < 0) {
        count = 0;
        for (unsigned pos = indexOf(from, start); pos != 0; pos = indexOf(from, static_cast<int>(pos + lf))) ++count;
    }
    if (count == 0 || indexOf(from, start) == 0) return *this;
    uint64_t cap = capacity_;
    // Room for the growth is added on top of the old capacity: with 16 bytes, replacing both "-"
    // of "a-b-c" by "::" takes 18. A shorter replacement keeps the old capacity.
    if (lt > lf) cap += static_cast<uint64_t>(count) * (lt - lf);
    char* fresh = new char[cap];
    uint32_t in = static_cast<uint32_t>(start) - 1, out = 0;
    if (in > length_) in = length_;
    // The part before start is copied as it is. From here on, in is the next unread byte of the
    // old text and out the next free byte of the new one.
    std::memcpy(fresh, buffer_, in);
    out = in;
    unsigned pos = indexOf(from, start);
    for (int done = 0; pos != 0 && done < count; ++done) {
        uint32_t at = pos - 1;
        // Copies the stretch between the previous match and this one, and the replacement follows
        // it. The remainder behind the last match is copied after the loop.
        std::memcpy(fresh + out, buffer_ + in, at - in);
        out += at - in;
        std::memcpy(fresh + out, to, lt);
        out += lt;
        in = at + lf;
        pos = indexOf(from, static_cast<int>(in + 1));
    }
    std::memcpy(fresh + out, buffer_ + in, length_ - in);
    out += length_ - in;
    fresh[out] = '\0';
    delete[] buffer_;
    buffer_ = fresh;
    capacity_ = static_cast<uint32_t>(cap);
    length_ = out;
    return *this;
}

// ---- case and character classes -------------------------------------------

RString& RString::toUpper() {
    platform::upperAscii(buffer_, length_);
    return *this;
}

// The length is passed along, so the conversion does not depend on where the first NUL stands.
RString& RString::toLower() {
    platform::lowerAscii(buffer_, length_);
    return *this;
}

RString RString::lowerCaseCopy() const {
    RString copy(*this);
    copy.toLower();
    return copy;
}

// An empty string counts as alphanumeric, and as blank in isBlank, since no character speaks
// against it.
bool RString::isAlphanumeric() const {
    for (uint32_t i = 0; i < length_; ++i)
        if (!platform::isAsciiAlphanumeric(buffer_[i])) return false;
    return true;
}

bool RString::isBlank() const {
    for (uint32_t i = 0; i < length_; ++i) {
        char c = buffer_[i];
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t') return false;
    }
    return true;
}

// Joins the words with single spaces and drops the blanks at both ends, so " a  b " becomes "a b".
// A TAB does not separate words here and stays inside its word.
RString& RString::normalizeBlanks() {
    int words = wordCount();
    RString result;
    for (int n = 1; n < words; ++n) {
        result += wordAt(n);
        result += " ";
    }
    // The last word is added apart from the loop so that no space follows it. For a text without
    // words wordAt returns an empty string, and so does the whole operation.
    result += wordAt(words <= 1 ? 1 : words);
    // The result's buffer replaces the text.
    std::swap(buffer_, result.buffer_);
    // All three members must change places together. The local string then holds the old buffer
    // and frees it on return.
    std::swap(capacity_, result.capacity_);
    std::swap(length_, result.length_);
    return *this;
}

// NOLINTEND(cppcoreguidelines-owning-memory)
