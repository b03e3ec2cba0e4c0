// The renindex command: renames a search index inside its files and in the
// name of its folder.
#include <string>
#include <vector>

#include "configtool/commands/Commands.h"
#include "configtool/commands/ConfigTool.h"
#include "configtool/install/ConfigDatabase.h"
#include "configtool/search/RenIndex.h"
#include "helpdata/files/IOException.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/publish/Publication.h"
#include "platform/ascii.h"
#include "platform/file.h"

namespace {

// The folder's rename when its last component, in lower case, is the old
// name as typed: from and to (parent + old name, parent + new name), both
// empty when the folder keeps its name. A new name that differs from the
// old one only in case names the same folder here: it keeps its name.
struct FolderRename {
    std::string from, to;
    bool wanted() const { return !from.empty(); }
};

FolderRename folderRename(const RString& folder, const RString& oldName, const RString& newName) {
    std::string text = folder.text();
    size_t sep = text.rfind('\\');
    if (sep == std::string::npos) sep = text.rfind('/');
    std::string last = platform::asciiLowerCopy(sep == std::string::npos ? text : text.substr(sep + 1));
    std::string parent = sep == std::string::npos ? std::string() : text.substr(0, sep + 1);
    if (last != oldName.text() || platform::equalsIgnoringAsciiCase(oldName.text(), newName.text())) return {};
    return {parent + oldName.text(), parent + newName.text()};
}

// The directory that holds the folder ("." for a name alone).
RString parentOf(const RString& folder) {
    std::string text = folder.text();
    size_t sep = text.find_last_of("/\\");
    if (sep == std::string::npos) return ".";
    return sep == 0 ? RString("/") : RString(text.substr(0, sep).c_str());
}

}  // namespace

ExitStatus cmdRenIndex(ConfigTool& tool) {
    if (tool.wordCount() < 4) return printUsage(tool, true);
    RString oldName = tool.words[1].c_str();
    RString newName = tool.words[2].c_str();
    RString folder = tool.words[3].c_str();
    // A name that does not fit the 8-byte field would be cut or never match:
    // refused before anything is touched.
    for (const RString* name : {&oldName, &newName}) {
        if (!indexNameFits(*name)) {
            tool.messages.error(kMsgInvalidIndexName, name->text());
            return kExitFailed;
        }
    }
    std::vector<RString> folders;
    std::vector<RString> files = listIndexFiles(folder, &folders);
    if (files.empty()) {
        tool.messages.warning(kMsgNoIndexFilesToRename, folder.text());
        return kExitNoIndexFilesToRename;
    }
    // Nothing is patched through a link (message 121), as in every other
    // command: none on the way from the help directory along a relative
    // folder, nor from an absolute folder's parent, down to each file.
    std::string typed = folder.text();
    while (typed.size() > 1 && (typed.back() == '/' || typed.back() == '\\')) typed.pop_back();
    bool absolute = !typed.empty() && (typed[0] == '/' || typed[0] == '\\');
    RString from = absolute ? parentOf(typed.c_str()) : RString("");  // "": named as typed
    RString way = absolute ? RString(typed.substr(typed.find_last_of("/\\") + 1).c_str()) : RString(typed.c_str());
    for (const std::vector<RString>* names : {&folders, &files})
        for (const RString& name : *names) Publication::refuseLinkOnTheWay(from, way + "\\" + name, true);
    // The patched files are a run's changes, journaled beside kohelp.cfg,
    // and, when the run changes names outside the help directory, beside the
    // topmost of them too: the folder's parent when the folder is renamed,
    // else the folder itself (nothing when that is the help directory or
    // lies below it).
    FolderRename rename = folderRename(folder, oldName, newName);
    RString workRoot = rename.wanted() ? parentOf(folder) : folder;
    if (tool.publication.begin(configPath(tool).text()) != Publication::RunStart::kBegun ||
        tool.publication.workBelow(workRoot.text()) != Publication::RunStart::kBegun) {
        tool.messages.error(kMsgComponentDirectoryNotFound);
        return kExitFailed;
    }
    // All files are patched and in place before the folder that holds them
    // is renamed, as a step of the run (taking the run back renames it
    // back); the run ends (its journal saying so) only after that, so a run
    // killed in between is taken back whole.
    {
        Publication::AtOnce atOnce(tool.publication);
        for (const RString& file : files) renameIndexInFile(tool, oldName, newName, folder, file);
    }
    if (rename.wanted() && !tool.publication.move(rename.from.c_str(), rename.to.c_str()))
        throw IOException(folder.text());
    return kExitOk;
}
