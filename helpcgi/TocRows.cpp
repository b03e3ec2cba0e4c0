#include "helpcgi/TocRows.h"

#include "helpcgi/CgiRun.h"
#include "helpcgi/Escape.h"
#include "helpcgi/HelpRequest.h"
#include "helpcgi/Response.h"
#include "helpdata/nodedb/RootNode.h"

namespace {

const int kRowBlock = 256;

// The arrow or document image of a row kind.
void writeImage(const CgiRun& run, TocRowKind rowKind) {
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
    respondf("\n<img border=0 src=\"../../Extract/0/main/images/%s\" alt=\"%s\">", image,
             escapeAttribute(*label).c_str());
}

bool isOpenKind(TocRowKind rowKind) {
    return rowKind == kRowCollapsed || rowKind == kRowExpanded || rowKind == kRowExpandedCurrent;
}
bool isCurrentKind(TocRowKind rowKind) { return rowKind == kRowExpandedCurrent || rowKind == kRowCurrentDocument; }

std::unique_ptr<TocRow> newRow(CgiTocRenderer::RowClass rows) {
    if (rows == CgiTocRenderer::kComponentRows) return std::make_unique<CompTocRow>();
    return std::make_unique<TocRow>();
}

void cells(int n) {
    for (int i = 0; i < n; ++i) respond("<td>&nbsp;</td>");
}

}  // namespace

void TocRow::init(TocRowKind kind, uint32_t id, uint32_t parent, int d, const char* t, const char* tg, TocLinkKind link,
                  int level, bool componentRowFlag) {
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
    rowLevel = level + levelOffset;
    setComponentRow(componentRowFlag);
}

// The rest of the title cell: the document link (its command word is
// "Extract", or the component view's), the title and the closing tags. A
// link is attribute text as the navigation page wrote it: only its quotes
// are escaped. The raw kinds are markup that the samples listing built.
void TocRow::writeTitleCell(const char* word) {
    if (hasTarget) {
        std::string link = escapeAttributeText(target);
        switch (linkKind) {
        case kLinkContent: respondf("\n<a target=\"content\" href=\"../../%s/0/%s\">", word, link.c_str()); break;
        // The component view links a project's Readme page as the plain view does.
        case kLinkReadme: respondf("\n<a target=\"content\" href=\"../../Readme/0/0/%s\">", link.c_str()); break;
        case kLinkNoTarget: respondf("\n<a href=\"../../%s/0/%s\">", word, link.c_str()); break;
        case kLinkTop: respondf("\n<a target=\"_top\" href=\"../../%s/0/%s\">", word, link.c_str()); break;
        case kLinkRawTitle: respond(target); break;
        case kLinkNone:
            hasTarget = false;
            target.clear();
            break;
        default: break;
        }
    }
    respond(title);
    if (hasTarget) respond("</a>");
    if (isCurrentKind(rowKind)) respond("</strong>");
    respond("</td></tr>\n");
}

void TocRow::write(CgiTocRenderer& r, int index) {
    int L = --rowLevel;
    respond("<tr>\n   ");
    cells(L - r.baseLevel);
    respond("\n   <td valign=\"top\" colspan=1>");
    if (anchorId) respondf("<a name=\"%u\"></a>", anchorId);
    if (linkKind == kLinkRawBefore) respondf("\n      %s", target.c_str());
    else if (rowKind == kRowCollapsed) respondf("\n      <a href=\"../%u/0#%u\">", recordId, recordId);
    else if (isOpenKind(rowKind)) respondf("\n      <a href=\"../%u/0#%u\">", parentId, recordId);
    writeImage(r.run(), rowKind);
    if (isOpenKind(rowKind)) respond("</a>");
    respond("</td>");
    respondf("\n<td valign=\"top\" colspan=%d><font size=2>", r.width + r.extraColumns + r.levelOffset - L);
    if (isCurrentKind(rowKind)) respond("<strong>");
    if (index == 0) respondf("<a name=\"%u\"></a>", recordId);
    writeTitleCell("Extract");
}

void CompTocRow::init(TocRowKind kind, uint32_t id, uint32_t parent, int d, const char* t, const char* tg,
                      TocLinkKind link, int level, bool componentRowFlag) {
    TocRow::init(kind, id, parent, d, t, tg, link, level, componentRowFlag);
    componentNumber = currentComponent;
}

void CompTocRow::write(CgiTocRenderer& r, int index) {
    if (r.linkWord.empty()) r.linkWord = r.componentView ? "ExtractC" : "Extract";
    const char* word = r.linkWord.c_str();
    int L = --rowLevel;
    respond("<tr>\n   ");
    cells(L - 1);
    respond("\n   <td valign=\"top\" colspan=1>");
    if (anchorId) respondf(componentAnchor ? "\n<a name=\"c%u\"></a>" : "\n<a name=\"%u\"></a>", anchorId);
    if (linkKind == kLinkRawBefore) {
        respondf("\n      %s", target.c_str());
    } else if (rowKind == kRowCollapsed) {
        if (componentRow) respondf("\n      <a href=\"../%u/0#c%u\">", componentNumber, recordId);
        else respondf("\n      <a href=\"../%u/%u#%u\">", componentNumber, recordId, recordId);
    } else if (isOpenKind(rowKind)) {
        if (componentRow) respondf("\n      <a href=\"../0/0#c%u\">", recordId);
        else respondf("\n      <a href=\"../%u/%u#%u\">", componentNumber, parentId, recordId);
    }
    writeImage(r.run(), rowKind);
    if (L <= 1) linkKind = kLinkNone;
    if (isOpenKind(rowKind)) respond("</a>");
    respond("</td>");
    respondf("\n<td valign=\"top\" colspan=%d><font size=2>", r.width - L + 1);
    if (isCurrentKind(rowKind)) respond("<strong>");
    if (index == 0) respondf("\n<a name=\"c%u\"></a>", recordId);
    writeTitleCell(word);
}

std::vector<std::unique_ptr<TocRow>> makeTocRows(int n, CgiTocRenderer::RowClass rows) {
    std::vector<std::unique_ptr<TocRow>> list;
    list.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) list.push_back(newRow(rows));
    return list;
}

CgiTocRenderer::CgiTocRenderer(CgiRun& run, RowClass rows) : run_(run), class_(rows) {}

void CgiTocRenderer::beginRows() {
    if (made_) return;
    made_ = true;
    rows_.clear();
    capacity_ = kRowBlock;
    count_ = 0;
}

void CgiTocRenderer::addTocRow(int kind, uint32_t id, uint32_t parent, int d, const char* title, const char* target,
                               int link, int level, bool componentRowFlag) {
    beginRows();
    // The list's capacity grows by a block of rows; a row object is made
    // when the row is added, and the array of them grows geometrically, so
    // the rows already made are moved a bounded number of times in all.
    if (static_cast<size_t>(count_) == capacity_) capacity_ += kRowBlock;
    if (static_cast<size_t>(count_) == rows_.size()) rows_.push_back(newRow(class_));
    TocRow& r = row(count_);
    r.levelOffset = levelOffset;
    r.currentComponent = currentComponentId;
    r.init(static_cast<TocRowKind>(kind), id, parent, d, title, target, static_cast<TocLinkKind>(link), level,
           componentRowFlag);
    if (count_ > 0) {
        TocRow& before = row(count_ - 1);
        before.anchorId = id;
        before.setComponentAnchor(componentRowFlag);
    }
    ++count_;
}

void CgiTocRenderer::makeComponentRow(int i, int kind, uint32_t id, bool dropTarget) {
    if (i < 0 || i >= count_) return;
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
    for (int i = 0; i < count_; ++i) row(i).write(*this, i);
    rows_.clear();
    capacity_ = 0;
    count_ = 0;
    made_ = false;
}

std::unique_ptr<RootNode> CgiTocRenderer::openNavDatabase(const char* name) { return ::openNavDatabase(run_, name); }
