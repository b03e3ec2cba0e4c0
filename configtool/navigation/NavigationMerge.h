// Navigation merge: a component's navigation database is merged into the
// product's through its attachment sites; each site names, by its file, the
// product entry before, after or under which the site's entries go.
#ifndef KOH_CONFIGTOOL_NAVIGATION_NAVIGATIONMERGE_H
#define KOH_CONFIGTOOL_NAVIGATION_NAVIGATIONMERGE_H

#include <memory>

#include "configtool/navigation/NavigationImport.h"
#include "string/RString.h"

class MemoryRootNode;
class Node;
class Publication;
class TreeIndex;

// The navigation database of a product (its path ending in ".toc"), built
// in memory from its components' databases and written once: the first
// component's database copied, each later one merged (mergeNavigation's
// rules), the file replaced by write() alone. Until then the file is as it
// was, and a run that fails on the way leaves it so.
//
// A merge costs time linear in the entries it reads and places: attachment
// sites, equal entries and last children are found through an index of the
// product's tree (TreeIndex), the component's sites through its tree
// order, and the hash chains are brought up to date entry by entry after
// each component. A product database that is not a plain tree (a damaged
// file) is merged by walking its links, with the same result as the
// step-by-step merge, only slower.
class ProductNavigation {
public:
    // Nothing is read or written yet; the database is read and written
    // through run.
    ProductNavigation(Publication& run, RString path);
    ~ProductNavigation();
    ProductNavigation(const ProductNavigation&) = delete;
    ProductNavigation& operator=(const ProductNavigation&) = delete;

    // The product's database becomes a copy of the database at
    // componentPath. A file that cannot be read raises IOException with the
    // product's path.
    void replaceBy(const RString& componentPath);
    // Merges the database at componentPath into the product's. The first
    // time nothing replaced it, the product's database is read from its
    // file: one that exists but cannot be opened for update raises
    // IOException; one without entries (or missing) becomes a copy of the
    // component's. Each top-level entry of the component places its first
    // attachment site whose file the product has (kMsgNoAttachmentSite, 21, for each site
    // whose file it lacks).
    void merge(const RString& componentPath);
    // Writes the product's database when anything was put into it: the
    // whole file written beside it and renamed into place. A short write
    // raises IOException and leaves the file as it was.
    void write();

    const RString& path() const { return path_; }
    // Whether the product's tree is merged through the index (false for a
    // database that is not a plain tree).
    bool indexed() const { return indexed_; }

private:
    void adopt(std::unique_ptr<MemoryRootNode> db);
    // The product's entry for the file, none when it has none.
    std::unique_ptr<Node> entryForFile(const char* name);

    Publication& run_;
    RString path_;
    std::unique_ptr<TreeIndex> index_;
    std::unique_ptr<MemoryRootNode> db_;
    bool indexed_ = false;
};

// Merges the source database into the target database and writes it
// (ProductNavigation). A target path whose
// name ends in ".zip" (any case) names a component archive: the target
// becomes that path with ".toc" in place of that ending, first written from
// the archive's "control/nav.toc", or converted from its "control/nav.htm".
// A source path whose name ends in ".htm" names a navigation page,
// converted first into the path with ".toc" in place of that ending. A target without entries becomes a
// copy of the source. Each top-level entry of the source places its first
// attachment site whose file the target has; a site whose file the target
// lacks prints kMsgNoAttachmentSite (21) and the next site is tried. Short writes and a
// failed copy raise IOException.
void mergeNavigation(Publication& run, RString targetPath, RString sourcePath);

// Converts the navigation page at pagePath (included pages are files) into
// databasePath, or, for NULL, into pagePath with ".toc" in place of its
// name's ending ".htm" (any case; ".toc" appended to a name without it). The result of loadNavHtm.
NavImportResult importNavHtmFile(Publication& run, const char* pagePath, const char* databasePath, int componentNumber);

#endif
