// The Synch command: the frameset that a page's book names, with the
// sources of its first three frames rewritten so that it shows the page in
// its content frame and the navigation frame opened at the page's entry:
//   first frame       "../" x k + "Extract/0/" + V1
//   navigation frame  "../" x k + "Expand/" + n + "/0#" + n
//                     (component view: "ExpComp/" + component + "/" + id + "#" + id)
//   content frame     "../" x k + "Extract[C]/0/" + component + "/" + path
// where k = 3 + the "/" in the path leads from the Synch page to the product.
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
#include "helpdata/EditBuffer.h"
#include "helpdata/RootNode.h"

namespace {

const char kComponentFrameset[] = "hgcview.htm";

std::string repeat(const char* s, size_t n) {
    std::string r;
    for (size_t i = 0; i < n; ++i) r += s;
    return r;
}

}  // namespace

int handleSynch(CgiRun& run) {
    computeZipPaths(run);
    HelpRequest* req = run.request.get();
    const char* referer = cgiVariable("HTTP_REFERER");
    bool componentView = referer && std::strstr(referer, "ExtractC");
    size_t k = 3;
    for (char c : run.path) k += c == '/';
    std::unique_ptr<RootNode> db = openNavDatabase(run, nullptr);
    std::unique_ptr<Node> entry;
    if (db && db->load() && run.number != 0) {
        entry = takeLoaded(loadNode(static_cast<uint32_t>(run.number), db.get()));
    }
    Text bookName;
    if (entry) {
        std::unique_ptr<Node> book = takeLoaded(entry->loadBook());
        if (book && book->getFile()) {
            const char* f = book->getFile();
            bookName = std::string(f[0] == '$' ? f + 1 : f);
        }
    }
    if (!componentView && !bookName) showError(kMsgNoSynchFrameset, run.path);
    if (!req->mainComponentDirectory) showError(kMsgUnknownProduct, run.productName);
    EditBuffer frameset;
    bool read = componentView && readPageFile(run, kComponentFrameset, frameset);
    std::string name = componentView ? kComponentFrameset : "";
    if (!read && bookName) {
        name = *bookName;
        size_t slash = name.find('/');
        if (slash != std::string::npos && req->mainComponentName && name.substr(0, slash) == *req->mainComponentName)
            name.erase(0, slash + 1);
        read = readPageFile(run, name.c_str(), frameset);
    }
    if (!read) showError(kMsgFramesetNotInDatabase, name, textOf(run.mainArchivePath));
    std::string text(frameset.text(), static_cast<size_t>(frameset.length()));
    std::string values[3];
    size_t from = 0;
    for (std::string& v : values) {
        size_t at = findInPage(text, "src=\"", from);
        size_t end = at == std::string::npos ? at : text.find('"', at + 5);
        if (end == std::string::npos) showError(kMsgFramesetWrongFormat, name, run.path);
        v = text.substr(at + 5, end - at - 5);
        from = at + 1;
    }
    std::string up = repeat("../", k);
    std::string navigation;
    uint32_t recordId = 0, componentId = 0;
    if (componentView && entry && findCompTocNode(run, *entry, &recordId, &componentId)) {
        navigation = up + "ExpComp/" + std::to_string(componentId) + "/" + std::to_string(recordId) + "#" +
                     std::to_string(recordId);
    } else {
        std::string n = std::to_string(run.number);
        navigation = up + "Expand/" + n + "/0#" + n;
    }
    std::string first = up + "Extract/0/" + values[0];
    std::string content = up + (componentView ? "ExtractC" : "Extract") + "/0/" +
                          encodeUrlPath(run.componentName.c_str()) + "/" + encodeUrlPath(run.path.c_str());
    printContentType(nullptr);
    frameset.replaceAll(values[1].c_str(), navigation.c_str());
    frameset.replaceAll(values[0].c_str(), first.c_str());
    frameset.replaceAll(values[2].c_str(), content.c_str());
    frameset.write(responseStream());
    if (db) db->close();
    return kExitFrames;
}
