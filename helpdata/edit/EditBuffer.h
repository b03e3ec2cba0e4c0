// EditBuffer: the bytes of one file or archive member and the edits
// (substitutions) pending against them.
//
// Edits are recorded against offsets of the stored text and applied only
// while the buffer is written, so searches always see the stored text and
// no edit moves another. The list is kept in offset order.
#ifndef KOH_HELPDATA_EDIT_EDITBUFFER_H
#define KOH_HELPDATA_EDIT_EDITBUFFER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "helpdata/files/IOException.h"
#include "platform/file.h"

class FileStream;

// One pending edit: replacedLength stored bytes at offset give way to text.
struct Substitution {
    int32_t offset;          // from the start of the stored text
    int32_t newLength;       // bytes of text
    int32_t replacedLength;  // stored bytes replaced
    std::string text;        // "" for no replacement
};

// Two edits were mapped to one offset. Nothing has been printed: kohcfg's
// back-out prints the "Insertion Error" page (printInsertionErrorPage) and
// backs the run out as after a failed write; kohwebx answers with the page
// after the run's header. The name is the buffer's member name ("" when it
// has none); the texts are the rejected edit's and the one recorded at that
// offset.
class InsertionError : public IOException {
public:
    InsertionError(const char* name, std::string newText, std::string recordedText)
        : IOException(name), newText_(std::move(newText)), recordedText_(std::move(recordedText)) {}
    const std::string& newText() const { return newText_; }
    const std::string& recordedText() const { return recordedText_; }

private:
    std::string newText_;
    std::string recordedText_;
};

// The "Insertion Error" page of two edit texts, printed to standard output
// and flushed.
void printInsertionErrorPage(const char* newText, const char* recordedText);

class EditBuffer {
public:
    EditBuffer();
    // Takes over text. A length of 0 means strlen(text); with terminate a
    // NUL is written after length bytes.
    EditBuffer(std::unique_ptr<char[]> text, int32_t length, bool terminate);
    ~EditBuffer();
    EditBuffer(const EditBuffer&) = delete;
    EditBuffer& operator=(const EditBuffer&) = delete;

    // Records an edit. A second edit at an offset already edited throws
    // InsertionError.
    void addSubstitution(const char* newText, int32_t offset, int32_t replacedLength);
    // An edit for every occurrence of search (non-overlapping, from the
    // start); a NULL replacement removes them; nothing when the replacement
    // equals the search text.
    void replaceAll(const char* search, const char* replacement);
    // siteList: blank-separated words, each a kind letter and a search text
    // ("a<body b</head>"). Inserts newText before the found text (kind "b")
    // or after the first ">" at or after it (any other kind), at the first
    // word that finds a place; each text is searched as written, then in
    // upper case. false when no word found a place.
    bool insertAtSite(const char* siteList, const char* newText);
    // Writes the text with the edits applied, in pieces of at most 4096
    // bytes. Without edits all length bytes go out; with edits the stored
    // text after the last edit ends at its first NUL. Edits whose stored
    // stretches overlap are written one after the other, each stored byte
    // at most once. A short write stops the writing: false.
    bool write(FileStream& out);
    // The bytes write() writes, as the stretches they lie in: stored text
    // and edit texts in order, each handed whole to piece (data, bytes),
    // which answers whether to go on. Nothing is copied; the stretches stay
    // valid while the buffer and its edits are not changed.
    void forEachPiece(const std::function<bool(const char*, size_t)>& piece) const;
    void clearSubstitutions();

    // Takes over a new text (at least length + 1 bytes, NUL written at
    // length), freeing the old one; the running total moves by the new
    // length minus the old.
    void takeText(std::unique_ptr<char[]> text, int32_t length);
    // Takes over mapped bytes as the text, freeing the old one; the running
    // total moves as with takeText. A mapped text has no NUL after it: what
    // reads it stops at length().
    void takeMapping(platform::Mapping mapping);
    // Whether the text is mapped bytes of which some were gone when read
    // (the file shrank): what the buffer gave is then unsound.
    bool lost() const { return mapped_.lost(); }
    // The member name the text was loaded from (copied; NULL for none).
    void setName(const char* name);

    // The stored text: length() bytes, followed by a NUL unless mapped.
    const char* text() const { return mapped_ ? reinterpret_cast<const char*>(mapped_.data()) : text_.get(); }
    const char* name() const { return name_.get(); }
    int32_t length() const { return length_; }
    int32_t runningTotal() const { return runningTotal_; }
    // The pending edits in offset order, one at most per offset.
    const std::vector<Substitution>& substitutions() const { return substitutions_; }
    // The archive reader's answer (a ZipReader::Result) for the load that
    // filled the buffer.
    int lastResult() const { return lastResult_; }
    void setLastResult(int code) { lastResult_ = code; }

private:
    [[noreturn]] void insertionError(const char* newText, const char* recorded);

    std::unique_ptr<char[]> text_;
    platform::Mapping mapped_;  // the text instead of text_ when mapped
    std::unique_ptr<char[]> name_;
    std::vector<Substitution> substitutions_;
    int32_t length_ = 0;
    int32_t runningTotal_ = 0;
    int lastResult_ = 0;
};

#endif
