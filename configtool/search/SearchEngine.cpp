/*
 * Installs the search index a component carries and registers it with the outside engine, and also
 * clears out indexes registered earlier under the same prefix. The context is built first, and the
 * other functions take it by const reference. registerIndex checks the name, installs the files,
 * applies the search prefix and then maps the index, in that order because the folder is created
 * under the final name while the files inside still carry the old one. What must outlast one call
 * is kept in the ToolRun (failed and registered indexes) and in the caller's indexOwners string,
 * which links components sharing an index.
 */
#include "configtool/search/SearchEngine.h"

#include <memory>
#include <string>

#include "configtool/component/ComponentInfo.h"
#include "configtool/run/Backout.h"
#include "configtool/run/CommandRunner.h"
#include "configtool/run/ToolRun.h"
#include "configtool/search/RenIndex.h"
#include "helpdata/archive/ZipReader.h"
#include "helpdata/edit/EditBuffer.h"
#include "helpdata/files/FileList.h"
#include "helpdata/files/FileStream.h"
#include "helpdata/files/FileUtil.h"
#include "helpdata/files/IOException.h"
#include "helpdata/messages/Messages.h"
#include "helpdata/publish/MemberFile.h"
#include "helpdata/publish/Publication.h"
#include "platform/environment.h"
#include "platform/file.h"

namespace {

// The local web server that serves the documents the engine finds.
const char kDocumentServer[] = "http://localhost:49213/cgi-bin/kohwebx.exe/";

// A path of two or more blank-separated words has to be quoted as a command argument.
bool hasBlank(const RString& path) { return path.wordCount() > 1; }

// The names of the files directly in directory, in list order.
template <class F>
void forEachFile(const RString& directory, F f) {
    FileList files(directory.text(), "*.*", FileList::kFiles, 0, 0);
    if (files.failed()) throw IOException(directory.text());  // a file would be missed
    files.eachFile([&](const char* name) { f(RString(name)); });
}

bool hasFiles(const RString& directory) {
    FileList files(directory.text(), "*.*", FileList::kFiles, 0, 0);
    if (files.failed()) throw IOException(directory.text());
    return files.fileCount() > 0;
}

// The whole text of a file, "" when it cannot be read.
std::string readText(FileAccess& files, const char* path) {
    std::string text;
    FileStream in(files, path, "rb", -1);
    if (!in.isOpen()) return text;
    char buffer[4096];
    size_t n;
    while ((n = in.read(buffer, 1, sizeof buffer)) > 0) text.append(buffer, n);
    // A listing cut short by a failed read would leave indexes registered.
    if (in.failed()) throw IOException(path);
    in.close();
    return text;
}

// Extracts the archive's members below indexName + "/" into target.
void extractIndexMembers(ToolRun& run, ComponentInfo& component, const RString& indexName, const RString& members,
                         const RString& target) {
    // Positions in RString count from 1, and 0 means not found. For "helpidx1" the folder is
    // "helpidx1/", 9 characters long, so substring(10) of "helpidx1/a.ixd" gives "a.ixd".
    RString folder = indexName + "/";
    for (int i = 1; i <= members.wordCount(); ++i) {
        RString member = members.wordAt(i);
        if (member.indexOf(folder) != 1) continue;
        // The rest of the name chooses the file: it must stay inside target.
        RString rest = member.substring(folder.length() + 1);
        // A refused name such as "c:d.ixd" is passed over without a progress dot, and the
        // remaining members are still extracted.
        if (!isSafeRelativePath(rest.text())) continue;
        Publication::refuseLinkOnTheWay(target, rest, false);
        EditBuffer data;
        if (component.zip()->loadMember(data, member.text()) != ZipReader::kRead) continue;
        try {
            writeMemberFile(run.publication, data, (target + "\\" + rest).text());
        } catch (const IOException&) {
            // Ends the row of progress dots, so that whatever is reported for the exception starts
            // on a new line.
            run.messages.printText("\n");
            throw;
        }
        run.messages.printText(".");
    }
}

// The base of the Extract requests for a component's documents; the
// language part is the language option, "en_us" without one.
RString documentUrl(const RString& language, const RString& productName, const RString& component) {
    RString languagePart = language.length() ? language : RString("en_us");
    return kDocumentServer + languagePart + "/" + productName + "/Extract/0/" + component + "/";
}

}  // namespace

SearchEngineContext initSearchEngine(const RString& toolDirectory, const RString& readOnlyDirectory,
                                     const RString& writableDirectory, const RString& firstIndexPrefix,
                                     const RString& indexPrefix, const RString& productName, bool doubleByte,
                                     ToolRun& tool) {
    SearchEngineContext c;
    c.tool = &tool;
    c.toolDirectory = toolDirectory;
    c.readOnlyDirectory = readOnlyDirectory;
    c.writableDirectory = writableDirectory;
    c.firstIndexPrefix = firstIndexPrefix;
    c.indexPrefix = indexPrefix;
    c.productName = productName;
    c.doubleByte = doubleByte;
    // Worked out once here, because the same flags decide the quoting of every path built later
    // from these two directories.
    c.toolDirectoryHasBlank = hasBlank(toolDirectory);
    c.writableHasBlank = hasBlank(writableDirectory);
    c.quotedToolDirectory = quoteArgument(toolDirectory, c.toolDirectoryHasBlank);
    const SearchCommandSet& s = searchCommands(doubleByte);
    // The command texts are joined directly with their arguments later, so they must bring their
    // own trailing blank.
    c.startCommand = s.start;
    c.stopCommand = s.stop;
    c.listCommand = s.list;
    c.unmapCommand = s.unmap;
    c.deleteCommand = s.remove;
    c.updateCommand = s.update;
    c.mapCommand = s.map;
    // Being set is what counts, not the value. It is read once, so a later change of the variable
    // needs a new context.
    c.serverInstalled = platform::getEnvironment("SXRINSTSRV") != nullptr;
    return c;
}

void startSearchServer(const SearchEngineContext& c) {
    if (c.serverInstalled) runLogged(*c.tool, c.startCommand);
}

void stopSearchServer(const SearchEngineContext& c) {
    if (c.serverInstalled) runLogged(*c.tool, c.stopCommand);
}

RString listPrefixedIndexes(const SearchEngineContext& c) {
    RString result;
    if (!c.serverInstalled) return result;
    // A new file of its own; the listing is never written through a link.
    std::unique_ptr<WrittenFile> made =
        c.tool->publication.scratch(platform::tempDirectory() + "/kohixl", nullptr, false);
    if (!made) return result;  // nowhere to catch it
    ScratchFile listing(c.tool->publication, made->name());
    made->finish();
    runToFile(*c.tool, c.listCommand, listing.path().c_str());
    // The search prefix wins, because indexes installed under it carry it in place of the unit's
    // first prefix.
    RString prefix = c.indexPrefix.length() ? c.indexPrefix : c.firstIndexPrefix;
    std::string text = readText(c.tool->publication, listing.path().c_str());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a line end still counts. Then at becomes size + 1 and the loop
        // stops.
        if (end == std::string::npos) end = text.size();
        RString line = text.substr(at, end - at).c_str();
        at = end + 1;
        // The outer white space goes first, including the carriage return of a CRLF line, since
        // quotes can be stripped only once they are outermost.
        line.trim();
        line.trim('"');
        // Both tests are needed: "help two" has eight characters but two words, and "helpshort" is
        // one word of nine characters.
        if (line.wordCount() != 1 || line.length() != 8) continue;
        line.toLower();
        // The line is in lower case by now but the prefix is compared as given, so a prefix with
        // capitals matches nothing. Without a first index prefix nothing is listed, even when a
        // search prefix is set.
        if (c.firstIndexPrefix.length() && line.indexOf(prefix) == 1) result += line + " ";
    }
    return result;
}

void unregisterOldIndexes(const SearchEngineContext& c) {
    if (c.serverInstalled) runLogged(*c.tool, c.startCommand);
    // The server is started before the listing, and the names are collected in full before the
    // first deletion. Without a server the list is empty and the loop does nothing.
    RString names = listPrefixedIndexes(c);
    bool keepFiles = c.tool != nullptr && !c.tool->removeIndexFiles;
    for (int i = 1; i <= names.wordCount(); ++i) {
        RString name = names.wordAt(i);
        RString folder = c.writableDirectory + "\\" + name;
        runLogged(*c.tool, c.unmapCommand + name);
        // The unmap command has run by now. The delete command runs inside the callback, so a
        // folder to be kept is moved aside before it and put back after it.
        withIndexFolderAside(*c.tool, folder, keepFiles, [&] { runLogged(*c.tool, c.deleteCommand + name); });
    }
}

bool checkIndexPrefix(const SearchEngineContext& c, IndexEntry& entry) {
    const RString& prefix = c.firstIndexPrefix;
    // An empty name passes here, but registerIndex then refuses it for its length.
    if (entry.indexName.length() == 0) return true;
    if (entry.indexName.indexOf(prefix) == 1) return true;
    // Only the component's own name is cleared. The entry keeps its copy, which the warning below
    // still prints.
    entry.component->indexName = "";
    c.tool->messages.warning(kMsgIndexWithoutPrefix, entry.indexName.text(), entry.component->name.text(),
                             prefix.text());
    return false;
}

bool registerIndex(const SearchEngineContext& c, IndexEntry& entry, RString& indexOwners) {
    if (!checkIndexPrefix(c, entry)) return false;
    unsigned n = entry.indexName.length();
    // With a prefix of 4 and a full length of 8, names of 5 to 7 characters such as "helpi" get a
    // warning and go on. "help" (4) and "helpidx12" (9) fall to the next test and are refused.
    if (n > kIndexPrefixLength && n < kIndexNameLength) {
        c.tool->messages.warning(kMsgIndexNameNotEightCharacters, entry.indexName.text());
    } else if (n != kIndexNameLength) {
        c.tool->messages.error(kMsgInvalidIndexName, entry.indexName.text());
        return false;
    }
    // A failed install doesn't stop the sequence: the name is still changed, and mapIndex records
    // the failure under the final name.
    bool installed = installIndexFiles(c, entry);
    applyIndexPrefix(c, entry, installed);
    mapIndex(c, entry, indexOwners, installed);
    return true;
}

bool installIndexFiles(const SearchEngineContext& c, IndexEntry& entry) {
    if (entry.indexName.length() == 0) return false;
    RString source = c.readOnlyDirectory + "\\" + entry.indexName;
    // The search prefix replaces the first four characters: "helpidx1" with "AB12" keeps "idx1"
    // from position 5 and becomes "AB12idx1". applyIndexPrefix must build the same name, or it
    // would look for the files in another folder.
    RString targetName =
        c.indexPrefix.length() ? c.indexPrefix + entry.indexName.substring(kIndexPrefixLength + 1) : entry.indexName;
    RString target = c.writableDirectory + "\\" + targetName;
    // The folder the index files go into is never a link to elsewhere.
    Publication::refuseLinkOnTheWay(c.writableDirectory, targetName, true);
    // A folder that cannot be made fails the run, after the message.
    if (!c.tool->publication.makeNeededDirectory(target.text())) {
        c.tool->messages.error(kMsgCannotCreateDirectory, target.text());
        throw IOException(target.text());
    }
    // Only a test that the folder is usable: the paths below are relative to
    // the directory the run works in.
    if (!canEnterDirectory(target.text())) {
        c.tool->messages.error(kMsgCannotCreateDirectory, target.text());
        return false;
    }

    ComponentInfo& component = *entry.component;
    // The archive comes first. The read-only directory is tried when the archive lists no members
    // for this index, or when there is no archive.
    RString members = component.zip() ? component.zip()->listMembers((entry.indexName + "/*").text()) : RString();
    if (members.wordCount() > 0) {
        c.tool->messages.info(kMsgExtractingIndex, entry.indexName.text());
        extractIndexMembers(*c.tool, component, entry.indexName, members, target);
        c.tool->messages.printText("\n");
        return true;
    }
    if (component.inReadOnlyDirectory) {
        if (!canEnterDirectory(source.text())) {
            c.tool->messages.error(kMsgInvalidIndexPath, target.text());
            return false;
        }
        c.tool->messages.info(kMsgCopyingIndex, entry.indexName.text());
        forEachFile(source, [&](const RString& file) {
            RString copy = target + "\\" + file;
            // Files from read-only media must stay patchable.
            c.tool->publication.copy((source + "\\" + file).text(), copy.text(), true);
            c.tool->messages.printText(".");
        });
        c.tool->messages.printText("\n");
        return true;
    }
    // Nothing to bring in, but files from an earlier install or from elsewhere are good enough.
    // The folder is sure to exist, since it was made above.
    if (hasFiles(target)) return true;
    // Takes away the folder made above, so that a failed install leaves no empty one behind.
    c.tool->publication.removeEmptyDirectory(target.text());
    // Drops any registration of that name (two blanks before the name).
    runLogged(*c.tool, c.deleteCommand + " " + entry.indexName);
    return false;
}

void applyIndexPrefix(const SearchEngineContext& c, IndexEntry& entry, bool installed) {
    // With no search prefix, or one equal to the first prefix, the name would come out unchanged,
    // so the files need no editing.
    if (c.indexPrefix.length() == 0 || c.indexPrefix == c.firstIndexPrefix) return;
    RString newName = c.indexPrefix + entry.indexName.substring(kIndexPrefixLength + 1);
    entry.component->indexName = indexNameOf(newName.text());
    // Without an install there may be no folder to list, and listing a missing one could raise an
    // exception.
    if (installed) {
        RString folder = c.writableDirectory + "\\" + newName;
        forEachFile(folder,
                    [&](const RString& file) { renameIndexInFile(*c.tool, entry.indexName, newName, folder, file); });
    }
    // Comes last, because the callback above reads entry.indexName as the old name to look for.
    entry.indexName = newName;
}

void mapIndex(const SearchEngineContext& c, IndexEntry& entry, RString& indexOwners, bool installed) {
    RString idx = lowerCopy(entry.indexName);
    RString comp = lowerCopy(entry.componentName);
    // Names are compared and stored in lower case, so "HelpIdx1" and "helpidx1" count as the same
    // index.
    RString ownerTag = " " + idx + ":";
    if (idx == comp) {
        // Recorded before the install result is looked at, so a component named like its index is
        // its owner even when its own files were missing. For "helpidx1" this appends "
        // helpidx1:helpidx1 ".
        indexOwners += ownerTag + comp + " ";
    } else if (unsigned at = indexOwners.indexOf(ownerTag)) {
        // Mapped under the component named like the index.
        comp = indexOwners.substring(at + ownerTag.length()).wordAt(1);
        RString listed = " " + idx + " ";
        RString& failed = c.tool->failedIndexes;
        // This component may supply the files its owner lacked. If it fails too, the name is added
        // again below, so it isn't listed twice.
        if (failed.contains(listed.text())) failed.replace(listed.text(), " ");
    }
    if (!installed) {
        c.tool->failedIndexes += " " + idx + " ";
        return;
    }
    RString work = c.writableDirectory + "\\work";
    RString indexPath = c.writableDirectory + "\\" + entry.indexName;
    c.tool->messages.info(kMsgRegisteringIndex, indexPath.text());
    changeDirectory(c.toolDirectory.text());
    RString upperName = entry.indexName;
    upperName.toUpper();
    // The engine works in it and its leftovers are removed.
    Publication::refuseLinkOnTheWay(c.writableDirectory, "work", true);
    if (!c.tool->publication.makeNeededDirectory(work.text())) throw IOException(work.text());
    RString instance = c.toolDirectory;
    // The double-byte subfolder is added before quoting, so that it ends up inside the quotes.
    if (c.doubleByte) instance += "\\instance\\dbcshelp";
    instance = quoteArgument(instance, c.toolDirectoryHasBlank);
    // The back-out deletes the registration under the name it is made with.
    recordRegisteredIndex(*c.tool, idx.text());
    // The update command builds the index that the map command then refers to, so it must run
    // first. Both get the name in capitals, whereas the run's record holds it in lower case.
    runLogged(*c.tool, c.updateCommand + instance + " -i " + quoteArgument(indexPath, c.writableHasBlank) + " -w " +
                           quoteArgument(work, c.writableHasBlank) + " -n " + upperName);
    const ToolRun* tool = c.tool;
    RString language = tool ? tool->language : RString();
    // The address uses the owner's name but the label uses this component's. For "other" sharing
    // "helpidx1" that gives ".../Extract/0/helpidx1/ prod:other".
    runLogged(*c.tool, c.mapCommand + c.quotedToolDirectory + " -c " + upperName + " " +
                           documentUrl(language, c.productName, comp) + " " + c.productName + ":" +
                           entry.component->name);
    // The folder itself stays, ready for the next index. It is emptied only after both commands
    // are done.
    c.tool->publication.emptyWorkFolder(work.text());
}
