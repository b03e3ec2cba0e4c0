// ComponentInfo: one component archive of the product during a kohcfg run:
// its reader, name and title, the directories involved and the name of its
// search index.
#ifndef KOH_CONFIGTOOL_COMPONENTINFO_H
#define KOH_CONFIGTOOL_COMPONENTINFO_H

#include "string/RString.h"

class ZipReader;

class ComponentInfo {
public:
    // Every text empty, no archive, not in the read-only directory.
    ComponentInfo();
    // Destroys the archive reader, when there is one.
    ~ComponentInfo();
    ComponentInfo(const ComponentInfo&) = delete;
    ComponentInfo& operator=(const ComponentInfo&) = delete;

    // The archive reader; NULL for a record made from a configuration entry.
    ZipReader* zip() const { return zip_; }
    // The record owns reader from now on (a reader it held before is
    // destroyed).
    void setZip(ZipReader* reader);
    // Deletes the component's navigation database, directory + "\\" + name +
    // ".toc"; a missing file is no error and nothing is reported.
    void removeTocFile();

    RString name;              // the archive's file name in lower case, without ".zip"
    RString title;             // from the navigation page
    RString directory;         // where the archive is
    RString indexName;         // search index name in lower case, "" for none
    RString workingDirectory;  // the writable directory given when the archive was opened
    int inReadOnlyDirectory = 0;  // 1: found in the read-only directory only

private:
    ZipReader* zip_ = nullptr;
};

#endif
