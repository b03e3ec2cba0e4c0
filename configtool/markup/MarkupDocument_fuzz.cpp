// Fuzz target: tokenizeFile and MarkupDocument::load on arbitrary bytes.
//
// Checked for every input (S is the file's text up to its first NUL with
// every CR before an LF or a CR dropped):
// 1. The tokenized list is S cut into pieces: the element texts, in order,
//    spell S, except that a text element may begin with "&lt;" where S has
//    "<" (an unrecognised tag). Tags carry the id of their text, blank
//    elements hold only spaces, TABs, CRs and LFs. A non-empty file gives 0.
// 2. The loaded document is a well-formed list (every next points back), and
//    what a writer writes (every element after the head) is:
//    - for a page rebuilt from plain text, exactly the generated frame around
//      the file's text as a text stream reads it (CR LF as LF, up to the
//      first byte 255 or NUL) with "<" written "&lt;" (and, in the frame with
//      a heading, "&lt;" first written "&amp;lt;");
//    - for markup, the tokenized list with only these changes: inserted
//      repair elements ("<p>", "</p>", "</li>", "</dt>", "</dd>" and the
//      frame tags "<html>", "<head>", "</title>", "</head>", "<body>",
//      "</body>", "</html>"; "<title>" with the title text after it when the
//      source has no title start tag); removed p start and end tags and dt
//      and dd end tags; and text elements that lost trailing spaces, CRs and
//      LFs. Checked as: with every p tag, every dt and dd end tag and every
//      tag spelled as a generated one set aside on both sides, and the
//      generated title, the two lists are equal element for element (a text
//      may have lost trailing blanks), and no generated tag other than the p,
//      dt and dd ones occurs fewer times than in the source. The page has all
//      eight frame tags.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configtool/markup/MarkupDocument.h"
#include "configtool/markup/MarkupTokenizer.h"
#include "helpdata/files/FileAccess.h"
#include "platform/file.h"
#include "tests/support/FuzzSupport.h"

namespace {

#define CHECK(cond) FUZZ_CHECK(cond)

bool isTag(const Element* e) { return isTagKind(e->kind()); }
std::string textOf(const Element* e) { return e->text().text(); }

const std::string& fuzzPath() {
    static std::string path = [] {
        std::string p = platform::makeTempFile(platform::tempDirectory().c_str(), "mkfz");
        std::atexit([] { platform::removeFile(fuzzPath().c_str()); });
        return p;
    }();
    return path;
}

void writeFile(const uint8_t* data, size_t size) {
    std::unique_ptr<platform::File> f(platform::File::open(fuzzPath().c_str(), "wb"));
    CHECK(f != nullptr);
    CHECK(f->write(data, size) == size);
    f->close();
}

// The file's text as the tokenizer sees it.
std::string tokenizerSource(const uint8_t* data, size_t size) {
    std::string raw(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && (raw[i + 1] == '\n' || raw[i + 1] == '\r'))) out += raw[i];
    return out;
}

// The file's text as a text stream reads it, up to a byte 255 or a NUL.
std::string plainSource(const uint8_t* data, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF || data[i] == 0) break;
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
        out += static_cast<char>(data[i]);
    }
    return out;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    std::string out;
    size_t pos = 0, hit;
    while ((hit = s.find(from, pos)) != std::string::npos) {
        out.append(s, pos, hit - pos);
        out += to;
        pos = hit + from.size();
    }
    out.append(s, pos, std::string::npos);
    return out;
}

void checkTokens(const Element* head, const std::string& source) {
    CHECK(head->kind() == kComment);
    CHECK(textOf(head) == "<!>");
    size_t at = 0;
    for (const Element* e = head->next(); e; e = e->next()) {
        CHECK(e->previous()->next() == e);
        std::string t = textOf(e);
        CHECK(!t.empty());
        if (isTag(e)) {
            CHECK(e->tagId() != 0 && e->tagId() == tagIdOf(t.c_str()));
        } else {
            CHECK(e->tagId() == 0);
        }
        if (e->kind() == kBlank)
            for (char c : t) CHECK(isMarkupBlank(c));
        if (source.compare(at, t.size(), t) == 0) {
            at += t.size();
        } else {
            CHECK(e->kind() == kText && t.compare(0, 4, "&lt;") == 0 && source[at] == '<');
            CHECK(source.compare(at + 1, t.size() - 4, t, 4, std::string::npos) == 0);
            at += t.size() - 3;
        }
    }
    CHECK(at == source.size());
}

enum Framing { kMarkup, kWithHeading, kWithoutHeading };

Framing framingOf(const Element* head) {
    long known = 0;
    unsigned long textLength = 0;
    bool frameTag = false;
    for (const Element* e = head->next(); e; e = e->next()) {
        if (e->kind() == kStartTag) {
            ++known;
            unsigned char id = e->tagId();
            if (id == kTagHtml || id == kTagHead || id == kTagTitle || id == kTagBody) frameTag = true;
        }
        if (e->kind() == kText) textLength += e->text().length();
    }
    const Element* first = head->next();
    bool startsWithHtml = first && first->kind() == kStartTag && first->tagId() == kTagHtml;
    if (known < 5 && !startsWithHtml) return kWithHeading;
    if (!frameTag || static_cast<unsigned long>(known) < textLength / 1000) return kWithoutHeading;
    return kMarkup;
}

bool sameElement(const Element* d, const Element* s) {
    if (d->kind() != s->kind() || d->tagId() != s->tagId()) return false;
    if (textOf(d) == textOf(s)) return true;
    if (d->kind() != kText) return false;
    RString trimmed(s->text());
    trimmed.trimTrailing();
    return textOf(d) == trimmed.text() && textOf(d).size() < textOf(s).size();
}

bool inserted(const Element* d) {
    static const char* const texts[] = {"<p>",    "</p>",     "</li>",   "</dt>",  "</dd>",   "<html>",
                                        "<head>", "</title>", "</head>", "<body>", "</body>", "</html>"};
    if (!isTag(d)) return false;
    for (const char* t : texts)
        if (textOf(d) == t && tagIdOf(t) == d->tagId() && (t[1] == '/') == (d->kind() == kEndTag)) return true;
    return false;
}

bool removable(const Element* s) {
    if (s->tagId() == kTagP) return isTag(s);
    return s->kind() == kEndTag && (s->tagId() == kTagDt || s->tagId() == kTagDd);
}

// The elements that the repairs may insert or remove are set aside on both
// sides (and the generated title); what remains must be equal, element for
// element. Tags with a generated text other than p, dt and dd may only have
// been added.
void checkRepairs(const MarkupDocument& doc, const Element* sourceHead) {
    auto ignorable = [](const Element* e) { return removable(e) || inserted(e); };
    std::vector<const Element*> kept, source;
    std::vector<std::string> added, original;
    const Element* generatedTitle = nullptr;
    if (!sourceHead->nextStartTagWithId(kTagTitle)) {
        generatedTitle = doc.first()->nextStartTagWithId(kTagTitle);
        CHECK(generatedTitle && textOf(generatedTitle) == "<title>");
        CHECK(generatedTitle->next() && generatedTitle->next()->kind() == kText);
        CHECK(textOf(generatedTitle->next()) == doc.title().text());
    }
    for (const Element* d = doc.first()->next(); d; d = d->next()) {
        if (d == generatedTitle) {
            d = d->next();
        } else if (!ignorable(d)) {
            kept.push_back(d);
        } else if (!removable(d)) {
            added.push_back(textOf(d));
        }
    }
    for (const Element* s = sourceHead->next(); s; s = s->next()) {
        if (!ignorable(s)) source.push_back(s);
        else if (!removable(s)) original.push_back(textOf(s));
    }
    CHECK(kept.size() == source.size());
    for (size_t i = 0; i < kept.size(); ++i) CHECK(sameElement(kept[i], source[i]));
    for (const std::string& t : original) {
        size_t inDoc = 0, inSource = 0;
        for (const std::string& a : added) inDoc += a == t;
        for (const std::string& o : original) inSource += o == t;
        CHECK(inDoc >= inSource);
    }
    const Element* h = doc.first();
    CHECK(h->nextStartTagWithId(kTagHtml) && h->nextEndTagWithId(kTagHtml));
    CHECK(h->nextStartTagWithId(kTagHead) && h->nextEndTagWithId(kTagHead));
    CHECK(h->nextStartTagWithId(kTagTitle) && h->nextEndTagWithId(kTagTitle));
    CHECK(h->nextStartTagWithId(kTagBody) && h->nextEndTagWithId(kTagBody));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeFile(data, size);
    ElementChain list = makeElement<Element>();
    Element& head = *list;
    TokenizeResult rc = tokenizeFile(diskFiles(), &head, fuzzPath().c_str());
    if (size == 0) {
        CHECK(rc == TokenizeResult::kUnreadable);
        CHECK(head.kind() == kUnclassified);
        return 0;
    }
    CHECK(rc == TokenizeResult::kRead);
    checkTokens(&head, tokenizerSource(data, size));

    MarkupDocument doc(diskFiles(), fuzzPath().c_str());
    CHECK(doc.load());
    const Element* first = doc.first();
    CHECK(first->previous() == nullptr);
    for (const Element* e = first; e->next(); e = e->next()) CHECK(e->next()->previous() == e);

    std::string name = doc.name().text();
    std::string out = listText(first).text();
    switch (framingOf(&head)) {
    case kWithHeading: {
        std::string text = replaceAll(replaceAll(plainSource(data, size), "&lt;", "&amp;lt;"), "<", "&lt;");
        CHECK(out == "<html><head><title>" + name + "</title></head><body><h3>" + name + "</h3><pre>" + text +
                         "</pre></body></html>");
        CHECK(doc.title() == name.c_str());
        break;
    }
    case kWithoutHeading: {
        std::string text = replaceAll(plainSource(data, size), "<", "&lt;");
        CHECK(out == "<html><head><title>" + name + "</title></head><body><pre>" + text + "</pre></body></html>");
        CHECK(doc.title() == name.c_str());
        break;
    }
    case kMarkup: checkRepairs(doc, &head); break;
    }
    return 0;
}
