#include "configtool/install/UpdateFiles.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "configtool/install/InstallUnit.h"
#include "configtool/markup/Element.h"
#include "configtool/markup/MarkupDocument.h"
#include "configtool/markup/TagTable.h"
#include "configtool/run/ToolRun.h"
#include "helpdata/archive/ZipReader.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/files/SystemFiles.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/publish/MemberFile.h"
#include "helpdata/publish/Publication.h"
#include "platform/file.h"
#include "platform/path.h"

namespace {

const char kUpdatesPage[] = "updates/updates.htm";
const char kUpdatesFolder[] = "updates/";

// A link target that may name a file of the writable directory and an item
// of the blank-separated list of update files.
bool isUsableTarget(const RString& target) {
    return isSafeRelativePath(target.text()) && target.wordCount() == 1 && !target.contains("\t");
}

// The run of text and blank elements right after the link's end tag.
RString dateTextAfter(Element* link) {
    RString text;
    Element* end = link->matchingEnd(kTagA);
    if (!end) return text;
    for (Element* e = end->next(); e && (e->kind() == kText || e->kind() == kBlank); e = e->next())
        text += e->kind() == kText ? e->text() : RString(" ");
    return text;
}

long numberAt(const RString& words, int n) { return std::atol(words.wordAt(n).text()); }

// A name as the update-file lists compare it: exactly as spelled (what an
// update installed is known by its exact name), with "/" separators.
std::string listForm(const RString& name) {
    std::string form = name.text();
    for (char& ch : form)
        if (ch == '\\') ch = '/';
    return form;
}

// The last component of a path, either separator.
std::string lastName(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

bool listed(const RString& list, const RString& name) {
    std::string wanted = listForm(name);
    for (int i = 1; i <= list.wordCount(); ++i)
        if (listForm(list.wordAt(i)) == wanted) return true;
    return false;
}

// An update file makes a new file of the writable directory or replaces
// the one that an earlier update installed there under its exact name
// (listed in earlier); a file of the help system it never replaces, nor any
// other file, one whose name differs only in case included.
bool mayInstall(Publication& run, const RString& target, const RString& path, const RString& earlier) {
    if (isSystemFileName(target.text(), SystemFiles::kWithControlFiles)) return false;
    bool there = run.exists(path.text()) || platform::isSymbolicLink(path.text());
    return !there || (listed(earlier, target) && namesFileExactly(path) && !platform::isDirectory(path.text()));
}

}  // namespace

bool namesFileExactly(const RString& path) {
    return lastName(platform::resolvedPath(path.text())) == lastName(platform::separatorsToHost(path.text()));
}

void removeInstalledUpdate(Publication& run, const Messages& messages, const RString& directory, const RString& name) {
    // The list is read from the configuration: only names inside the
    // directory are deleted, and never a file of the system.
    if (!usableStoredPath(messages, name, "update file") ||
        isSystemFileName(name.text(), SystemFiles::kWithControlFiles))
        return;
    if (namesFileExactly(directory + "\\" + name)) run.removeIn(directory, name);
}

int collectDatedLinks(std::vector<DatedLink>& table, MarkupDocument& page, int component) {
    Element* list = page.first()->nextStartTagWithId(kTagUl);
    if (!list) return 0;
    Element* listEnd = list->nextEndTagWithId(kTagUl);
    int counted = 0;
    for (Element* link = list->nextStartTagBefore(kTagA, listEnd); link;
         link = link->nextStartTagBefore(kTagA, listEnd)) {
        RString target = link->getAttribute("href");
        target.trim('"');
        target.trim('\'');
        if (!isUsableTarget(target)) continue;
        ++counted;
        double time = static_cast<double>(parseDateTime(dateTextAfter(link)));
        // Once the table is full, no row changes any more.
        if (table.size() >= kMaxDatedLinks) continue;
        // Names that differ only in case are one file on this system.
        DatedLink* row = nullptr;
        for (DatedLink& r : table)
            if (lowerCopy(r.href) == lowerCopy(target)) row = &r;
        if (row) {
            if (time > row->time) {
                row->time = time;
                row->component = component;
                row->href = target;
            }
        } else {
            table.push_back(DatedLink{time, component, target});
        }
    }
    return counted;
}

// The calendar's and the clock's bounds and the two-digit years are plain
// numbers here.
// NOLINTBEGIN(readability-magic-numbers)
int64_t parseDateTime(const RString& given) {
    RString text = given;
    text.toLower();
    text.trim();
    std::time_t now = std::time(nullptr);
    std::tm date = *std::localtime(&now);
    date.tm_hour = date.tm_min = date.tm_sec = 0;
    long hour = 0;
    bool afternoon = false;
    for (int i = 1; i <= text.wordCount(); ++i) {
        RString word = text.wordAt(i);
        if (word.contains("/")) {
            RString parts = word;
            parts.replace("/", " ");
            long year = numberAt(parts, 1), month = numberAt(parts, 2), day = numberAt(parts, 3);
            if (year < 98) year += 2000;
            else if (year == 98 || year == 99) year += 1900;
            if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
            date.tm_year = static_cast<int>(year - 1900);
            date.tm_mon = static_cast<int>(month - 1);
            date.tm_mday = static_cast<int>(day);
        } else if (word.contains(":")) {
            RString parts = word;
            parts.replace(":", " ");
            hour = numberAt(parts, 1);
            if (hour < 0 || hour > 24) hour = 0;
            long minutes = numberAt(parts, 2);
            date.tm_min = minutes < 0 || minutes > 59 ? 0 : static_cast<int>(minutes);
            if (parts.wordCount() >= 3) {
                long seconds = numberAt(parts, 3);
                date.tm_sec = seconds < 0 || seconds > 59 ? 0 : static_cast<int>(seconds);
            }
            if (word.contains("p") && hour <= 12) afternoon = true;
        } else if (word.contains("p")) {
            afternoon = true;
        }
    }
    if (hour == 12 && !afternoon) hour = 0;
    if (hour < 12 && afternoon) hour += 12;
    date.tm_hour = static_cast<int>(hour % 24);
    date.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&date));
}
// NOLINTEND(readability-magic-numbers)

void InstallUnit::reportHeldRefusals() {
    for (const auto& refused : heldRefusals)
        tool->messages.warning(kMsgUpdateFileRefused, refused.first.text(), refused.second.text());
    heldRefusals.clear();
}

UnitStep InstallUnit::installUpdates() {
    if (components.empty()) return kStepFailed;
    // What the unit's list held before: the files earlier updates installed.
    RString earlier = generatedFiles;
    generatedFiles = "";
    std::vector<DatedLink> table;
    RString intermediate = writableDir + "\\up.htm";
    for (int i = 0; i < componentCount(); ++i) {
        ComponentInfo& c = component(i);
        EditBuffer page;
        if (!c.zip() || c.zip()->loadMember(page, kUpdatesPage) != ZipReader::kRead) continue;
        // A copy of its own beside "up.htm", never a file planted there.
        ScratchFile copy = writeMemberCopyBeside(tool->publication, page, intermediate.text(), false);
        MarkupDocument document(tool->publication, copy.path().c_str());
        if (document.load() && collectDatedLinks(table, document, i) == 0)
            tool->messages.warning(kMsgNoValidUpdateEntries, c.name.text());
    }
    for (const DatedLink& row : table) {
        ComponentInfo& c = component(row.component);
        EditBuffer data;
        if (c.zip()->loadMember(data, (kUpdatesFolder + row.href).text()) != ZipReader::kRead) continue;
        Publication::refuseLinkOnTheWay(writableDir, row.href, false);
        RString path = writableDir + "\\" + row.href;
        if (!mayInstall(tool->publication, row.href, path, earlier)) {
            if (refusalsHeld) heldRefusals.emplace_back(row.href, c.name);
            else tool->messages.warning(kMsgUpdateFileRefused, row.href.text(), c.name.text());
            continue;
        }
        writeMemberFile(tool->publication, data, path.text());
        generatedFiles += row.href + " ";
    }
    return kStepDone;
}
