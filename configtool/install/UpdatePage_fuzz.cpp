// Fuzz target: the reader of a component's updates page ("updates/
// updates.htm"): collectDatedLinks over the page of arbitrary bytes, as two
// components' pages in turn, and parseDateTime over every line of it.
//
// Checked: the table holds at most its rows; every row's name may name a
// file of the writable directory (relative, inside it, one word) and comes
// from one of the two components; names are one row each, without regard
// to case; each call counts at least the links it added.
#include <cstdint>
#include <string>
#include <vector>

#include "configtool/install/UpdateFiles.h"
#include "configtool/markup/MarkupDocument.h"
#include "helpdata/files/FileAccess.h"
#include "helpdata/files/FileUtil.h"
#include "tests/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::scratchPath("updates.htm");
    fuzzsupport::writeFile(path, data, size);
    std::vector<DatedLink> table;
    for (int component = 0; component < 2; ++component) {
        MarkupDocument page(diskFiles(), path.c_str());
        if (!page.load()) break;
        size_t before = table.size();
        int counted = collectDatedLinks(table, page, component);
        FUZZ_CHECK(counted >= 0 && static_cast<size_t>(counted) >= table.size() - before);
    }
    FUZZ_CHECK(table.size() <= kMaxDatedLinks);
    for (size_t i = 0; i < table.size(); ++i) {
        const DatedLink& row = table[i];
        FUZZ_CHECK(row.component == 0 || row.component == 1);
        FUZZ_CHECK(isSafeRelativePath(row.href.text()) && row.href.wordCount() == 1);
        for (size_t j = 0; j < i; ++j) FUZZ_CHECK(!(lowerCopy(table[j].href) == lowerCopy(row.href)));
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        parseDateTime(RString(text.substr(at, end - at).c_str()));
        at = end + 1;
    }
    return 0;
}
