// RString: the one string value of every program and library of the help
// system. A mutable, owning, NUL-terminated byte string with 1-based
// character positions (0 means "not found").
//
// Layout (part of KOHELP10's binary interface, do not reorder):
//   char*    buffer    the text followed by a NUL byte
//   uint32   capacity  bytes allocated for the buffer
//   uint32   length    characters of the text, without the NUL
//
// operator char* copies length + 1 bytes, so NUL bytes written through
// charAt survive in the copy (KOHELP10 builds an environment block of
// NUL-separated entries this way; read as a C string, the copy is the text
// up to its first NUL). The trimming operations change the string and
// return it; a caller that wants a copy takes one.
//
// A blank is a space, LF or CR; TAB is a blank only for isBlank.
#ifndef KOH_STRING_RSTRING_H
#define KOH_STRING_RSTRING_H

#include <cstdint>
#include <iosfwd>

class RString {
public:
    RString();                  // empty, capacity 16
    RString(const char* text);  // NULL is the empty text
    RString(const char* text, const int& capacity);
    RString(const char& c);               // capacity 2
    RString(const int& value);            // decimal, capacity 64
    RString(const long& value);           // decimal of the 32-bit value
    RString(const unsigned long& value);  // decimal of the 32-bit value
    RString(const RString& other);
    ~RString();

    RString& operator=(const RString& other);
    RString& operator=(const char* text);
    RString& operator+=(const RString& other);
    RString& operator+=(const char* text);

    friend RString operator+(const RString& a, const RString& b);
    friend RString operator+(const RString& a, const char* b);
    friend RString operator+(const char* a, const RString& b);
    friend bool operator==(const RString& a, const RString& b);
    friend bool operator==(const RString& a, const char* b);
    friend bool operator!=(const RString& a, const RString& b);
    friend bool operator!=(const RString& a, const char* b);

    unsigned length() const { return length_; }
    unsigned capacity() const { return capacity_; }
    // The text as NUL-terminated text, owned by the string (never NULL).
    const char* text() const { return buffer_; }

    // Reference to the character at 1-based pos; outside 1..length a scratch
    // character holding NUL that belongs to no string.
    char& charAt(int pos);

    // A new array owned by the caller (delete[]); NULL when the length is 0.
    explicit operator char*() const;

    int toInt() const;

    // Searching (1-based; 0 = none).
    unsigned indexOf(const char* s, int start = 1) const;
    unsigned indexOf(const RString& s, int start = 1) const { return indexOf(s.buffer_, start); }
    unsigned lastIndexOf(const char* s) const;
    unsigned lastIndexOf(const RString& s) const { return lastIndexOf(s.buffer_); }
    bool contains(const char* s) const;

    // Substrings.
    RString substring(unsigned start, unsigned count, char fill = ' ') const;
    RString substring(unsigned start) const;

    // Words: maximal runs of non-blank characters.
    int wordCount() const;
    int wordStart(int n) const;
    RString wordAt(int n) const;

    // Trimming (in place; the string itself is returned).
    RString& trimLeading();
    RString& trimTrailing();
    RString& trim();
    RString& trimLeading(char c);
    RString& trimTrailing(char c);
    RString& trim(char c);

    RString& alignRight(unsigned width, char c);
    RString& replace(const char* from, const char* to, int start = 1, int count = -1);

    RString& toUpper();
    RString& toLower();
    RString lowerCaseCopy() const;
    bool isAlphanumeric() const;
    bool isBlank() const;

    RString& normalizeBlanks();

    // Reads up to the delimiter (consumed, not stored) or until the stream fails.
    static RString readLine(std::istream& in, char delimiter);

private:
    // 0-based scanning primitives; -1 for none.
    int nextBlank(int i) const;
    int skipBlanks(int i) const;
    int lastNonBlank(int i) const;

    void setNumber(int64_t magnitudeSigned, bool isUnsigned);
    void grow(uint32_t needed);  // keeps the text
    void append(const char* text, uint32_t n);
    static RString concat(const char* a, uint32_t la, const char* b, uint32_t lb);
    void dropLeading(uint32_t n);

    char* buffer_;
    uint32_t capacity_;
    uint32_t length_;
};

std::ostream& operator<<(std::ostream& out, const RString& s);

#endif
