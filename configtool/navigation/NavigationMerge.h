// Navigation merge: a component's navigation database is merged into the
// product's through its attachment sites; each site names, by its file, the
// product entry before, after or under which the site's entries go.
#ifndef KOH_CONFIGTOOL_NAVIGATION_NAVIGATIONMERGE_H
#define KOH_CONFIGTOOL_NAVIGATION_NAVIGATIONMERGE_H

#include "string/RString.h"

// Merges the source database into the target database. A target path
// holding ".zip" or ".ZIP" names a component archive: the target becomes
// that path with ".toc" in their place, first written from the archive's
// "control/nav.toc", or converted from its "control/nav.htm". A source path
// holding ".htm" or ".HTM" names a navigation page, converted first into
// the path with ".toc" in their place. A target without entries becomes a
// copy of the source. Each top-level entry of the source places its first
// attachment site whose file the target has; a site whose file the target
// lacks prints message 21 and the next site is tried. Short writes and a
// failed copy raise IOException.
void mergeNavigation(RString targetPath, RString sourcePath);

// Converts the navigation page at pagePath (included pages are files) into
// databasePath, or, for NULL, into pagePath up to its first ".htm" (else
// ".HTM") + ".toc". The result of loadNavHtm.
int importNavHtmFile(const char* pagePath, const char* databasePath, int componentNumber);

#endif
