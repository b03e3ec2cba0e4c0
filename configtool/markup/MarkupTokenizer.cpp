#include "configtool/markup/MarkupTokenizer.h"

#include <cstring>
#include <memory>
#include <string>

#include "helpdata/files/FileStream.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/files/IOException.h"
#include "platform/ascii.h"

namespace {

bool allBlanks(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!isMarkupBlank(p[i])) return false;
    return true;
}

// How the "<" of an unrecognised tag is written.
const char* const kEscapedOpen = "&lt;";
// A comment that may run on past the ">" of its chunk, and what ends it.
const char* const kCommentOpen = "<!--";
const char* const kCommentClose = "-->";

// A piece of text outside tags: a blank element when it is only blanks.
ElementChain textOrBlank(const RString& piece, const char* p, size_t n) {
    if (allBlanks(p, n)) return makeElement<BlankElement>(piece);
    return makeElement<TextElement>(piece);
}

ElementChain tagElement(TagId id, bool end, const RString& text) {
    if (end) return makeElement<EndTagElement>(id, text);
    return makeElement<TagElement>(id, text);
}

// Cuts the NUL-terminated file text into elements. The text is marked off in
// place: the character after a piece is replaced by NUL while the piece is
// copied, and put back afterwards.
class FileSplitter {
public:
    FileSplitter(char* text, Element* head, ElementCounts* counts)
        : text_(text), size_(std::strlen(text)), tail_(head), counts_(counts) {}

    void run() {
        size_t chunk = 0;
        while (chunk < size_) chunk = splitChunk(chunk);
    }

private:
    // Handles the chunk that starts at start; returns where the next begins.
    size_t splitChunk(size_t start) {
        const char* gt = static_cast<const char*>(std::memchr(text_ + start, '>', size_ - start));
        size_t end = gt ? static_cast<size_t>(gt - text_) + 1 : size_;
        size_t p = start;
        while (p < end) {
            if (text_[p] != '<') {
                size_t q = nextOpen(p, end);
                append(textOrBlank(copy(p, q), text_ + p, q - p));
                p = q;
                continue;
            }
            char second = text_[p + 1];  // the NUL terminator at the very end
            if (second == '!') return comment(p, end);
            if (platform::isAsciiLetter(second) || second == '/') {
                char saved = text_[end];
                text_[end] = '\0';
                TagId id = tagIdOf(text_ + p);
                text_[end] = saved;
                if (id != kTagNone) {
                    append(tagElement(id, second == '/', copy(p, end)));
                    return end;
                }
            }
            // An unrecognised tag becomes visible text.
            size_t q = nextOpen(p + 1, end);
            RString piece(kEscapedOpen, static_cast<int>(q - p + std::strlen(kEscapedOpen)));
            piece += copy(p + 1, q);
            append(makeElement<TextElement>(piece));
            p = q;
        }
        return end;
    }

    // A comment or declaration from p; an open "<!--" runs on past its chunk
    // to just after the next "-->". Returns where cutting goes on.
    size_t comment(size_t p, size_t chunkEnd) {
        size_t end = chunkEnd;
        if (std::strncmp(text_ + p, kCommentOpen, std::strlen(kCommentOpen)) == 0 &&
            !contains(p, chunkEnd, kCommentClose)) {
            const char* close = std::strstr(text_ + chunkEnd, kCommentClose);
            end = close ? static_cast<size_t>(close - text_) + std::strlen(kCommentClose) : size_;
        }
        append(makeElement<CommentElement>(copy(p, end)));
        return end;
    }

    bool contains(size_t from, size_t to, const char* what) const {
        size_t n = std::strlen(what);
        for (size_t i = from; i + n <= to; ++i)
            if (std::memcmp(text_ + i, what, n) == 0) return true;
        return false;
    }

    // The position of the next "<" in [from, end), or end.
    size_t nextOpen(size_t from, size_t end) const {
        if (from >= end) return end;
        const char* lt = static_cast<const char*>(std::memchr(text_ + from, '<', end - from));
        return lt ? static_cast<size_t>(lt - text_) : end;
    }

    RString copy(size_t from, size_t to) {
        char saved = text_[to];
        text_[to] = '\0';
        RString piece(text_ + from);
        text_[to] = saved;
        return piece;
    }

    void append(ElementChain e) {
        if (counts_) counts_->count(*e);
        tail_ = tail_->insertListAfter(std::move(e));
    }

    char* text_;
    size_t size_;
    Element* tail_;
    ElementCounts* counts_;
};

}  // namespace

TokenizeResult tokenizeFile(FileAccess& files, Element* head, const RString& path, ElementCounts* counts) {
    FileStream in(files, path.text(), "rb", -1);
    // Only a page that is not there is no page: one the system could not
    // open fails the run.
    if (in.state() == FileStream::kOpenFailed && in.savedError() != platform::kErrNoFile)
        throw IOException(path.text());
    if (!in.isOpen()) return TokenizeResult::kUnreadable;
    long size = in.size();
    // A length that could not be told is the run's failure, like a failed read.
    if (size < 0) throw IOException(path.text());
    if (size == 0) {
        in.close();
        return TokenizeResult::kUnreadable;
    }
    auto text = std::make_unique<char[]>(static_cast<size_t>(size) + 1);
    size_t got = in.read(text.get(), 1, static_cast<size_t>(size));
    // A read that failed is the run's failure, not a page cut short.
    if (got < static_cast<size_t>(size) && in.failed()) throw IOException(path.text());
    in.close();
    if (got < static_cast<size_t>(size)) return TokenizeResult::kUnreadable;
    text[size] = '\0';
    removeCarriageReturns(text);  // may replace the text by a new one
    head->markListHead();
    FileSplitter(text.get(), head, counts).run();
    return TokenizeResult::kRead;
}

ElementChain tokenizeText(const RString& markup) {
    std::string s = markup.text();
    while (!s.empty() && s.back() == '`') s.pop_back();
    ElementChain first;
    Element* tail = nullptr;
    auto append = [&](ElementChain e) {
        if (tail) tail = tail->insertListAfter(std::move(e));
        else tail = (first = std::move(e)).get();
    };
    size_t p = 0, n = s.size();
    while (p < n) {
        size_t gt = s.find('>', p);
        size_t end = gt == std::string::npos ? n : gt + 1;
        if (s[p] != '<') {
            size_t lt = s.find('<', p);
            size_t q = lt == std::string::npos || lt > end ? end : lt;
            append(textOrBlank(RString(s.substr(p, q - p).c_str()), s.data() + p, q - p));
            p = q;
            continue;
        }
        RString piece(s.substr(p, end - p).c_str());
        if (p + 1 < n && s[p + 1] == '!') {
            append(makeElement<CommentElement>(piece));
        } else {
            // The piece's first word names the tag; the name itself ends at
            // the first blank, so the whole piece gives the same id.
            TagId id = tagIdOf(piece.text());
            if (id == kTagNone) append(makeElement<TextElement>(piece));
            else append(tagElement(id, p + 1 < n && s[p + 1] == '/', piece));
        }
        p = end;
    }
    return first;
}

RString normalizeText(const RString& text) {
    const char* t = text.text();
    size_t n = text.length();
    if (n == 0) return RString();
    if (allBlanks(t, n)) return RString(t[0]);
    char first = isMarkupBlank(t[0]) ? t[0] : '\0';
    char last = isMarkupBlank(t[n - 1]) ? t[n - 1] : '\0';
    RString trimmed(text);
    trimmed.trim();
    std::string out;
    out.reserve(trimmed.length() + 2);
    if (first) out += first;
    // CR and TAB read as spaces; a space directly after another space or
    // after an LF is dropped; LFs become spaces at the end.
    char before = '\0';
    for (const char* p = trimmed.text(); *p; ++p) {
        char c = (*p == '\r' || *p == '\t') ? ' ' : *p;
        if (c == ' ' && (before == ' ' || before == '\n')) continue;
        before = c;
        out += c == '\n' ? ' ' : c;
    }
    if (last) out += last;
    return RString(out.c_str());
}

RString collectText(const Element* from, const Element* stop) {
    std::string out;
    for (const Element* e = from; e && e != stop; e = e->next()) {
        if (e->kind() == kText) out += e->chars();
        else if (e->kind() == kBlank || (e->kind() == kStartTag && e->tagId() == kTagBr)) out += ' ';
    }
    return RString(out.c_str());
}
