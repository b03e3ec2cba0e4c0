/*
 * Answers questions about files by opening them through a FileAccess, and works on paths and heap
 * texts. The presence functions share filePresence, which sorts the failure of a trial open into
 * three answers; fileExists and fileThere differ in what they make of the unknown one. The path
 * functions mostly take "/" and "\" alike as separators, and apart from linkOnTheWay they judge
 * the spelling without asking the disk.
 */
#include "helpdata/files/FileUtil.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "helpdata/files/FileAccess.h"
#include "helpdata/files/IOException.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/file.h"

platform::Presence filePresence(FileAccess& files, const char* path, platform::SystemError* error) {
    // The open's own failure.
    platform::SystemError failure = files.open(path, "rb").error();
    if (error) *error = failure;
    switch (failure.runtime) {
    case platform::kErrNone: return platform::Presence::kPresent;
    case platform::kErrNoFile: return platform::Presence::kAbsent;
    case platform::kErrSystem: return platform::Presence::kUnknown;
    // Other errors, such as kErrLocked, do not show that the file is missing, so they are reported
    // and count as present.
    default: break;
    }
    std::fprintf(stderr, "Error checking for existence of file: %s\n", failure.text().c_str());
    return platform::Presence::kPresent;
}

bool fileExists(FileAccess& files, const char* path) {
    return filePresence(files, path, nullptr) == platform::Presence::kPresent;
}

bool fileThere(FileAccess& files, const char* path) {
    platform::Presence presence = filePresence(files, path, nullptr);
    // fileExists would answer false here; this caller must not take an unanswered question for a
    // missing file.
    if (presence == platform::Presence::kUnknown) throw IOException(path);
    return presence == platform::Presence::kPresent;
}

std::string linkOnTheWay(const RString& directory, const RString& path, bool lastToo) {
    std::string way = directory.text();
    const std::string rest = path.text();
    size_t i = 0;
    while (i < rest.size()) {
        size_t j = rest.find_first_of("/\\", i);
        if (j == std::string::npos) {
            if (!lastToo) break;
            j = rest.size();
        }
        // Empty components, as in "real//deep/", are skipped and add nothing to way.
        if (j > i) {
            if (!way.empty()) way += '\\';
            way.append(rest, i, j - i);
            // Asked before the directory test, so that a link is returned whatever it leads to.
            if (platform::isSymbolicLink(way.c_str())) return way;
            // Below a directory that is not there, nothing is a link.
            if (!platform::isDirectory(way.c_str())) break;
        }
        i = j + 1;
    }
    return std::string();
}

bool changeDirectory(const char* path) { return static_cast<bool>(platform::changeDirectory(path)); }

bool canEnterDirectory(const char* path) { return static_cast<bool>(platform::canEnterDirectory(path)); }

void upperInPlace(char* text) { platform::upperAsciiText(text); }

void lowerInPlace(char* text) { platform::lowerAsciiText(text); }

RString lowerCopy(const RString& text) {
    RString copy(text);
    copy.toLower();
    return copy;
}

void removeCarriageReturns(std::unique_ptr<char[]>& text) {
    if (!text) return;
    const char* in = text.get();
    size_t n = std::strlen(in), drop = 0;
    // Counts first, so that a text with nothing to drop keeps its buffer and the new one gets its
    // exact size: "a\r\r\nb\r" has 6 bytes, drops 2 and needs 5 with the NUL.
    for (size_t i = 0; i + 1 < n; ++i)
        if (in[i] == '\r' && (in[i + 1] == '\n' || in[i + 1] == '\r')) ++drop;
    if (drop == 0) return;
    std::unique_ptr<char[]> out(new char[n - drop + 1]);
    size_t o = 0;
    for (size_t i = 0; i < n; ++i) {
        if (in[i] == '\r' && i + 1 < n && (in[i + 1] == '\n' || in[i + 1] == '\r')) continue;
        out[o++] = in[i];
    }
    out[o] = '\0';
    text = std::move(out);
}

std::unique_ptr<char[]> heapText(const char* text, size_t n) {
    std::unique_ptr<char[]> p(new char[n + 1]);
    if (n) std::memcpy(p.get(), text, n);
    p[n] = '\0';
    return p;
}

std::unique_ptr<char[]> heapText(const char* text) { return heapText(text, text ? std::strlen(text) : 0); }

std::unique_ptr<char[]> numberText(unsigned long n) {
    // digits10 is one less than the digits of the largest value, so 2 more make room for that
    // digit and the NUL.
    char buf[std::numeric_limits<unsigned long>::digits10 + 2];
    int length = std::snprintf(buf, sizeof buf, "%lu", n);
    return heapText(buf, static_cast<size_t>(length));
}

bool wildcardMatch(const char* T, const char* P, char R, char Q) {
    if (!T) T = "";
    if (!P) P = "";
    if (std::strcmp(T, P) == 0) return true;
    if (*P == '\0') return *T == '\0';
    size_t p = 0, t = 0, s = 0;
    size_t lp = std::strlen(P), lt = std::strlen(T);
    while (p < lp) {
        char c = P[p++];
        if (c == R) {
            if (p == lp) return true;
            // s is the place just after the latest any-run, and 0 while there has been none.
            s = p;
            continue;
        }
        if (t >= lt) return false;
        bool match = c == Q || c == T[t];
        ++t;
        if (match) {
            // The pattern is used up but text remains: the any-run must take in more, so the part
            // after it is tried again one character further on.
            if (s > 0 && p == lp && t < lt) {
                t -= p - s - 1;
                p = s;
            }
            continue;
        }
        if (s == 0) return false;
        // Goes back to one past where this attempt began. For "abxbc" and "a*bc", "c" fails on "x"
        // with p = 4, s = 2 and t = 3, so t becomes 2 and "bc" is tried from there.
        t -= p - s - 1;
        p = s;
    }
    return t >= lt;
}

bool hasNameEnding(const char* path, const char* ending) {
    if (!path || !ending) return false;
    size_t n = std::strlen(path), k = std::strlen(ending);
    // The length is compared first, as path + n - k would otherwise point before the text.
    return n >= k && platform::equalsIgnoringAsciiCase(path + n - k, ending);
}

RString withNameEnding(const RString& path, const char* ending, const char* replacement) {
    if (!hasNameEnding(path.text(), ending)) return path;
    unsigned keep = path.length() - static_cast<unsigned>(std::strlen(ending));
    // For ".zip" keep is 0 and the result is the replacement alone.
    return (keep ? path.substring(1, keep) : RString()) + replacement;
}

bool isPlainName(const char* name) {
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strpbrk(name, "/\\:") == nullptr;
}

bool isSafeRelativePath(const char* path) {
    if (!path || !*path || path[0] == '/' || path[0] == '\\') return false;
    if (std::strchr(path, ':')) return false;
    const char* seg = path;
    while (true) {
        size_t n = std::strcspn(seg, "/\\");
        // Just a segment that is exactly ".." is refused: "a/../b" fails, "a/..b" passes.
        if (n == 2 && seg[0] == '.' && seg[1] == '.') return false;
        if (seg[n] == '\0') return true;
        seg += n + 1;
    }
}

std::string shownPath(const std::string& path) {
    std::string out = path;
    // Without a "/" the backslashes stay, so "w\a" is unchanged while "w\a/b" becomes "w/a/b".
    if (out.find('/') != std::string::npos)
        for (char& c : out)
            if (c == '\\') c = '/';
    return out;
}

std::string shownDirectoryOf(const std::string& path) {
    std::string shown = shownPath(path);
    size_t slash = shown.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    // A separator in first place is the root and is kept: "/x" gives "/", while "a/x" gives "a".
    return slash == 0 ? shown.substr(0, 1) : shown.substr(0, slash);
}
