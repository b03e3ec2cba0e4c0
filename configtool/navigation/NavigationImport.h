// Navigation import: a component's navigation page ("control/nav.htm", a
// page of nested ul, menu and ol lists whose li items are the entries) is
// turned into a navigation database (".toc", the navigation record layout):
// one navigation entry per item of a ul or menu list, one attachment site
// (before, after, under) per item of an ol list, nested as the lists nest.
//
// Fields of the records written (RecordFormat.h has the bytes):
//   type       0 entry; 1, 2, 3 site before, after, under
//   level      list level of the item (1 in an outermost list)
//   book id    the entry's book (see convertNavHtm), 0 for none
//   parent     the item whose content holds the item's list; 0 on the
//              top-level chain
//   links      first child, previous, next; 0 for none
//   hash next  next entry of the same bucket, chains in document order
//   component  the number the caller passes
//   file       the link up to its first "#" (absent without a link)
//   title      the item's text, site prefix removed, white space collapsed
//   aux        the link's fragment after the first "#" (absent without)
// The header's first top-level record is 1 when an entry was written, else
// 0; entries without a file are in no hash chain.
#ifndef KOH_CONFIGTOOL_NAVIGATION_NAVIGATIONIMPORT_H
#define KOH_CONFIGTOOL_NAVIGATION_NAVIGATIONIMPORT_H

#include "string/RString.h"

class MarkupDocument;
class Publication;

// What loading and converting a navigation page gives; callers test the
// numbers.
enum NavImportResult : int {
    kNavEntriesWritten = 0,
    kNavNoEntries = 1,
    kNavImportFailed = -1,      // the page did not load, or the conversion was abandoned
    kNavRecursiveInclude = -3,  // a page would be included a second time (no database written)
};

// Loads pagePath, expands its include directives (an item whose text is
// "!page(base) words": the lists of page become the item's children, their
// links rebased under base), reads the "indexname" meta tag into indexName
// (upper-cased; only when indexName is passed empty) and the text of the
// first heading into heading, and converts the page into databasePath.
// With an archive path, included pages are members of that archive (under
// their name or under "control/"), never local files; without one they are
// files.
NavImportResult loadNavHtm(Publication& run, const RString& pagePath, const RString& databasePath, RString& indexName,
                           RString& heading, int componentNumber, const RString& archivePath);

// Converts a loaded page into a new navigation database at databasePath
// (".toc" appended when its name does not end in ".toc", any case); with OLDIMPORT
// set in the environment the older conversion runs instead. Prints a "."
// every 50 entries and kMsgImportedEntries (39) with the count. A NavImportResult:
// entries written, none, or failed: abandoned after too many list end tags
// (kMsgTooManyEndListTags, 72; the database stays empty). A short write while closing
// raises IOException. The elements it converts are freed as they are taken:
// the document keeps what comes before the first of them.
NavImportResult convertNavHtm(Publication& run, MarkupDocument* document, RString databasePath, int componentNumber);

// Every run of blanks, TABs, CRs and LFs that another character follows
// becomes one blank; a run at the end is dropped. In place.
void collapseWhiteSpace(char* text);

#endif
