// X/Open message catalogs (catopen/catgets/catclose of the C library).
#ifndef KOH_PLATFORM_CATALOG_H
#define KOH_PLATFORM_CATALOG_H

namespace platform {

using Catalog = void*;

// Opens a catalog. A name with a directory part is a system path (path.h);
// a bare name is looked up through NLSPATH and LANG, then as "./name".
// NULL when it cannot be opened.
Catalog catalogOpen(const char* name);
// The text of a message, or fallback when the catalog lacks it. The text
// stays valid until the catalog is closed.
const char* catalogGet(Catalog catalog, int set, int number, const char* fallback);
void catalogClose(Catalog catalog);

}  // namespace platform

#endif
