// The operations of ComponentInfo that touch the component archive: opening
// it, extracting control members, importing its navigation.
//
// Files written into workingDirectory, each recorded for back-out:
//   <name>.tim     copy of "control/nav.htm", removed after the import
//   <name>.toc     the component's navigation database, kept
//   <member>       a control member under its own name
#include <memory>

#include "configtool/component/ComponentInfo.h"
#include "configtool/navigation/NavigationImport.h"
#include "configtool/navigation/NavigationMerge.h"
#include "helpdata/archive/ZipReader.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/files/IOException.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/publish/MemberFile.h"
#include "helpdata/publish/Publication.h"
#include "platform/file.h"

namespace {

const char kNavPage[] = "control/nav.htm";
const char kNavDatabase[] = "control/nav.toc";

// An index name the configuration can hold: at most 8 letters and digits.
bool isValidIndexName(const RString& name) { return name.length() <= 8 && name.isAlphanumeric(); }

}  // namespace

bool ComponentInfo::openZip(Publication& run, const RString& archiveFile, const RString& writableDir,
                            const RString& readOnlyDir) {
    auto reader = std::make_unique<ZipReader>(run, (writableDir + "\\" + archiveFile).text());
    directory = writableDir;
    if (reader->presence() != platform::Presence::kPresent) {
        // No read-only directory: nothing more to look at (not the root).
        if (readOnlyDir.length() == 0) return false;
        reader = std::make_unique<ZipReader>(run, (readOnlyDir + "\\" + archiveFile).text());
        if (reader->presence() != platform::Presence::kPresent) return false;
        inReadOnlyDirectory = true;
        directory = readOnlyDir;
    }
    // Members stored compressed cannot be read: the archive is named and not used.
    if (reader->countCompressedMembers() > 0) {
        run.messages().error(kMsgArchiveMembersCompressed, reader->path());
        return false;
    }
    EditBuffer page;
    if (reader->loadMember(page, kNavPage) != ZipReader::kRead) return false;
    setZip(std::move(reader));

    name = lowerCopy(archiveFile);
    unsigned n = name.length();
    if (n >= 4 && name.substring(n - 3) == ".zip") name = name.substring(1, n - 4);
    // An empty name (the file ".zip") would name no files of its own.
    if (name.length() == 0 || !name.isAlphanumeric()) {
        run.messages().error(kMsgInvalidArchiveComponentName, name.text(), archiveFile.text());
        return false;
    }
    workingDirectory = writableDir;
    return true;
}

bool ComponentInfo::extractControlMember(Publication& run, const RString& memberName) {
    EditBuffer member;
    if (zip() == nullptr || zip()->loadMember(member, (RString("control/") + memberName).text()) != ZipReader::kRead)
        return false;
    RString path = workingDirectory + "\\" + memberName;
    try {
        writeMemberFile(run, member, path.text());
    } catch (const IOException&) {
        run.messages().error(kMsgWriteFailed, path.text());
        throw;
    }
    return true;
}

bool ComponentInfo::importNavigation(Publication& run, int position, RString productDatabase, bool reuse) {
    ProductNavigation product(run, productDatabase);
    bool imported = importNavigation(run, position, product, reuse);
    if (imported) product.write();
    return imported;
}

bool ComponentInfo::importNavigation(Publication& run, int position, ProductNavigation& product, bool reuse) {
    RString tocPath = workingDirectory + "\\" + name + ".toc";
    if (!reuse) {
        // The page's copy is a file of its own beside <name>.tim, read once
        // (a failed write while it is read leaves it to the back-out).
        ScratchFile tim;
        {
            EditBuffer page;  // gone before the page is read again
            if (zip() && zip()->loadMember(page, kNavPage) == ZipReader::kRead)
                tim = writeMemberCopyBeside(run, page, (workingDirectory + "\\" + name + ".tim").text(), true);
        }
        run.messages().info(kMsgImportingNavigation, name.text());
        RString index;
        RString heading;
        NavImportResult result =
            loadNavHtm(run, tim.path().c_str(), tocPath, index, heading, position + 1, zip() ? zip()->path() : "");
        tim.remove();
        if (result == kNavImportFailed) return false;
        if (result == kNavRecursiveInclude) {
            run.messages().printText("\n");
            run.messages().error(kMsgRecursiveInclude, name.text());
            return false;
        }
        title = heading;
        if (!isValidIndexName(index)) {
            run.messages().warning(kMsgInvalidIndexName, index.text());
            index = "";
        }
        indexName = indexNameOf(index.text());
        if (result == kNavNoEntries) {
            EditBuffer prebuilt;
            if (zip() && zip()->loadMember(prebuilt, kNavDatabase) == ZipReader::kRead)
                writeMemberFile(run, prebuilt, tocPath.text());
        }
    }
    if (position == 0) {
        product.replaceBy(tocPath);
    } else {
        run.messages().info(kMsgMerging, tocPath.text(), product.path().text());
        product.merge(tocPath);
    }
    return true;
}
