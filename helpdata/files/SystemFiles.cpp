/*
 * Decides by string comparison alone, without looking at the disk, whether a path ends in the name
 * of a help system file. isSystemFileName cuts out the last component, compares it whole with the
 * kFiles rows that the chosen kind admits, and then tests it against kEndings, which count under
 * either kind.
 */
#include "helpdata/files/SystemFiles.h"

#include <cstring>
#include <string>

#include "helpdata/files/FileUtil.h"
#include "platform/ascii.h"

const char kJournalName[] = "kohelp.jnl";

namespace {

struct SystemFile {
    const char* name;
    SystemFiles kind;  // kNeverServed, or a control file of kohcfg's
};

const SystemFile kFiles[] = {
    {"kohelp.cfg", SystemFiles::kNeverServed},       {kJournalName, SystemFiles::kNeverServed},
    {"kohwebx.cat", SystemFiles::kNeverServed},      {"kohwebx.exe", SystemFiles::kNeverServed},
    {"kohwebx", SystemFiles::kNeverServed},          {"helpcfg.htm", SystemFiles::kWithControlFiles},
    {"hgssrch.htm", SystemFiles::kWithControlFiles}, {"hgcsrch.htm", SystemFiles::kWithControlFiles},
};
// Navigation databases and archives, by their names' endings.
const char* const kEndings[] = {".toc", ".zip"};

}  // namespace

bool isSystemFileName(const char* path, SystemFiles which) {
    if (!path) return false;
    // For "sub/kohelp.cfg/" end starts at 15 and drops to 14 past the trailing slash; start then
    // walks back to 4, which leaves "kohelp.cfg".
    size_t end = std::strlen(path);
    while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
    size_t start = end;
    while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') --start;
    std::string name(path + start, end - start);
    for (const SystemFile& f : kFiles)
        if ((f.kind == SystemFiles::kNeverServed || which == SystemFiles::kWithControlFiles) &&
            platform::equalsIgnoringAsciiCase(name.c_str(), f.name))
            return true;
    for (const char* ending : kEndings)
        if (hasNameEnding(name.c_str(), ending)) return true;
    return false;
}
