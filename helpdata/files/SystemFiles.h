// The help system's own files, one list for both programs: what a request
// is never answered with (kohwebx's Extract), and what an update file never
// is nor replaces (kohcfg), which adds the control files kohcfg writes into a
// writable directory (the product description and the search forms, which
// kohwebx serves).
#ifndef KOH_HELPDATA_FILES_SYSTEMFILES_H
#define KOH_HELPDATA_FILES_SYSTEMFILES_H

// The journal's name beside "kohelp.cfg".
extern const char kJournalName[];

enum class SystemFiles {
    kNeverServed,       // "kohelp.cfg", its journal, the catalog, the CGI program, ".toc", ".zip"
    kWithControlFiles,  // those and "helpcfg.htm", "hgssrch.htm", "hgcsrch.htm"
};

// Whether the last component of path (separators "/" or "\\", trailing ones
// left out) names one of those files, without regard to ASCII case.
bool isSystemFileName(const char* path, SystemFiles which);

#endif
