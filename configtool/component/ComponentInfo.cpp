#include "configtool/component/ComponentInfo.h"

#include "configtool/run/CommandRunner.h"
#include "configtool/run/SearchCommands.h"
#include "helpdata/FileUtil.h"
#include "helpdata/IOException.h"
#include "helpdata/Messages.h"
#include "helpdata/Publication.h"
#include "helpdata/ZipReader.h"
#include "platform/file.h"

RString indexNameOf(const char* text) {
    RString word = RString(text).wordAt(1);
    word.trim('"');
    return lowerCopy(word);
}

namespace {
bool usableOrWarn(bool usable, const RString& name, const char* kind) {
    if (!usable) warningMessage(kMsgNameNotPlain, name.text(), kind);
    return usable;
}
}  // namespace

bool usableStoredName(const RString& name, const char* kind) {
    return usableOrWarn(isPlainName(name.text()), name, kind);
}

bool usableStoredPath(const RString& path, const char* kind) {
    return usableOrWarn(isSafeRelativePath(path.text()), path, kind);
}

ComponentInfo::ComponentInfo() = default;

ComponentInfo::~ComponentInfo() = default;

void ComponentInfo::setZip(std::unique_ptr<ZipReader> reader) { zip_ = std::move(reader); }

void ComponentInfo::removeTocFile() {
    if (!usableStoredName(name, "component")) return;
    RString path = directory + "\\" + name + ".toc";
    removeFileOfRun(path.text());  // a missing file is no error
}

void ComponentInfo::removeIndex(const ToolSettings& tool, bool removeFiles, bool doubleByte) {
    if (indexName.length() == 0 || !usableStoredName(indexName, "index")) return;
    const SearchCommandSet& s = searchCommands(doubleByte);
    RString folder = directory + "\\" + indexName;
    RString saved = folder + ".save";
    // Without a directory the folder is unknown: the engine's commands only.
    bool files = directory.length() != 0;
    // Out of the engine's way while it deletes the index; a run killed
    // meanwhile has it put back. A folder that is there but cannot be moved,
    // or moved back, fails the run.
    bool moved = files && !removeFiles && moveForRun(folder.text(), saved.text());
    if (files && !removeFiles && !moved && (platform::fileExists(folder.text()) || platform::examineFailed()))
        throw IOException(folder.text());
    runLogged(tool, s.start);
    runLogged(tool, s.remove + indexName);
    runLogged(tool, s.unmap + indexName);
    if (!files) return;
    if (!removeFiles) {
        if (moved && !platform::moveFile(saved.text(), folder.text())) throw IOException(folder.text());
    } else {
        stageTreeRemoval(folder.text());  // a link there goes as a link
    }
}
