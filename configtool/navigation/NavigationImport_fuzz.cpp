// Fuzz target: the navigation import (loadNavHtm and both conversions) of a
// navigation page of arbitrary bytes.
//
// Input: byte 0 bit 0 runs the older conversion (OLDIMPORT); bit 1 gives no
// archive, so include directives name files (the scratch folder, the
// current directory during the import, holds the same pages as the
// archive). The rest is the
// page. Included pages: "sub.htm" (a list, and an include of
// "control/deeper.htm" under a link base), "deeper.htm" (a site list) and
// "self.htm" (which includes itself).
//
// Checked: the result is one of the import's; the index name has no
// lower-case letter; when a database was written, it is one: its first
// top-level record is there exactly when entries were written, and every
// entry reachable from it through next and first-child links reads, has a
// type of 0 to 3, the caller's component number and its parent's record id,
// and the walk ends within the database's bound.
#include <cstdint>
#include <string>
#include <vector>

#include "configtool/navigation/NavigationImport.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/files/IOException.h"
#include "helpdata/nodedb/RecordFormat.h"
#include "helpdata/nodedb/RootNode.h"
#include "platform/environment.h"
#include "tests/support/FuzzSupport.h"
#include "tests/support/TestRun.h"

namespace {

using fuzzsupport::scratchPath;
using fuzzsupport::writeFile;

const std::vector<std::pair<std::string, std::string>>& includedPages() {
    static const std::vector<std::pair<std::string, std::string>> pages = {
        {"sub.htm",
         "<html><body><ul><li><a href=\"a.htm#x\">A</a><li>!deeper.htm(base/dir) Deeper<li>"
         "<a href=\"$b.htm\">B</a></ul><ul><li>second list</ul></body></html>"},
        {"control/deeper.htm", "<html><body><ol><li>_Under A\n<ul><li><a href=\"c.htm\">C</a></ul></ol></body></html>"},
        {"self.htm", "<html><body><ul><li>!self.htm Again</ul></body></html>"},
    };
    return pages;
}

void checkDatabase(const std::string& path, NavImportResult result, int component) {
    RootNode db(diskFiles(), path.c_str(), &kNavigationLayout);
    FUZZ_CHECK((result == kNavEntriesWritten) == (db.firstChildId != 0));
    std::vector<std::pair<uint32_t, uint32_t>> pending;  // record, its parent
    if (db.firstChildId) pending.push_back({db.firstChildId, 0});
    WalkBudget budget(&db);
    while (!pending.empty()) {
        FUZZ_CHECK(budget.step());
        std::pair<uint32_t, uint32_t> at = pending.back();
        pending.pop_back();
        std::unique_ptr<Node> n(loadNode(at.first, &db));
        FUZZ_CHECK(n && n->isLoaded());
        FUZZ_CHECK(n->type >= 0 && n->type <= 3);
        FUZZ_CHECK(static_cast<int>(n->componentNumber) == component);
        FUZZ_CHECK(n->parentId == at.second);
        if (n->nextId) pending.push_back({n->nextId, at.second});
        if (n->firstChildId) pending.push_back({n->firstChildId, n->recordId});
    }
    FUZZ_CHECK(!db.isDamaged());
    db.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string archive = [] {
        std::string path = scratchPath("comp.zip");
        writeFile(path, fuzzsupport::storedArchive(includedPages()));
        FUZZ_CHECK(platform::makeDirectory(scratchPath("control").c_str()));
        for (const auto& page : includedPages()) writeFile(scratchPath(page.first), page.second);
        writeFile(scratchPath("deeper.htm"), includedPages()[1].second);
        return path;
    }();
    if (size == 0) return 0;
    if (data[0] & 1) platform::setEnvironment("OLDIMPORT", "1");
    else platform::unsetEnvironment("OLDIMPORT");
    const std::string page = scratchPath("nav.htm");
    const std::string database = scratchPath("nav.toc");
    writeFile(page, data + 1, size - 1);
    TestRun run;
    fuzzsupport::quietMessages(run.messages);
    RString indexName, heading;
    const int component = 3;
    NavImportResult result = kNavImportFailed;
    bool raised = false;
    // Included files are named relative to the current directory.
    const std::string here = platform::currentDirectory();
    FUZZ_CHECK(platform::changeDirectory(fuzzsupport::scratch().c_str()));
    try {
        result = loadNavHtm(run.publication, page.c_str(), database.c_str(), indexName, heading, component,
                            (data[0] & 2) ? RString() : RString(archive.c_str()));
    } catch (const IOException&) {
        raised = true;  // a value that does not fit its field
    }
    FUZZ_CHECK(platform::changeDirectory(here.c_str()));
    if (!raised) {
        FUZZ_CHECK(result == kNavEntriesWritten || result == kNavNoEntries || result == kNavImportFailed ||
                   result == kNavRecursiveInclude);
        for (const char* c = indexName.text(); *c; ++c) FUZZ_CHECK(!(*c >= 'a' && *c <= 'z'));
        if (result == kNavEntriesWritten || result == kNavNoEntries) checkDatabase(database, result, component);
    }
    platform::removeFile(database.c_str());
    fuzzsupport::forgetChanges(run.publication);
    return 0;
}
