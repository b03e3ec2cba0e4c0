// ASCII case, as the system compares names: only A-Z and a-z change case;
// every other byte, those from 128 up included, stays as it is, whatever the
// process's locale (the C locale of the system's own runtime).
#ifndef KOH_PLATFORM_ASCII_H
#define KOH_PLATFORM_ASCII_H

#include <cstddef>
#include <string>

namespace platform {

constexpr bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isAsciiLetter(char c) { return isAsciiUpper(c) || (c >= 'a' && c <= 'z'); }
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiAlphanumeric(char c) { return isAsciiLetter(c) || isAsciiDigit(c); }
constexpr char asciiLower(char c) { return isAsciiUpper(c) ? static_cast<char>(c + 32) : c; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// In place, the first n bytes (or the whole string).
inline void lowerAscii(char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) text[i] = asciiLower(text[i]);
}
inline void upperAscii(char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) text[i] = asciiUpper(text[i]);
}
inline void lowerAscii(std::string& text) { lowerAscii(&text[0], text.size()); }
inline void upperAscii(std::string& text) { upperAscii(&text[0], text.size()); }
inline std::string asciiLowerCopy(std::string text) {
    lowerAscii(text);
    return text;
}
inline std::string asciiUpperCopy(std::string text) {
    upperAscii(text);
    return text;
}
// In place, a NUL-terminated text up to its NUL (nothing for NULL).
inline void lowerAsciiText(char* text) {
    for (; text && *text; ++text) *text = asciiLower(*text);
}
inline void upperAsciiText(char* text) {
    for (; text && *text; ++text) *text = asciiUpper(*text);
}
// Equal but for ASCII case; two NULs are equal, a NUL and a text are not.
inline bool equalsIgnoringAsciiCase(const char* a, const char* b) {
    if (!a || !b) return a == b;
    for (; *a && *b; ++a, ++b)
        if (asciiLower(*a) != asciiLower(*b)) return false;
    return *a == *b;
}

}  // namespace platform

#endif
