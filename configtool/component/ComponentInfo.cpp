/*
 * Keeps the record's archive reader and removes what a component left behind: its navigation
 * database and its search index. Component and index names go through usableStoredName before a
 * path built from them is used, so a refused name ends the step with a warning and nothing
 * deleted. removeIndex runs the engine's commands inside withIndexFolderAside, and deletes the
 * folder itself only after they have run.
 */
#include "configtool/component/ComponentInfo.h"

#include "configtool/run/CommandRunner.h"
#include "configtool/run/SearchCommands.h"
#include "configtool/run/ToolRun.h"
#include "helpdata/archive/ZipReader.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/files/IOException.h"
#include "platform/file.h"

// The word is cut out before the quotes are trimmed: "Docs" in quotes gives docs, while a quoted
// "two words" gives two.
RString indexNameOf(const char* text) {
    RString word = RString(text).wordAt(1);
    word.trim('"');
    return lowerCopy(word);
}

namespace {
bool usableOrWarn(const Messages& messages, bool usable, const RString& name, const char* kind) {
    if (!usable) messages.warning(kMsgNameNotPlain, name.text(), kind);
    return usable;
}
}  // namespace

bool usableStoredName(const Messages& messages, const RString& name, const char* kind) {
    return usableOrWarn(messages, isPlainName(name.text()), name, kind);
}

bool usableStoredPath(const Messages& messages, const RString& path, const char* kind) {
    return usableOrWarn(messages, isSafeRelativePath(path.text()), path, kind);
}

ComponentInfo::ComponentInfo() = default;

// Defined here, where ZipReader is a complete type; the header only declares it, and unique_ptr
// needs the full type to destroy the reader.
ComponentInfo::~ComponentInfo() = default;

void ComponentInfo::setZip(std::unique_ptr<ZipReader> reader) { zip_ = std::move(reader); }

void ComponentInfo::removeTocFile(Publication& run) {
    if (!usableStoredName(run.messages(), name, "component")) return;
    RString path = directory + "\\" + name + ".toc";
    run.remove(path.text());  // a missing file is no error
}

void withIndexFolderAside(ToolRun& tool, const RString& folder, bool keep, const std::function<void()>& commands) {
    RString saved = folder + ".save";
    bool moved = keep && tool.publication.move(folder.text(), saved.text());
    if (keep && !moved) {
        // A failed move may just mean that there is no folder, which is fine; anything but a clear
        // "absent" stops the run before the commands could reach the folder.
        platform::PathAnswer there = platform::examinePath(folder.text());
        if (there.presence != platform::Presence::kAbsent) throw IOException(folder.text(), 0, there.error);
    }
    commands();
    if (moved && !tool.publication.move(saved.text(), folder.text())) throw IOException(folder.text());
}

void ComponentInfo::removeIndex(ToolRun& tool, bool removeFiles, bool doubleByte) {
    if (indexName.length() == 0 || !usableStoredName(tool.messages, indexName, "index")) return;
    const SearchCommandSet& s = searchCommands(doubleByte);
    RString folder = directory + "\\" + indexName;
    // Without a directory the folder is unknown: the engine's commands only.
    bool files = directory.length() != 0;
    // Kept, it is out of the engine's way while it deletes the index.
    withIndexFolderAside(tool, folder, files && !removeFiles, [&] {
        runLogged(tool, s.start);
        runLogged(tool, s.remove + indexName);
        runLogged(tool, s.unmap + indexName);
    });
    if (files && removeFiles) tool.publication.removeTree(folder.text());  // a link there goes as a link
}
