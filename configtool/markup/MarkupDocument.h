// MarkupDocument: how kohcfg reads an HTML file. Loading tokenizes the file,
// rebuilds a file that is not markup as a page showing its text inside
// <pre>, and normalises the markup: paragraphs, list items and definition
// items are closed, paragraphs inside headings removed, and the page always
// has html, head, title and body elements.
//
// The list head is never content: searches start after it, writers skip it.
// After an ordinary load it is the comment "<!>" made by tokenizeFile; in a
// page rebuilt from plain text it is the frame's html start tag (a second,
// visible html start tag follows it).
#ifndef KOH_CONFIGTOOL_MARKUP_MARKUPDOCUMENT_H
#define KOH_CONFIGTOOL_MARKUP_MARKUPDOCUMENT_H

#include "configtool/markup/Element.h"
#include "string/RString.h"

class FileAccess;

class MarkupDocument {
public:
    // The file at path, read through files (which must outlive the document).
    MarkupDocument(FileAccess& files, const RString& path);
    ~MarkupDocument();
    MarkupDocument(const MarkupDocument&) = delete;
    MarkupDocument& operator=(const MarkupDocument&) = delete;

    // true when the file was read (as markup or as rebuilt plain text) and
    // normalised; false when it cannot be read (the list is then only its
    // head, kind 7).
    bool load();

    // The list head; the document owns the list.
    Element* first() const { return head_.get(); }
    const RString& name() const { return name_; }  // the path, lower-cased
    const RString& path() const { return path_; }
    const RString& title() const { return title_; }
    // What the file's tokenizing made (the elements of the last load).
    const ElementCounts& counts() const { return counts_; }

private:
    enum Markup { kIsMarkup, kPlainWithHeading, kPlainWithoutHeading };

    // The steps of loading, in their order.
    Markup checkMarkup() const;
    void frameWithHeading();
    void frameWithoutHeading();
    void insertParagraphs();
    void removeParagraphsBeforeTerms();
    void closeParagraphs();
    void removeParagraphsInHeadings();
    void closeListItems();
    void closeDefinitionItems();
    void trimTextBeforeBlocks();
    void defaultTitle();
    void ensurePageFrame();
    RString headingTitle() const;

    // The file's text read again through a text stream, up to its end or
    // its first byte 255 (and, as every text here, its first NUL).
    RString readPlainText() const;

    FileAccess& files_;
    RString name_;
    RString path_;
    ElementCounts counts_;
    RString title_;
    bool titlePending_ = true;
    ElementChain head_;
};

#endif
