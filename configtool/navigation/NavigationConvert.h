// What the two conversions of a navigation page share (not for other
// callers): where the walk starts, how it gives up and how it ends.
#ifndef KOH_CONFIGTOOL_NAVIGATION_NAVIGATIONCONVERT_H
#define KOH_CONFIGTOOL_NAVIGATION_NAVIGATIONCONVERT_H

#include <cstddef>

#include "configtool/navigation/NavigationImport.h"
#include "string/RString.h"

class Element;
class MarkupDocument;
class MemoryRootNode;
class Publication;

// Both conversions print a "." before every 50th entry.
constexpr long kEntriesPerDot = 50;

// The site mark a title begins with ("_Before ", "_After ", "_Under "): the
// kind of site it sets, with the mark's length in *length; 0 for none.
int siteMark(const char* title, size_t* length);

// The first tag after the body start tag, NULL for none.
Element* firstConvertedElement(MarkupDocument* document);
// Too many list end tags: "\n" and kMsgTooManyEndListTags (72); the database is left as it
// was created. kNavImportFailed.
NavImportResult abandonConversion(Publication& run, const RString& databasePath);
// kMsgImportedEntries (39) with the count, then the database is closed (written).
// kNavNoEntries when count is 0, else kNavEntriesWritten.
NavImportResult finishConversion(MemoryRootNode& database, long count);

// The older conversion (OLDIMPORT set), into a database just created.
NavImportResult convertNavHtmOld(MarkupDocument* document, MemoryRootNode& database, const RString& databasePath,
                                 int componentNumber);

#endif
