/*
 * Provides file, directory and text helpers. Outside the CGI flavour, new contents are built in a
 * staged file and completed by finishStagedFile, and removals go through stageRemoval, so they
 * take effect with the run's other changes; fileExists then answers as the run sees the files. The
 * CGI flavour leaves out the writers and calls the platform directly.
 */
#include "helpdata/FileUtil.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "helpdata/BackoutLists.h"
#include "helpdata/FileStream.h"
#include "helpdata/IOException.h"
#include "helpdata/WriteFailure.h"
#include "platform/errors.h"
#include "platform/file.h"
#ifndef KOH_FLAVOUR_CGI
#include "helpdata/Publication.h"
#endif

bool fileExists(const char* path) {
    // Cleared first, so that the error read below cannot be left over from an earlier call.
    platform::setLastError(platform::kErrNone, 0);
#ifndef KOH_FLAVOUR_CGI
    // As the run sees it: a file it removes is missing, one it made is there.
    std::string seen = runView(path);
    if (seen.empty()) return false;
    std::unique_ptr<platform::File> f = platform::File::open(seen.c_str(), "rb", path);
#else
    std::unique_ptr<platform::File> f = platform::File::open(path, "rb");
#endif
    int error = f ? platform::kErrNone : platform::lastError();
    std::string text = f ? std::string() : platform::lastErrorText();
    f.reset();
    if (error == platform::kErrNone) return true;
    // Errors other than these two count as "exists", with a message.
    if (error == platform::kErrNoFile || error == platform::kErrSystem) return false;
    std::fprintf(stderr, "Error checking for existence of file: %s\n", text.c_str());
    return true;
}

#ifndef KOH_FLAVOUR_CGI
void copyFile(const char* source, const char* destination) {
    createdFiles().add(destination);
    FileStream in(source, "rb", -1);
    if (!in.isOpen()) throw IOException(destination);
    FileStream out;
    if (!stageNewFile(out, destination, destination)) throw IOException(destination);
    char buffer[64 * 1024];
    size_t n;
    // A read of 0 bytes ends the loop both at the end of the source and on an error; in.failed()
    // tells them apart afterwards.
    while ((n = in.read(buffer, 1, sizeof buffer)) > 0)
        if (out.write(buffer, 1, n) != n) failedWrite(out);
    // A source whose read failed is no shorter source: the copy goes.
    if (in.failed()) {
        out.close();
        dropStagedFile(destination);
        throw IOException(destination);
    }
    finishStagedFile(out, destination);
}

void writeTextFile(const char* path, const char* text, size_t length) {
    // Text mode: each LF is written as CR LF.
    std::string bytes;
    bytes.reserve(length + length / 16);
    for (size_t i = 0; i < length; ++i) {
        // The CR is added without looking back, so a CR LF already in the text comes out as CR CR
        // LF.
        if (text[i] == '\n') bytes += '\r';
        bytes += text[i];
    }
    FileStream out;
    if (!stageNewFile(out, path, path)) throw IOException(path);
    if (out.write(bytes.data(), 1, bytes.size()) != bytes.size()) failedWrite(out);
    finishStagedFile(out, path);
}

void removeFileOfRun(const char* path) {
    if (!existsInRun(path)) return;
    bool directory = platform::isDirectory(path);
    // isDirectory is also false when the path could not be examined; that must not pass for a
    // plain file. A real directory is left alone without an error.
    if (!directory && platform::examineFailed()) throw IOException(path);
    if (!directory) stageRemoval(path);
}

void removeInDirectory(const RString& directory, const RString& name) {
    removeFileOfRun((directory + "\\" + name).text());
}
#endif

int makeDirectory(const char* path) {
#ifndef KOH_FLAVOUR_CGI
    bool made = makeRunDirectory(path);
    if (made) createdDirectories().add(path);
#else
    bool made = platform::makeDirectory(path);
#endif
    return made ? 0 : -1;
}

bool makeNeededDirectory(const char* path) { return makeDirectory(path) == 0 || platform::isDirectory(path); }

int changeDirectory(const char* path) { return platform::changeDirectory(path) ? 0 : -1; }

bool canEnterDirectory(const char* path) {
    std::string here = platform::currentDirectory();
    if (changeDirectory(path) != 0) return false;
    changeDirectory(here.c_str());
    return true;
}

void upperInPlace(char* text) {
    // The cast matters: toupper is undefined for negative values, which bytes above 127 have where
    // char is signed.
    for (; text && *text; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

void lowerInPlace(char* text) {
    for (; text && *text; ++text) *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

RString lowerCopy(const RString& text) {
    RString copy(text);
    copy.toLower();
    return copy;
}

// Looks at the input only, so runs collapse in one pass: "a\r\r\nb" loses both CRs and becomes
// "a\nb". A CR before another character or at the end stays.
void removeCarriageReturns(std::unique_ptr<char[]>& text) {
    if (!text) return;
    const char* in = text.get();
    size_t n = std::strlen(in), drop = 0;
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
    // With n 0 the text may be null, which memcpy must not be given.
    if (n) std::memcpy(p.get(), text, n);
    p[n] = '\0';
    return p;
}

std::unique_ptr<char[]> heapText(const char* text) { return heapText(text, text ? std::strlen(text) : 0); }

std::unique_ptr<char[]> numberText(unsigned long n) {
    // The largest 64-bit value has 20 digits, so it fits with its NUL.
    char buf[24];
    int length = std::snprintf(buf, sizeof buf, "%lu", n);
    return heapText(buf, static_cast<size_t>(length));
}

bool wildcardMatch(const char* T, const char* P, char R, char Q) {
    if (!T) T = "";
    if (!P) P = "";
    if (std::strcmp(T, P) == 0) return true;
    if (*P == '\0') return *T == '\0';
    // p and t are the next positions in pattern and text; s is the position just after the last
    // any-run character, 0 while none was met.
    size_t p = 0, t = 0, s = 0;
    size_t lp = std::strlen(P), lt = std::strlen(T);
    while (p < lp) {
        char c = P[p++];
        if (c == R) {
            if (p == lp) return true;
            s = p;
            continue;
        }
        if (t >= lt) return false;
        bool match = c == Q || c == T[t];
        ++t;
        if (match) {
            // The pattern is used up but text remains, so the tail matched too early: "*a" on
            // "aba" first matches at 0 and must go on to the last "a".
            if (s > 0 && p == lp && t < lt) {
                t -= p - s - 1;
                p = s;
            }
            continue;
        }
        if (s == 0) return false;
        // Retries the part after the any-run one character further on: "*ab" on "aab" fails with p
        // 3, s 1, t 2, so t goes back to 1 and "ab" matches there.
        t -= p - s - 1;
        p = s;
    }
    return t >= lt;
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
        // Only a segment of exactly two dots is refused: "a/../b" fails, "a/..b" passes.
        if (n == 2 && seg[0] == '.' && seg[1] == '.') return false;
        if (seg[n] == '\0') return true;
        seg += n + 1;
    }
}
