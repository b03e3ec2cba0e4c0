// The Synch command: the frameset that a page's book names, with the
// sources of its first three frames rewritten so that it shows the page in
// its content frame and the navigation frame opened at the page's entry:
//   first frame       "../" x k + "Extract/0/" + V1
//   navigation frame  "../" x k + "Expand/" + n + "/0#" + n
//                     (component view: "ExpComp/" + component + "/" + id + "#" + id)
//   content frame     "../" x k + "Extract[C]/0/" + component + "/" + path
// where k = 3 + the "/" in the path leads from the Synch page to the product.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "helpcgi/CgiRun.h"
#include "helpcgi/ErrorPage.h"
#include "helpcgi/Escape.h"
#include "helpcgi/Handlers.h"
#include "helpcgi/HelpRequest.h"
#include "helpcgi/NavFrames.h"
#include "helpcgi/Response.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/nodedb/RootNode.h"

namespace {

constexpr char kSourceAttribute[] = "src=\"";
constexpr size_t kSourceLength = sizeof kSourceAttribute - 1;

const char kComponentFrameset[] = "hgcview.htm";

std::string repeat(const char* s, size_t n) {
    std::string r;
    for (size_t i = 0; i < n; ++i) r += s;
    return r;
}

// "../" from the Synch page up to the product's level: three, and one for
// each "/" of the page's path.
const size_t kSynchDepth = 3;

// The frameset that the entry's book names: its file string without a
// leading "$"; unset without a book or a file string.
Text bookFramesetName(Node* entry) {
    if (!entry) return Text();
    std::unique_ptr<Node> book = takeLoaded(entry->loadBook());
    if (!book || !book->getFile()) return Text();
    const char* f = book->getFile();
    return std::string(f[0] == '$' ? f + 1 : f);
}

// Reads the frameset into buffer: in the component view "hgcview.htm"
// first; else, or when that is missing, the book's frameset (a name under
// the main component's own directory loses that directory). Returns the
// name read in name; a frameset found nowhere is answered with
// kMsgFramesetNotInDatabase (17).
StepAnswer readFrameset(const CgiRun& run, bool componentView, const Text& bookName, EditBuffer& buffer,
                        std::string& name) {
    bool read = componentView && readPageFile(run, kComponentFrameset, buffer);
    name = componentView ? kComponentFrameset : "";
    if (!read && bookName) {
        name = *bookName;
        size_t slash = name.find('/');
        const Text& mainName = run.request->mainComponentName;
        if (slash != std::string::npos && mainName && name.substr(0, slash) == *mainName) name.erase(0, slash + 1);
        read = readPageFile(run, name.c_str(), buffer);
    }
    if (!read) return showError(run, kMsgFramesetNotInDatabase, name, textOf(run.mainArchivePath));
    return std::nullopt;
}

// The values of the frameset's first three "src=\"" (either case); fewer
// are answered with kMsgFramesetWrongFormat (36).
struct FrameSources {
    std::string first, navigation, content;
};

StepAnswer frameSources(const CgiRun& run, const EditBuffer& frameset, const std::string& name, FrameSources& sources) {
    std::string text(frameset.text(), static_cast<size_t>(frameset.length()));
    size_t from = 0;
    for (std::string* v : {&sources.first, &sources.navigation, &sources.content}) {
        size_t at = findInPage(text, kSourceAttribute, from);
        size_t end = at == std::string::npos ? at : text.find('"', at + kSourceLength);
        if (end == std::string::npos) return showError(run, kMsgFramesetWrongFormat, name, run.path);
        *v = text.substr(at + kSourceLength, end - at - kSourceLength);
        from = at + 1;
    }
    return std::nullopt;
}

// The navigation frame's new source: the component view at the entry's
// component when it has one, else Expand at the request's entry.
std::string navigationSource(const CgiRun& run, bool componentView, Node* entry, const std::string& up) {
    uint32_t recordId = 0, componentId = 0;
    if (componentView && entry && findCompTocNode(run, *entry, &recordId, &componentId))
        return up + "ExpComp/" + std::to_string(componentId) + "/" + std::to_string(recordId) + "#" +
               std::to_string(recordId);
    std::string n = std::to_string(run.number);
    return up + "Expand/" + n + "/0#" + n;
}

}  // namespace

CgiExitStatus handleSynch(CgiRun& run) {
    computeZipPaths(run);
    const char* referer = cgiVariable(run, "HTTP_REFERER");
    bool componentView = referer != nullptr && std::strstr(referer, "ExtractC") != nullptr;
    size_t k = kSynchDepth;
    k += static_cast<size_t>(std::count(run.path.begin(), run.path.end(), '/'));
    std::unique_ptr<RootNode> db = openNavDatabase(run, nullptr);
    std::unique_ptr<Node> entry;
    if (db && db->load() && run.number != 0) entry = takeLoaded(loadNode(static_cast<uint32_t>(run.number), db.get()));
    Text bookName = bookFramesetName(entry.get());
    if (!componentView && !bookName) return showError(run, kMsgNoSynchFrameset, run.path);
    if (!run.request->mainComponentDirectory) return showError(run, kMsgUnknownProduct, run.productName);
    EditBuffer frameset;
    std::string name;
    if (StepAnswer answered = readFrameset(run, componentView, bookName, frameset, name)) return *answered;
    FrameSources old;
    if (StepAnswer answered = frameSources(run, frameset, name, old)) return *answered;
    std::string up = repeat("../", k);
    std::string navigation = navigationSource(run, componentView, entry.get(), up);
    std::string first = up + "Extract/0/" + old.first;
    std::string content = up + (componentView ? "ExtractC" : "Extract") + "/0/" +
                          encodeUrlPath(run.componentName.c_str()) + "/" + encodeUrlPath(run.path.c_str());
    if (StepAnswer answered = refuseUnreadHelpData(run)) return *answered;
    printContentType(nullptr);
    frameset.replaceAll(old.navigation.c_str(), navigation.c_str());
    frameset.replaceAll(old.first.c_str(), first.c_str());
    frameset.replaceAll(old.content.c_str(), content.c_str());
    frameset.write(responseStream());
    return kExitFrames;
}
