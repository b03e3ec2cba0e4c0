// InstallUnit: the work of kohcfg for one product in one language, or for
// the whole product when it has no languages: its directories, product name
// and title, language, component records and the update files it wrote.
//
// install and regen make one per language and run its steps in this order:
// loadComponents, installUpdates, readProductConfig, buildNavigation,
// registerIndexes, updateSearchForms, storeInConfig. remove, addcomp and
// remcomp make one from a configuration entry.
#ifndef KOH_CONFIGTOOL_INSTALL_INSTALLUNIT_H
#define KOH_CONFIGTOOL_INSTALL_INSTALLUNIT_H

#include <memory>
#include <utility>
#include <vector>

#include "configtool/component/ComponentInfo.h"
#include "string/RString.h"

class Messages;
class Publication;
class ToolRun;
class Node;
class ProductNode;
class NodeDatabase;

// The result of a step of the unit (loading, updates, product
// description, navigation, indexes, search forms).
enum UnitStep : int {
    kStepDone = 0,
    kStepFailed = 1,
};

// Whether the unit's language is a double-byte one (isDbcs), once decided.
enum class DbcsState : unsigned char {
    kUndecided = 0,
    kDoubleByte = 1,
    kSingleByte = 2,
};

// What readHelpConfig found.
enum HelpConfigRead : int {
    kHelpConfigRead = 0,
    kHelpConfigUnreadable = 1,  // the page cannot be read or its heading is unclosed
    kProductNameNotAlphanumeric = 2,
};

class InstallUnit {
public:
    // install and regen.
    InstallUnit(const RString& product, const RString& writableDir, const RString& readOnlyDir, bool nls, ToolRun* tool,
                const RString& language);
    // addcomp and remcomp: from a language entry, with the given directories.
    InstallUnit(Node& configEntry, ToolRun* tool, const RString& writableDir, const RString& readOnlyDir);
    // remove: from a language or product entry, its directories as stored.
    InstallUnit(Node& configEntry, ToolRun* tool);
    ~InstallUnit();
    InstallUnit(const InstallUnit&) = delete;
    InstallUnit& operator=(const InstallUnit&) = delete;

    // Opens every archive of componentList ("" for all "*.zip" of both
    // directories, "none" for none). kStepFailed: no usable archive.
    UnitStep loadComponents();
    // Brings the control file name into writableDir: there already, copied
    // from readOnlyDir, or extracted from the first component that has
    // "control/" + name. true when it is there.
    bool fetchControlFile(const RString& name);
    // true for a double-byte language (decided once the language is known).
    bool isDbcs();
    // Imports every component's navigation into writableDir\<product>.toc
    // (with reuseImported the components' databases of an earlier import are
    // merged as they are). A component whose import fails leaves the unit.
    // kStepFailed: no component left.
    UnitStep buildNavigation(bool reuseImported);
    // true when a component record has that (lower-case) name.
    bool hasComponent(const RString& name) const;
    // The record named like other takes other's index name.
    void takeIndexName(ComponentInfo& other);
    // Gives the records the index names of the entry's component entries,
    // walking both side by side while the names agree.
    void loadIndexNames(Node* configEntry);
    // Unregisters and removes the components' indexes (their files too,
    // unless removeIndexFiles is false), navigation databases, the search forms,
    // the update files and the product's navigation database.
    void removeLanguage(bool removeIndexFiles);
    void removeGeneratedFiles();
    void removeSearchForms();

    // The product description (ProductConfig.cpp).
    // Fetches "helpcfg.htm" and the search forms, reads the description and
    // orders the components. kStepFailed: no usable product description.
    UnitStep readProductConfig();
    // Reads "helpcfg.htm": the product name and title from its first
    // heading, the order of the components it lists.
    HelpConfigRead readHelpConfig();

    // Update files (UpdateFiles.cpp): extracts the newest dated file of every
    // component's "updates/updates.htm" into writableDir. An update file
    // makes a new file or replaces one that generatedFiles lists on entry
    // (the files earlier updates installed); a file of the help system, or
    // any other file, it does not replace (warning kMsgUpdateFileRefused (120)). generatedFiles then
    // lists the files written. kStepFailed without components. With
    // refusalsHeld the warnings wait in heldRefusals for
    // reportHeldRefusals: an install that learns its product only from the
    // description does not know before then which files earlier updates
    // installed (an install of a product that is there already is refused
    // as a whole, its update files with it).
    UnitStep installUpdates();
    // Prints the warnings installUpdates held back, once.
    void reportHeldRefusals();

    // Search forms (SearchForms.cpp): puts one hidden SelectIndex input per
    // distinct index name into "hgssrch.htm" and "hgcsrch.htm". kStepFailed
    // when a form has no form tag or the unit is failed.
    UnitStep updateSearchForms();

    // Configuration after installation (ConfigUpdate.cpp).
    // Registers the components' indexes with the search engine. kStepFailed
    // when the unit is failed.
    UnitStep registerIndexes();
    // Stores the unit's language entry and component entries below product.
    void storeInConfig(ProductNode& product);

    int componentCount() const { return static_cast<int>(components.size()); }
    ComponentInfo& component(int i) const { return *components[static_cast<size_t>(i)]; }

    RString productName;
    RString writableDir;
    RString readOnlyDir;
    RString title;
    RString componentList;
    RString language;
    RString generatedFiles;  // blank-separated names of the update files written
    DbcsState dbcsState = DbcsState::kUndecided;
    bool failed = false;
    bool nls = false;
    // Set by install and regen once the unit's navigation was built, so its
    // records carry titles and index names worth storing.
    bool navigationBuilt = false;
    bool refusalsHeld = false;
    // The update files refused while refusalsHeld, each with its component.
    std::vector<std::pair<RString, RString>> heldRefusals;
    ToolRun* tool = nullptr;
    std::vector<std::unique_ptr<ComponentInfo>> components;

private:
    void fromConfigNode(Node& configEntry, ToolRun* tool);
};

// Removes the product's entries that the run did not install (after every
// unit was stored).
void pruneConfigTree(ProductNode& product, InstallUnit* units[], int unitCount);

// A language entry lists the update files its unit wrote (those a later
// run may replace, and remove deletes); the record is written when the
// list changed. true when the record moved (loaded copies of the entries
// that link it are stale then).
bool storeUpdateFiles(NodeDatabase& db, Node& language, const RString& files);

// Whether the file that path finds is the one of that exact name, not
// another whose name differs only in case (which a lookup finds when the
// exact one is not there); true when neither is there. (UpdateFiles.cpp)
bool namesFileExactly(const RString& path);
// Deletes name in directory, an update file that an earlier update
// installed (a name of a list read from "kohelp.cfg"): only a name inside
// the directory, never a file of the help system (isSystemFileName), never
// another file whose name differs only in case. (UpdateFiles.cpp)
void removeInstalledUpdate(Publication& run, const Messages& messages, const RString& directory, const RString& name);

// The directory a component entry stores for an archive found in directory:
// for a language of an NLS product (nls) the product's directory above the
// language subdirectory, which kohwebx appends to it again.
RString storedComponentDirectory(const RString& directory, bool nls);

// sort order of compareByListPosition: components named by order (the
// tool's componentOrder) first, in its order.
int compareByListPosition(const RString& order, const ComponentInfo* const* a, const ComponentInfo* const* b);

#endif
