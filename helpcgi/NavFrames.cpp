/*
 * Renders a table of contents or a component view between the two halves of a page template, and
 * holds the title and text searches that go with it. Both handlers send the content type first,
 * open their database, compute the archive paths, read the template from the main archive, print
 * its head, render the rows, close the table and print the tail. When the template can't be used,
 * built-in page text takes the place of both halves. Ownership of the navigation database may pass
 * to the entry being rendered.
 */
#include "helpcgi/NavFrames.h"

#include <cstring>
#include <memory>

#include "helpcgi/CgiRun.h"
#include "helpcgi/ErrorPage.h"
#include "helpcgi/Handlers.h"
#include "helpcgi/HelpRequest.h"
#include "helpcgi/RequestParts.h"
#include "helpcgi/Response.h"
#include "helpcgi/TocBuilder.h"
#include "helpcgi/TocRows.h"
#include "helpdata/archive/ZipReader.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/nodedb/ConfigNodes.h"
#include "helpdata/nodedb/RootNode.h"
#include "helpdata/nodedb/SiblingWalk.h"

namespace {

const char kNavMarker[] = "<!--nav-->";

// Needs computeZipPaths to have run. A missing archive path, a member that can't be loaded and a
// page without the marker all give an unused template, which callers answer with built-in text.
PageTemplate readTemplate(const CgiRun& run, const char* member) {
    const char* archive = textOf(run.mainArchivePath);
    if (!archive) return PageTemplate();
    EditBuffer page;
    ZipReader zip(run.files, archive);
    if (zip.loadMember(page, member) != ZipReader::kRead) return PageTemplate();
    return splitTemplate(page.text(), static_cast<size_t>(page.length()));
}

// An owning handle of what findChildByTitle finds in db: a newly loaded
// top-level entry, or for "Root" db's own root, and then the handle takes db
// over.
std::unique_ptr<Node> takeChildByTitle(std::unique_ptr<RootNode>& db, const char* title) {
    NodeRef found = findChildByTitle(*db, title);
    // A borrowed result is db itself, which already has an owner. Moving that owner out keeps a
    // single one, and leaves db empty.
    if (found.isBorrowed()) return std::move(db);
    return found.releaseOwned();
}

// The entry Expand renders: by record id; by title (number "root", "+" for
// blanks); by file (number "fileroot"); else the database's root, that is
// db itself, moved into the handle.
std::unique_ptr<Node> expandEntry(const CgiRun& run, std::unique_ptr<RootNode>& db) {
    // A nonzero number wins over the words below, which requestNumber reads as 0. An entry loaded
    // here belongs to db, so db has to stay open while it is rendered.
    if (run.number != 0) return loadNode(static_cast<uint32_t>(run.number), db.get());
    if (run.numberText == "root") {
        std::string title = run.path;
        for (char& c : title)
            if (c == '+') c = ' ';
        return takeChildByTitle(db, title.c_str());
    }
    if (run.numberText == "fileroot") return db->findByFile(run.path.c_str(), -1);
    // After this move the caller's db is NULL, and the database lives on through the returned
    // entry alone.
    return std::move(db);
}

// The closing line's last table narrows by 5 for each level of the width.
const int kClosingTableWidth = 155;
const int kLevelWidth = 5;

// For a width of 3 the last table is 155 - 5 * 3 = 140 wide. The renderer's width is read here, so
// this follows renderToc.
void printClosingLine(const TocRenderer& r) {
    respondf(
        "\n<tr><td colspan=%d></td><td><table cellspacing=0 cellpadding=0 width=%d><tr><td></td></tr></table>"
        "</td></tr></table>",
        r.width, kClosingTableWidth - kLevelWidth * r.width);
}

}  // namespace

NodeRef findChildByTitle(RootNode& db, const char* title) {
    if (!title || !*title) return nullptr;
    // Tested before the entries, so a top-level entry that is itself titled "Root" is not reached.
    if (std::strcmp(title, "Root") == 0) return NodeRef::borrowed(&db);
    SiblingWalk walk = children(db);
    for (Node* n : walk)
        if (n->getTitle() && std::strcmp(n->getTitle(), title) == 0) return NodeRef(walk.take());
    return nullptr;
}

PageTemplate splitTemplate(const char* text, size_t length) {
    PageTemplate t;
    if (!text) return t;
    std::string s(text, length);
    size_t at = s.find(kNavMarker);
    if (at == std::string::npos) return t;
    t.used = true;
    t.head = s.substr(0, at);
    // Skips the marker's ten characters and the one after it, such as a line break: in
    // "a<!--nav-->\nb" the marker is at 1, so the tail starts at 12 with "b". A marker at the very
    // end leaves the tail empty.
    size_t tail = at + std::strlen(kNavMarker) + 1;
    if (tail < s.size()) t.tail = s.substr(tail);
    return t;
}

size_t findInPage(const std::string& text, const char* search, size_t from) {
    std::string upper = search;
    upperInPlace(&upper[0]);
    size_t a = text.find(search, from);
    size_t b = text.find(upper, from);
    // npos is the largest size_t, so the smaller offset is the one found, or npos if neither is.
    // In "x<BODY><body>" a search for "<body>" gives 7 and 1, hence 1. Mixed case such as "<Body>"
    // is not matched.
    return a < b ? a : b;
}

CgiExitStatus handleExpand(CgiRun& run) {
    loadNavLabels(LabelGroup::kTocLabels);
    // Sent before anything can fail, so that the error pages below follow a header.
    printContentType(nullptr);
    std::unique_ptr<RootNode> db = openNavDatabase(run, nullptr);
    if (!db) return showError(run, kMsgUnknownProduct, run.productName);
    // From here on db may be empty, so the code below works on entry alone. entry is declared
    // after db and therefore destroyed before it.
    std::unique_ptr<Node> entry = expandEntry(run, db);
    if (!entry || !entry->load()) return showError(run, kMsgTocEntryNotFound, run.numberText);
    if (entry->recordId == 0 && entry->firstChildId == 0) entry->firstChildId = 1;
    computeZipPaths(run);
    CgiTocRenderer renderer(run, CgiTocRenderer::kPlainRows);
    renderer.requestedEntryId = static_cast<uint32_t>(run.number);
    renderer.baseLevel = 0;
    PageTemplate page = readTemplate(run, "control/prodview.htm");
    if (page.used) {
        respond(page.head);
        renderer.baseLevel = 1;
    } else {
        respond(cgiMessage(kMsgPageHeader));
        renderer.baseLevel = 2;
        renderer.extraColumns = 1;
    }
    renderer.levelOffset = 1;
    renderToc(renderer, *entry, false);
    printClosingLine(renderer);
    respond(page.used ? page.tail : std::string("\n</body></html>\n"));
    return kExitFrames;
}

CgiExitStatus handleExpComp(CgiRun& run) {
    CgiTocRenderer renderer(run, CgiTocRenderer::kComponentRows);
    loadNavLabels(LabelGroup::kTocLabels);
    printContentType(nullptr);
    renderer.componentView = true;
    renderer.baseLevel = 1;
    std::unique_ptr<RootNode> config = openCgiConfig(run.files);
    // Without a component name computeZipPaths sets the main archive path alone.
    if (run.request) run.request->componentName.reset();
    renderer.requestedComponentId = static_cast<uint32_t>(run.number);
    // In this command the number names the component and the path carries the entry's record id; a
    // path that doesn't start with a number gives 0.
    renderer.requestedEntryId = static_cast<uint32_t>(requestNumber(run.path.c_str()));
    std::unique_ptr<ProductNode> product = findProduct(*config, run.productName.c_str(), 1);
    if (!product) return showError(run, kMsgUnknownProduct, run.productName);
    product->level = 0;
    computeZipPaths(run);
    PageTemplate page = readTemplate(run, "control/compview.htm");
    respond(page.used ? page.head : cgiMessage(kMsgPageHeader));
    renderer.baseLevel = -1;
    if (product->type & kLanguageTypeBit) {
        std::string word = lowerCopy(RString(run.languageWord.c_str())).text();
        // An NLS product shows the components of one language: the first child that matches the
        // run's word without case. If none matches, the page has no rows between head and closing
        // line.
        for (Node* child : SiblingWalk(product->firstChildId, config.get())) {
            if (child->getFile() != nullptr && lowerCopy(RString(child->getFile())) == word.c_str()) {
                child->parentId = 0;
                renderToc(renderer, *child, false);
                break;
            }
        }
    } else {
        renderToc(renderer, *product, false);
    }
    printClosingLine(renderer);
    respond(page.used ? page.tail : std::string("</table></body></html>"));
    config->close();
    return kCgiExitOk;
}
