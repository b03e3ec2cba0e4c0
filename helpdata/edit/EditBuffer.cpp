#include "helpdata/edit/EditBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "helpdata/files/FileStream.h"
#include "helpdata/files/FileUtil.h"
#include "platform/ascii.h"

namespace {

const size_t kPieceSize = 4096;

// Offset of the first occurrence of needle (n bytes) in text[from, length),
// or -1.
int32_t findText(const char* text, int32_t length, int32_t from, const char* needle, size_t n) {
    if (!text || n == 0 || from < 0 || from + static_cast<int64_t>(n) > length) return -1;
    const void* hit = memmem(text + from, static_cast<size_t>(length - from), needle, n);
    return hit ? static_cast<int32_t>(static_cast<const char*>(hit) - text) : -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes that no case changes and that markup seldom holds.
bool isRareInMarkup(char c) { return c != '\0' && std::strchr("!#$*@[\\]^`{|}~", c) != nullptr; }

// The offset of the first occurrence of word in text[0, length) as written,
// else of the first of its capitals, else -1. A word with a byte rare in
// markup is looked for by that byte, both ways in one pass; any other is
// looked for as written through the whole text, then in capitals.
int32_t findSite(const char* text, int32_t length, const std::string& word, const std::string& capitals) {
    size_t n = word.size();
    size_t k = 0;
    while (k < n && !isRareInMarkup(word[k])) ++k;
    if (k == n) {
        int32_t at = findText(text, length, 0, word.data(), n);
        return at >= 0 ? at : findText(text, length, 0, capitals.data(), n);
    }
    if (!text || static_cast<int64_t>(n) > length) return -1;
    int32_t inCapitals = -1;
    // Where the byte can stand: k bytes after the start of the text at the
    // least, n - 1 - k before its end at the most.
    const char* end = text + (static_cast<size_t>(length) - n) + k + 1;
    for (const char* p = text + k; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, word[k], static_cast<size_t>(end - p)));
        if (!p) break;
        const char* start = p - k;
        if (std::memcmp(start, word.data(), n) == 0) return static_cast<int32_t>(start - text);
        if (inCapitals < 0 && std::memcmp(start, capitals.data(), n) == 0)
            inCapitals = static_cast<int32_t>(start - text);
    }
    return inCapitals;
}

}  // namespace

void printInsertionErrorPage(const char* newText, const char* recordedText) {
    std::printf(
        "<html><head><title>Insertion Error</title></head><body bgcolor=\"#FFFFFF\"><p>"
        "Two substitutions were mapped to the same target:<br><plaintext>%s\nand\n%s",
        newText, recordedText);
    std::fflush(stdout);
}

EditBuffer::EditBuffer() = default;

EditBuffer::EditBuffer(std::unique_ptr<char[]> text, int32_t length, bool terminate) : text_(std::move(text)) {
    if (text_ && length == 0) length = static_cast<int32_t>(std::strlen(text_.get()));
    length_ = text_ ? length : 0;
    runningTotal_ = length_;
    if (text_ && terminate) text_[length_] = '\0';
}

EditBuffer::~EditBuffer() = default;

void EditBuffer::clearSubstitutions() {
    substitutions_.clear();
    runningTotal_ = length_;
}

void EditBuffer::addSubstitution(const char* newText, int32_t offset, int32_t replacedLength) {
    std::string text = newText ? newText : "";
    auto at = std::lower_bound(substitutions_.begin(), substitutions_.end(), offset,
                               [](const Substitution& s, int32_t o) { return s.offset < o; });
    if (at != substitutions_.end() && at->offset == offset) insertionError(text.c_str(), at->text.c_str());
    int32_t newLength = static_cast<int32_t>(text.size());
    substitutions_.insert(at, Substitution{offset, newLength, replacedLength, std::move(text)});
    runningTotal_ += newLength - replacedLength;
}

void EditBuffer::insertionError(const char* newText, const char* recorded) {
    std::fflush(stdout);
    throw InsertionError(name_ ? name_.get() : "", newText, recorded);
}

void EditBuffer::replaceAll(const char* search, const char* replacement) {
    if (!search || !*search) return;
    if (replacement && std::strcmp(replacement, search) == 0) return;
    size_t n = std::strlen(search);
    for (int32_t at = findText(text(), length_, 0, search, n); at >= 0;
         at = findText(text(), length_, at + static_cast<int32_t>(n), search, n))
        addSubstitution(replacement, at, static_cast<int32_t>(n));
}

bool EditBuffer::insertAtSite(const char* siteList, const char* newText) {
    if (!siteList) return false;
    const char* p = siteList;
    while (*p) {
        while (isBlank(*p)) ++p;
        const char* word = p;
        while (*p && !isBlank(*p)) ++p;
        size_t wordLength = static_cast<size_t>(p - word);
        if (wordLength < 2) continue;
        char kind = word[0];
        std::string search(word + 1, wordLength - 1);
        std::string capitals = search;
        platform::upperAscii(&capitals[0], capitals.size());
        int32_t at = findSite(text(), length_, search, capitals);
        if (at < 0) continue;
        if (kind != 'b') {
            int32_t close = findText(text(), length_, at, ">", 1);
            if (close < 0) continue;
            at = close + 1;
        }
        addSubstitution(newText, at, 0);
        return true;
    }
    return false;
}

void EditBuffer::takeText(std::unique_ptr<char[]> text, int32_t length) {
    mapped_ = platform::Mapping();
    text_ = std::move(text);
    if (text_) text_[length] = '\0';
    runningTotal_ += length - length_;
    length_ = length;
}

void EditBuffer::takeMapping(platform::Mapping mapping) {
    text_.reset();
    mapped_ = std::move(mapping);
    int32_t length = static_cast<int32_t>(mapped_.size());
    runningTotal_ += length - length_;
    length_ = length;
}

void EditBuffer::setName(const char* name) { name_ = name ? heapText(name) : nullptr; }

// The stored text and the edits, in offset order:
//   stored [0, o1) | text 1 | stored [o1 + r1, o2) | text 2 | ... | rest
// where the rest runs from the end of the last edit to the first NUL.
void EditBuffer::forEachPiece(const std::function<bool(const char*, size_t)>& piece) const {
    const char* text = this->text();
    auto give = [&](const char* from, int64_t bytes) { return bytes <= 0 || piece(from, static_cast<size_t>(bytes)); };
    if (substitutions_.empty()) {
        give(text, length_);
        return;
    }
    int32_t pos = 0;  // stored bytes before pos are written or replaced
    for (const Substitution& s : substitutions_) {
        int32_t start = s.offset < 0 ? 0 : s.offset > length_ ? length_ : s.offset;
        if (start > pos && !give(text + pos, start - pos)) return;
        if (!give(s.text.data(), s.newLength)) return;
        int64_t end = static_cast<int64_t>(start) + (s.replacedLength > 0 ? s.replacedLength : 0);
        if (end > length_) end = length_;
        if (end > pos) pos = static_cast<int32_t>(end);
    }
    if (pos < length_) {
        const void* nul = std::memchr(text + pos, '\0', static_cast<size_t>(length_ - pos));
        int32_t stop = nul ? static_cast<int32_t>(static_cast<const char*>(nul) - text) : length_;
        give(text + pos, stop - pos);
    }
}

bool EditBuffer::write(FileStream& out) {
    bool ok = true;
    forEachPiece([&](const char* from, size_t bytes) {
        for (size_t done = 0; ok && done < bytes; done += kPieceSize) {
            size_t n = bytes - done < kPieceSize ? bytes - done : kPieceSize;
            ok = out.write(from + done, 1, n) == n;
        }
        return ok;
    });
    out.flush();
    return ok;
}
