/*
 * Collects the rows of a table of contents and writes them to the response as HTML table rows.
 * Rows are added first, and each new one hands its id to the row before it as an anchor, so the
 * list must be complete, with its component rows marked, before writeRows() goes through it. A row
 * builds its markup in the renderer's shared line buffer and takes the table's column figures from
 * the renderer. Writing changes a row and is followed by destroying the list, so a list is written
 * once.
 */
#include "helpcgi/TocRows.h"

#include <charconv>
#include <new>

#include "helpcgi/CgiRun.h"
#include "helpcgi/Escape.h"
#include "helpcgi/HelpRequest.h"
#include "helpcgi/Response.h"
#include "helpdata/nodedb/RootNode.h"

namespace {

// A row is built in one line and written at once; numbers and texts are
// appended as the formats of the rows give them.
template <size_t N>
void put(std::string& line, const char (&literal)[N]) {
    // The array size counts the closing zero byte, which must not reach the page.
    line.append(literal, N - 1);
}
void putText(std::string& line, const char* text) { line += text; }
void putText(std::string& line, const std::string& text) { line += text; }
void putNumber(std::string& line, long long n) {
    // The longest 64-bit value takes 20 characters with its sign. to_chars writes no closing zero,
    // so the end comes from r.ptr.
    char digits[24];
    std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, n);
    line.append(digits, r.ptr);
}

// The arrow or document image of a row kind.
void putImage(std::string& line, const CgiRun& run, TocRowKind rowKind) {
    const char* image;
    const std::string* label;
    switch (rowKind) {
    case kRowCollapsed:
        image = "ngcacrar.gif";
        label = &run.labelExpand;
        break;
    case kRowExpanded:
    case kRowExpandedCurrent:
        image = "ngcdwnar.gif";
        label = &run.labelContract;
        break;
    case kRowCurrentDocument:
        image = "ngseldoc.gif";
        label = &run.labelCurrentDocument;
        break;
    default:
        image = "ngdoc.gif";
        label = &run.labelDocument;
        break;
    }
    put(line, "\n<img border=0 src=\"../../Extract/0/main/images/");
    putText(line, image);
    put(line, "\" alt=\"");
    appendEscapedHtml(line, label->c_str());
    put(line, "\">");
}

// True for the kinds that show an arrow, the collapsed one included. write() asks it both for the
// arrow link and for the closing tag after the image, so a new arrow kind must be added here and
// in putImage().
bool isOpenKind(TocRowKind rowKind) {
    return rowKind == kRowCollapsed || rowKind == kRowExpanded || rowKind == kRowExpandedCurrent;
}
bool isCurrentKind(TocRowKind rowKind) { return rowKind == kRowExpandedCurrent || rowKind == kRowCurrentDocument; }

// A count of zero or less writes nothing. A component row of level 1 with no offset gets there:
// its level is lowered to 0 and the count is -1.
void cells(std::string& line, int n) {
    for (int i = 0; i < n; ++i) put(line, "<td>&nbsp;</td>");
}

// "<a name=\"" prefix id "\"></a>"
void putAnchor(std::string& line, const char* before, const char* prefix, uint32_t id) {
    putText(line, before);
    put(line, "<a name=\"");
    putText(line, prefix);
    putNumber(line, id);
    put(line, "\"></a>");
}

// "\n      <a href=\"../" a "/" b "#" prefix c "\">"
void putArrowLink(std::string& line, uint32_t a, uint32_t b, const char* prefix, uint32_t c) {
    put(line, "\n      <a href=\"../");
    putNumber(line, a);
    put(line, "/");
    putNumber(line, b);
    put(line, "#");
    putText(line, prefix);
    putNumber(line, c);
    put(line, "\">");
}

}  // namespace

void TocRow::init(TocRowKind kind, uint32_t id, uint32_t parent, int d, const char* t, const char* tg, TocLinkKind link,
                  int level, bool componentRowFlag) {
    // A null text is stored as an empty string, and the flag keeps the difference between no text
    // and an empty one.
    hasTitle = t != nullptr;
    title = t ? t : "";
    hasTarget = tg != nullptr;
    target = tg ? tg : "";
    rowKind = kind;
    recordId = id;
    parentId = parent;
    anchorId = 0;
    depth = d;
    linkKind = link;
    // The offset is added once, when the row is made, so a later change in the renderer does not
    // move rows already in the list.
    rowLevel = level + levelOffset;
    setComponentRow(componentRowFlag);
}

// The rest of the title cell: the document link (its command word is
// "Extract", or the component view's), the title and the closing tags. A
// link is attribute text as the navigation page wrote it: only its quotes
// are escaped. The raw kinds are markup that the samples listing built.
void TocRow::writeTitleCell(std::string& line, const char* word) {
    if (hasTarget) {
        auto link = [&](const char* before, const char* linkWord, const char* middle) {
            putText(line, before);
            putText(line, linkWord);
            putText(line, middle);
            appendEscapedAttributeText(line, target.c_str());
            put(line, "\">");
        };
        switch (linkKind) {
        case kLinkContent: link("\n<a target=\"content\" href=\"../../", word, "/0/"); break;
        // The component view links a project's Readme page as the plain view does.
        case kLinkReadme: link("\n<a target=\"content\" href=\"../../", "Readme", "/0/0/"); break;
        case kLinkNoTarget: link("\n<a href=\"../../", word, "/0/"); break;
        case kLinkTop: link("\n<a target=\"_top\" href=\"../../", word, "/0/"); break;
        case kLinkRawTitle: putText(line, target); break;
        case kLinkNone:
            // With the flag off, no closing link tag follows the title, since none was opened.
            hasTarget = false;
            target.clear();
            break;
        // A kLinkRawBefore target was already written ahead of the image, so here it adds no
        // opening markup, but its closing tag still follows the title.
        default: break;
        }
    }
    putText(line, title);
    if (hasTarget) put(line, "</a>");
    if (isCurrentKind(rowKind)) put(line, "</strong>");
    put(line, "</td></tr>\n");
}

void TocRow::write(CgiTocRenderer& r, int index) {
    std::string& line = r.line();
    line.clear();
    // The level is lowered in the row itself, so writing the same row twice would shift it one
    // column to the left.
    int L = --rowLevel;
    put(line, "<tr>\n   ");
    cells(line, L - r.baseLevel);
    put(line, "\n   <td valign=\"top\" colspan=1>");
    // This is the id of the next row, set when that row was added. A jump to a row thus lands one
    // row above it; the last row has no follower and keeps 0.
    if (anchorId) putAnchor(line, "", "", anchorId);
    if (linkKind == kLinkRawBefore) {
        put(line, "\n      ");
        putText(line, target);
    } else if (rowKind == kRowCollapsed) {
        // A collapsed row links to its own record, which opens it: record 3 gives "../3/0#3". An
        // expanded row links to its parent instead, which closes it: record 9 under parent 0 gives
        // "../0/0#9".
        putArrowLink(line, recordId, 0, "", recordId);
    } else if (isOpenKind(rowKind)) {
        putArrowLink(line, parentId, 0, "", recordId);
    }
    putImage(line, r.run(), rowKind);
    if (isOpenKind(rowKind)) put(line, "</a>");
    put(line, "</td>");
    put(line, "\n<td valign=\"top\" colspan=");
    // Blank cells, image cell and this span add up to the same number of columns at any level.
    // With width 2, offset 1, base 1 and no extra columns, L = 1 gives 0 + 1 + 2 and L = 2 gives 1
    // + 1 + 1.
    putNumber(line, r.width + r.extraColumns + r.levelOffset - L);
    put(line, "><font size=2>");
    if (isCurrentKind(rowKind)) put(line, "<strong>");
    // No row stands before the first one to carry its anchor, so it carries its own.
    if (index == 0) putAnchor(line, "", "", recordId);
    writeTitleCell(line, "Extract");
    respond(line);
}

void CompTocRow::init(TocRowKind kind, uint32_t id, uint32_t parent, int d, const char* t, const char* tg,
                      TocLinkKind link, int level, bool componentRowFlag) {
    TocRow::init(kind, id, parent, d, t, tg, link, level, componentRowFlag);
    // The base class has no use for the number; it is kept per row because one list can hold rows
    // of several components.
    componentNumber = currentComponent;
}

void CompTocRow::write(CgiTocRenderer& r, int index) {
    // Once set, the word stays for later lists of this renderer too, even if componentView
    // changes.
    if (r.linkWord.empty()) r.linkWord = r.componentView ? "ExtractC" : "Extract";
    const char* word = r.linkWord.c_str();
    std::string& line = r.line();
    line.clear();
    int L = --rowLevel;
    put(line, "<tr>\n   ");
    cells(line, L - 1);
    put(line, "\n   <td valign=\"top\" colspan=1>");
    if (anchorId) putAnchor(line, "\n", componentAnchor ? "c" : "", anchorId);
    if (linkKind == kLinkRawBefore) {
        put(line, "\n      ");
        putText(line, target);
    } else if (rowKind == kRowCollapsed) {
        // A component is addressed by its number alone and a "c" anchor, an entry by component and
        // record: record 41 in component 7 gives "../7/41#41".
        if (componentRow) putArrowLink(line, componentNumber, 0, "c", recordId);
        else putArrowLink(line, componentNumber, recordId, "", recordId);
    } else if (isOpenKind(rowKind)) {
        if (componentRow) putArrowLink(line, 0, 0, "c", recordId);
        else putArrowLink(line, componentNumber, parentId, "", recordId);
    }
    putImage(line, r.run(), rowKind);
    // Rows at the outermost level get no document link. This must come after the arrow links
    // above, which still need the original kind to find raw markup.
    if (L <= 1) linkKind = kLinkNone;
    if (isOpenKind(rowKind)) put(line, "</a>");
    put(line, "</td>");
    put(line, "\n<td valign=\"top\" colspan=");
    // The columns add up to width + 1 at each level from 1 up: with width 4, L = 1 gives 0 + 1 + 4
    // and L = 2 gives 1 + 1 + 3.
    putNumber(line, r.width - L + 1);
    put(line, "><font size=2>");
    if (isCurrentKind(rowKind)) put(line, "<strong>");
    if (index == 0) putAnchor(line, "\n", "c", recordId);
    writeTitleCell(line, word);
    respond(line);
}

CgiTocRenderer::CgiTocRenderer(CgiRun& run, RowClass rows) : run_(run), class_(rows) {}

CgiTocRenderer::~CgiTocRenderer() { clearRows(); }

void CgiTocRenderer::clearRows() {
    // The blocks are plain bytes, so freeing them runs no destructor. The rows must be destroyed
    // first or their strings would leak.
    for (TocRow* r : rows_) r->~TocRow();
    rows_.clear();
    blocks_.clear();
}

void CgiTocRenderer::beginRows() {
    // Further calls while a list is being filled do nothing, which lets addTocRow() call this each
    // time without losing rows.
    if (made_) return;
    made_ = true;
    clearRows();
}

void CgiTocRenderer::addTocRow(int kind, uint32_t id, uint32_t parent, int d, const char* title, const char* target,
                               int link, int level, bool componentRowFlag) {
    beginRows();
    // A full list grows by a block; the rows already made keep their places.
    bool component = class_ == kComponentRows;
    size_t size = component ? sizeof(CompTocRow) : sizeof(TocRow);
    // Slot 0 means that the list is empty or its last block is full: row 256, counted from 0,
    // opens the second block.
    size_t slot = rows_.size() % kBlockRows;
    if (slot == 0) {
        std::unique_ptr<unsigned char[]> block(new unsigned char[size * kBlockRows]);
        blocks_.push_back(std::move(block));
    }
    void* place = blocks_.back().get() + slot * size;
    TocRow& r = *(component ? static_cast<TocRow*>(new (place) CompTocRow) : new (place) TocRow);
    rows_.push_back(&r);
    // Both values must be in place before init(), which reads them.
    r.levelOffset = levelOffset;
    r.currentComponent = currentComponentId;
    r.init(static_cast<TocRowKind>(kind), id, parent, d, title, target, static_cast<TocLinkKind>(link), level,
           componentRowFlag);
    if (rows_.size() > 1) {
        TocRow& before = *rows_[rows_.size() - 2];
        before.anchorId = id;
        before.setComponentAnchor(componentRowFlag);
    }
}

void CgiTocRenderer::makeComponentRow(int i, int kind, uint32_t id, bool dropTarget) {
    // An index outside the list is ignored. The row's id changes here, so the anchor held by the
    // row before it must change too, or links to "c" + id would find no target.
    if (i < 0 || i >= rowCount()) return;
    TocRow& r = row(i);
    r.rowKind = static_cast<TocRowKind>(kind);
    r.recordId = id;
    r.setComponentRow(true);
    if (dropTarget) {
        r.hasTarget = false;
        r.target.clear();
    }
    if (i > 0) {
        row(i - 1).anchorId = id;
        row(i - 1).setComponentAnchor(true);
    }
}

void CgiTocRenderer::printTableStart() { respond("<table border=0 cellspacing=0 cellpadding=0>"); }

void CgiTocRenderer::writeRows() {
    for (int i = 0; i < rowCount(); ++i) row(i).write(*this, i);
    clearRows();
    made_ = false;
}

// The leading :: is needed, as the member of the same name hides the free function.
std::unique_ptr<RootNode> CgiTocRenderer::openNavDatabase(const char* name) { return ::openNavDatabase(run_, name); }
