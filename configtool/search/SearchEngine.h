// Search-index management: kohcfg hands the index files that components
// carry to the outside full-text search engine through its command-line
// tools, and registers each index so that a hit maps to a page that kohwebx
// serves.
//
// Every command runs through runLogged or runToFile (CommandRunner.h); no
// exit code is examined. The single-byte tools carry the prefix "sxr", the
// double-byte ones "sxw".
#ifndef KOH_CONFIGTOOL_SEARCH_SEARCHENGINE_H
#define KOH_CONFIGTOOL_SEARCH_SEARCHENGINE_H

#include "configtool/run/SearchCommands.h"
#include "string/RString.h"

class ComponentInfo;
class ToolRun;

// An index name is eight characters; the first four are the unit's prefix.
constexpr unsigned kIndexNameLength = 8;
constexpr unsigned kIndexPrefixLength = 4;

// The search-engine state of the unit whose indexes are being registered,
// made by initSearchEngine and passed to every step below. The run's records
// (failed and registered indexes) go into the tool's settings.
struct SearchEngineContext {
    ToolRun* tool = nullptr;
    RString toolDirectory;        // the from directory: the engine's instance directory
    RString quotedToolDirectory;  // as a command argument
    bool toolDirectoryHasBlank = false;
    RString readOnlyDirectory;
    RString writableDirectory;  // index files go into writableDirectory\<index>
    bool writableHasBlank = false;
    RString firstIndexPrefix;  // first four characters of the unit's first index name
    RString indexPrefix;       // the search prefix option, "" when not given
    RString productName;
    bool doubleByte = false;
    bool serverInstalled = false;  // SXRINSTSRV is set
    RString startCommand, stopCommand, listCommand, unmapCommand, deleteCommand, updateCommand, mapCommand;
};
// What registerIndex gets for one component.
struct IndexEntry {
    ComponentInfo* component;
    RString indexName;  // replaced by the prefixed name when the search prefix applies
    RString componentName;
};

SearchEngineContext initSearchEngine(const RString& toolDirectory, const RString& readOnlyDirectory,
                                     const RString& writableDirectory, const RString& firstIndexPrefix,
                                     const RString& indexPrefix, const RString& productName, bool doubleByte,
                                     ToolRun& tool);
// Run the start or stop command when the server is installed.
void startSearchServer(const SearchEngineContext& engine);
void stopSearchServer(const SearchEngineContext& engine);
// The registered index names (from the list tool's output) that carry the
// search prefix, or else the first index prefix, each followed by a blank;
// "" without an installed server.
RString listPrefixedIndexes(const SearchEngineContext& engine);
// Unmaps and deletes every index that listPrefixedIndexes names; with the
// keep option (removeIndexFiles false) its folder is out of the way meanwhile.
void unregisterOldIndexes(const SearchEngineContext& engine);
// true when the index was taken up (its files may still have failed to
// install), false when it was refused (kMsgIndexWithoutPrefix, 27, or kMsgInvalidIndexName, 87).
bool registerIndex(const SearchEngineContext& engine, IndexEntry& entry, RString& indexOwners);
// true when the index name is empty or begins with firstIndexPrefix; else
// the component loses its index name (kMsgIndexWithoutPrefix, 27) and false.
bool checkIndexPrefix(const SearchEngineContext& engine, IndexEntry& entry);
// Puts the index files into writableDirectory\<target name>: extracted from
// the component's archive, copied from the read-only directory, or found
// there already. true when they are in place. A short write raises
// IOException.
bool installIndexFiles(const SearchEngineContext& engine, IndexEntry& entry);
// Renames the index to the search prefix (names and, when installed, the
// names inside the index files).
void applyIndexPrefix(const SearchEngineContext& engine, IndexEntry& entry, bool installed);
// Registers the index with the engine (update and map commands), or
// records it in the tool's failedIndexes when it was not installed.
void mapIndex(const SearchEngineContext& engine, IndexEntry& entry, RString& indexOwners, bool installed);

#endif
