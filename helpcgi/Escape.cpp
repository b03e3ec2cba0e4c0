/*
 * Turns text into forms that can stand in a page or a URL, and checks paths, frame values and host
 * names. The HTML and attribute escapers share appendReplaced and differ in the bytes they
 * replace; the URL encoders share percentEncode and differ in whether "/" stays. The path checks
 * build on each other: isFrameSource narrows isSafeRequestPath, which narrows isSafeRelativePath.
 * No function keeps state between calls.
 */
#include "helpcgi/Escape.h"

#include <cstring>

#include "platform/ascii.h"

namespace {

// Appends text to out, each byte of special replaced by its reference.
template <class Reference>
void appendReplaced(std::string& out, const char* text, const char* special, Reference reference) {
    if (!text) return;
    for (const char* p = text;;) {
        // The stretch up to the next byte to replace goes in whole.
        size_t plain = std::strcspn(p, special);
        out.append(p, plain);
        p += plain;
        // The stretch ends at a special byte or at the terminator. For "a<b" the first pass adds
        // "a" and "&lt;", the second adds "b" and returns here.
        if (!*p) return;
        out += reference(*p);
        ++p;
    }
}

}  // namespace

void appendEscapedHtml(std::string& out, const char* text) {
    appendReplaced(out, text, "&<>\"'", [](char c) {
        switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        // Only the apostrophe is left of the set; a byte added to the set needs its own case, or
        // it comes out as an apostrophe.
        default: return "&#39;";
        }
    });
}

std::string escapeHtml(const char* text) {
    std::string out;
    appendEscapedHtml(out, text);
    return out;
}

void appendEscapedAttributeText(std::string& out, const char* text) {
    appendReplaced(out, text, "\"", [](char) { return "&quot;"; });
}

std::string escapeAttributeText(const char* text) {
    std::string out;
    appendEscapedAttributeText(out, text);
    return out;
}

namespace {

constexpr unsigned char kDelete = 0x7F;
constexpr unsigned kLowNibble = 0x0F;

bool hasControlCharacter(const char* text) {
    // Read as unsigned, so bytes from 0x80 up, negative where char is signed, do not count as
    // below the blank. The text must not be null.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < ' ' || *p == kDelete) return true;
    return false;
}

std::string percentEncode(const char* text, bool keepSlash) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
        unsigned char c = *p;
        bool plain =
            platform::isAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~' || (keepSlash && c == '/');
        // "%" is not plain, so text that is encoded already is encoded again: "%20" becomes
        // "%2520".
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & kLowNibble];
        }
    }
    return out;
}

}  // namespace

std::string encodeUrlPath(const char* text) { return percentEncode(text, true); }
std::string encodeUrlArgument(const char* text) { return percentEncode(text, false); }

bool isSafeRequestPath(const char* path) {
    // This comes first because it also refuses null, which strchr must not be given.
    if (!isSafeRelativePath(path)) return false;
    for (const char* p = std::strchr(path, '%'); p; p = std::strchr(p + 1, '%')) {
        // p[2] is read only when p[1] is not the terminator, so a "%" at the end is not read past.
        // "%2E" gives '2' and 'e' and is refused; "%25" passes.
        char a = p[1], b = static_cast<char>(p[1] ? platform::asciiLower(p[2]) : 0);
        if ((a == '2' && (b == 'e' || b == 'f')) || (a == '5' && b == 'c')) return false;
    }
    return true;
}

bool isFrameSource(const char* path) {
    // The first check refuses null and the empty path, so path[0] can be read after it.
    return isSafeRequestPath(path) && path[0] != ' ' && std::strchr(path, '\\') == nullptr &&
           !hasControlCharacter(path);
}

bool isFrameName(const char* name) {
    return name != nullptr && std::strchr(name, '"') == nullptr && !hasControlCharacter(name);
}

bool isPlainHostName(const char* host) {
    if (!host || !*host) return false;
    const char* colon = std::strchr(host, ':');
    // The name ends at the first colon; a second one, as in "a:1:2", fails the digit check below.
    size_t nameLength = colon ? static_cast<size_t>(colon - host) : std::strlen(host);
    if (nameLength == 0) return false;
    for (size_t i = 0; i < nameLength; ++i) {
        char c = host[i];
        if (!(platform::isAsciiAlphanumeric(c) || c == '-' || c == '.')) return false;
    }
    if (!colon) return true;
    // Without this, "a:" would pass, as the loop below finds nothing to refuse in an empty port.
    if (!colon[1]) return false;
    for (const char* p = colon + 1; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}
