#include "configtool/navigation/NavigationMerge.h"

#include <memory>
#include <string>

#include "configtool/navigation/NavigationImport.h"
#include "helpdata/EditBuffer.h"
#include "helpdata/FileUtil.h"
#include "helpdata/IOException.h"
#include "helpdata/MemberFile.h"
#include "helpdata/MemoryRootNode.h"
#include "helpdata/Messages.h"
#include "helpdata/Node.h"
#include "helpdata/RootNode.h"
#include "helpdata/ZipReader.h"
#include "platform/file.h"

namespace {

bool isSite(const Node* n) { return n->type >= kSiteBefore && n->type <= kSiteUnder; }

// Puts the navigation of the component archive at archivePath into
// databasePath: its prebuilt "control/nav.toc", else its converted
// "control/nav.htm"; nothing when it has neither.
void extractArchiveNavigation(const RString& archivePath, const RString& databasePath) {
    ZipReader archive(archivePath.text());
    EditBuffer member;
    if (archive.loadMember(member, "control/nav.toc") == ZipReader::kRead) {
        writeMemberFile(member, databasePath.text());
    } else if (archive.loadMember(member, "control/nav.htm") == ZipReader::kRead) {
        std::string page = writeTemporaryMemberFile(member, "nav");
        importNavHtmFile(page.c_str(), databasePath.text(), 1);
        platform::removeFile(page.c_str());
    }
}

// Places the first site reachable from the top-level node top (itself, its
// subtree, its following siblings with theirs) whose file the target has.
void placeFirstSite(RootNode& target, Node* top) {
    Node* site = isSite(top) ? top : top->firstSite(nullptr);
    while (site) {
        if (Node* found = target.findByFile(site->getFile(), -1)) {
            found->attachSite(site);
            delete found;
            break;
        }
        errorMessage(21, site->getFile() ? site->getFile() : "", site->getTitle() ? site->getTitle() : "");
        Node* next = site->firstSite(site);
        if (site != top) delete site;
        site = next;
    }
    if (site != top) delete site;
}

}  // namespace

void mergeNavigation(RString targetPath, RString sourcePath) {
    if (targetPath.contains(".zip") || targetPath.contains(".ZIP")) {
        RString archivePath = targetPath;
        targetPath.replace(".zip", ".toc").replace(".ZIP", ".toc");
        extractArchiveNavigation(archivePath, targetPath);
    }
    if (sourcePath.contains(".htm") || sourcePath.contains(".HTM")) {
        importNavHtmFile(sourcePath.text(), nullptr, 0);
        sourcePath.replace(".htm", ".toc").replace(".HTM", ".toc");
    }

    // The target is edited in memory and written whole when it is closed:
    // closing rebuilds its hash chains, a walk over every record.
    auto target = std::make_unique<MemoryRootNode>(targetPath.text(), &kNavigationLayout, RootNode::kUpdate);
    // A file that exists but cannot be opened for update may hold entries:
    // it is not replaced.
    if (target->openFailed()) throw IOException(targetPath.text());
    if (target->firstChildId == 0) {
        target.reset();
        copyFile(sourcePath.text(), targetPath.text());
        return;
    }

    RootNode source(sourcePath.text(), &kNavigationLayout, RootNode::kRead);
    WalkBudget budget(&source);
    Node* top = source.firstChildId ? loadNode(source.firstChildId, &source) : nullptr;
    while (top && budget.step()) {
        placeFirstSite(*target, top);
        uint32_t next = top->nextId;
        delete top;
        top = next ? loadNode(next, &source) : nullptr;
    }
    delete top;
    target->close();
    source.close();
}

int importNavHtmFile(const char* pagePath, const char* databasePath, int componentNumber) {
    RString page(pagePath);
    RString database;
    if (databasePath) {
        database = databasePath;
    } else {
        unsigned at = page.indexOf(".htm");
        if (!at) at = page.indexOf(".HTM");
        database = (at ? page.substring(1, at - 1) : page) + ".toc";
    }
    RString index;
    RString heading;
    return loadNavHtm(page, database, index, heading, componentNumber, "");
}
