#include "configtool/component/ComponentInfo.h"

#include "configtool/run/CommandRunner.h"
#include "configtool/run/SearchCommands.h"
#include "configtool/run/ToolRun.h"
#include "helpdata/archive/ZipReader.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/files/IOException.h"
#include "platform/file.h"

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

ComponentInfo::~ComponentInfo() = default;

void ComponentInfo::setZip(std::unique_ptr<ZipReader> reader) { zip_ = std::move(reader); }

void ComponentInfo::removeTocFile(Publication& run) {
    if (!usableStoredName(run.messages(), name, "component")) return;
    RString path = directory + "\\" + name + ".toc";
    run.remove(path.text());  // a missing file is no error
}

void ComponentInfo::removeIndex(ToolRun& tool, bool removeFiles, bool doubleByte) {
    if (indexName.length() == 0 || !usableStoredName(tool.messages, indexName, "index")) return;
    const SearchCommandSet& s = searchCommands(doubleByte);
    RString folder = directory + "\\" + indexName;
    RString saved = folder + ".save";
    // Without a directory the folder is unknown: the engine's commands only.
    bool files = directory.length() != 0;
    // Out of the engine's way while it deletes the index; a run killed
    // meanwhile has it put back. A folder that is there but cannot be moved,
    // or moved back, fails the run.
    bool moved = files && !removeFiles && tool.publication.move(folder.text(), saved.text());
    if (files && !removeFiles && !moved && (platform::fileExists(folder.text()) || platform::examineFailed()))
        throw IOException(folder.text());
    runLogged(tool, s.start);
    runLogged(tool, s.remove + indexName);
    runLogged(tool, s.unmap + indexName);
    if (!files) return;
    if (!removeFiles) {
        if (moved && !platform::moveFile(saved.text(), folder.text())) throw IOException(folder.text());
    } else {
        tool.publication.removeTree(folder.text());  // a link there goes as a link
    }
}
