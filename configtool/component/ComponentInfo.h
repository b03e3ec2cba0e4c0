// ComponentInfo: one component archive of the product during a kohcfg run:
// its reader, name and title, the directories involved and the name of its
// search index.
#ifndef KOH_CONFIGTOOL_COMPONENT_COMPONENTINFO_H
#define KOH_CONFIGTOOL_COMPONENT_COMPONENTINFO_H

#include <functional>
#include <memory>

#include "string/RString.h"

class Messages;
class ProductNavigation;
class Publication;
class ZipReader;
class ToolRun;

// An index name as a component record holds it: the first word of text,
// double quotes trimmed from its ends, in lower case.
RString indexNameOf(const char* text);

// Whether a name read from "kohelp.cfg" (what names a component, index,
// language or product) may name a file or folder of its directory: a plain
// name (isPlainName). Otherwise warning kMsgNameNotPlain (93) with the name and the
// kind ("index", ...) is printed and nothing may be removed through it.
bool usableStoredName(const Messages& messages, const RString& name, const char* kind);
// The same for a relative path (an update file's name): isSafeRelativePath.
bool usableStoredPath(const Messages& messages, const RString& path, const char* kind);

// Runs commands (the engine's, which delete an index) with the index folder
// out of their way when keep is set: moved to folder + ".save" before them
// and back after them, each move a journaled step of the run, so that the
// roll-back of a killed run puts it back. A folder that is there but cannot
// be moved aside, or back, fails the run (IOException with its name).
// Without keep, or without the folder, the commands only run.
void withIndexFolderAside(ToolRun& tool, const RString& folder, bool keep, const std::function<void()>& commands);

class ComponentInfo {
public:
    // Every text empty, no archive, not in the read-only directory.
    ComponentInfo();
    // Destroys the archive reader, when there is one.
    ~ComponentInfo();
    ComponentInfo(const ComponentInfo&) = delete;
    ComponentInfo& operator=(const ComponentInfo&) = delete;

    // Unregisters the component's search index (start, delete and unmap
    // commands of the edition doubleByte selects) and removes its folder
    // directory\<index> with everything in it, never following a link, or,
    // with removeFiles false, keeps it (named <index>.save while the engine
    // deletes the index). Nothing without an index name, nor for one that
    // is not a plain name (kMsgNameNotPlain, 93).
    void removeIndex(ToolRun& run, bool removeFiles, bool doubleByte);

    // The archive reader, the record's; NULL for a record made from a
    // configuration entry.
    ZipReader* zip() const { return zip_.get(); }
    // The record owns reader from now on (a reader it held before is
    // destroyed).
    void setZip(std::unique_ptr<ZipReader> reader);
    // Deletes the component's navigation database, directory + "\\" + name +
    // ".toc"; a missing file is no error and nothing is reported. A name
    // that is not a plain name deletes nothing (kMsgNameNotPlain, 93).
    void removeTocFile(Publication& run);

    // Archive access (ComponentArchive.cpp).
    //
    // Looks for archiveFile (the file name with its ending) in writableDir,
    // then in readOnlyDir (none when ""). true when it is a component: it holds
    // "control/nav.htm" and its name (archiveFile in lower case, without a
    // final ".zip") is alphanumeric and not empty; the record then holds the
    // reader, name, directory, inReadOnlyDirectory and workingDirectory
    // (writableDir). false otherwise: silently for a missing archive or page,
    // with kMsgInvalidArchiveComponentName (85) for a bad name.
    bool openZip(Publication& run, const RString& archiveFile, const RString& writableDir, const RString& readOnlyDir);
    // Writes the archive's "control/" + memberName to workingDirectory +
    // "\\" + memberName (recorded for back-out). true when written, false
    // when the archive has no such member. A short write prints kMsgWriteFailed (80), deletes
    // the file and raises IOException. memberName is the caller's own
    // ("helpcfg.htm", a search form), never a name read from the archive.
    bool extractControlMember(Publication& run, const RString& memberName);
    // Turns the archive's "control/nav.htm" into the component's navigation
    // database workingDirectory + "\\" + name + ".toc" (with reuse 1 the one
    // an earlier run left is taken as it is) and puts it into the product's
    // database, built in memory: it becomes a copy at position 0, it is
    // merged in (kMsgMerging, 29) at a later position. Entries are marked with
    // position + 1. Sets title and indexName. true when done; false when the
    // component's navigation was not imported (kMsgRecursiveInclude, 89, for a page that
    // includes itself). Short writes and a failed copy raise IOException.
    bool importNavigation(Publication& run, int position, ProductNavigation& product, bool reuse);
    // The same for the product's database at productDatabase alone, which
    // is written when the component's navigation is in it.
    bool importNavigation(Publication& run, int position, RString productDatabase, bool reuse);

    RString name;                      // the archive's file name in lower case, without ".zip"
    RString title;                     // from the navigation page
    RString directory;                 // where the archive is
    RString indexName;                 // search index name in lower case, "" for none
    RString workingDirectory;          // the writable directory given when the archive was opened
    bool inReadOnlyDirectory = false;  // found in the read-only directory only

private:
    std::unique_ptr<ZipReader> zip_;
};

#endif
