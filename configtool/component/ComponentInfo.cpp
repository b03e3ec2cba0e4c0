#include "configtool/component/ComponentInfo.h"

#include "configtool/run/CommandRunner.h"
#include "configtool/run/SearchCommands.h"
#include "helpdata/FileList.h"
#include "helpdata/FileUtil.h"
#include "helpdata/ZipReader.h"
#include "platform/file.h"

RString indexNameOf(const char* text) {
    RString word = RString(text).wordAt(1);
    word.trim('"');
    return lowerCopy(word);
}

ComponentInfo::ComponentInfo() = default;

ComponentInfo::~ComponentInfo() { delete zip_; }

void ComponentInfo::setZip(ZipReader* reader) {
    if (reader != zip_) delete zip_;
    zip_ = reader;
}

void ComponentInfo::removeTocFile() {
    RString path = directory + "\\" + name + ".toc";
    platform::removeFile(path.text());  // a missing file is no error
}

void ComponentInfo::removeIndex(int removeFiles, int doubleByte) {
    if (indexName.length() == 0) return;
    const SearchCommandSet& s = searchCommands(doubleByte);
    RString folder = directory + "\\" + indexName;
    RString saved = folder + ".save";
    // Without a directory the folder is unknown: the engine's commands only.
    bool files = directory.length() != 0;
    if (files && !removeFiles) platform::moveFile(folder.text(), saved.text());
    runLogged(s.start);
    runLogged(s.remove + indexName);
    runLogged(s.unmap + indexName);
    if (!files) return;
    if (!removeFiles) {
        platform::moveFile(saved.text(), folder.text());
    } else {
        FileList files(folder.text(), "*.*", FileList::kBoth, 0, 0);
        files.removeAll(true);
    }
}
