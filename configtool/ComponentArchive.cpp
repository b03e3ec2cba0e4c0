// The operations of ComponentInfo that touch the component archive: opening
// it, extracting control members, importing its navigation.
//
// Files written into workingDirectory, each recorded for back-out:
//   <name>.tim     copy of "control/nav.htm", removed after the import
//   <name>.toc     the component's navigation database, kept
//   <member>       a control member under its own name
#include <memory>

#include "configtool/ComponentInfo.h"
#include "configtool/MemberFile.h"
#include "helpdata/EditBuffer.h"
#include "helpdata/FileUtil.h"
#include "helpdata/IOException.h"
#include "helpdata/Messages.h"
#include "helpdata/ZipReader.h"

namespace {

const char kNavPage[] = "control/nav.htm";

}  // namespace

int ComponentInfo::openZip(const RString& archiveFile, const RString& writableDir, const RString& readOnlyDir) {
    auto reader = std::make_unique<ZipReader>((writableDir + "\\" + archiveFile).text());
    directory = writableDir;
    if (!reader->exists()) {
        // No read-only directory: nothing more to look at (not the root).
        if (readOnlyDir.length() == 0) return 0;
        reader = std::make_unique<ZipReader>((readOnlyDir + "\\" + archiveFile).text());
        if (!reader->exists()) return 0;
        inReadOnlyDirectory = 1;
        directory = readOnlyDir;
    }
    EditBuffer page;
    if (reader->loadMember(page, kNavPage) != ZipReader::kRead) return 0;
    setZip(reader.release());

    name = lowerCopy(archiveFile);
    unsigned n = name.length();
    if (n >= 4 && name.substring(n - 3) == ".zip") name = name.substring(1, n - 4);
    // An empty name (the file ".zip") would name no files of its own.
    if (name.length() == 0 || !name.isAlphanumeric()) {
        errorMessage(85, name.text(), archiveFile.text());
        return 0;
    }
    workingDirectory = writableDir;
    return 1;
}

int ComponentInfo::extractControlMember(const RString& memberName) {
    EditBuffer member;
    if (!zip() || zip()->loadMember(member, (RString("control/") + memberName).text()) != ZipReader::kRead) return 0;
    RString path = workingDirectory + "\\" + memberName;
    try {
        writeMemberFile(member, path.text());
    } catch (const IOException&) {
        errorMessage(80, path.text());
        throw;
    }
    return 1;
}
