/*
 * Manages what a component record owns: its archive reader, which is destroyed with the record or
 * when replaced, and its navigation database file, found by directory and name.
 */
#include "configtool/ComponentInfo.h"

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
    // Setting the same reader again must not destroy it, as it is stored on the next line.
    if (reader != zip_) delete zip_;
    zip_ = reader;
}

void ComponentInfo::removeTocFile() {
    RString path = directory + "\\" + name + ".toc";
    platform::removeFile(path.text());  // a missing file is no error
}
