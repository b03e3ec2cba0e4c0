/*
 * Passes the catalog calls on to catopen, catgets and catclose, carrying the nl_catd as an opaque
 * pointer. A failed open, which the C library reports as -1, becomes null, and reading and closing
 * both accept that null.
 */
#include "platform/catalog.h"

#include <nl_types.h>

#include <cstring>
#include <string>

#include "platform/path.h"

namespace platform {

Catalog catalogOpen(const char* name) {
    if (!name || !*name) return nullptr;
    nl_catd cat;
    if (std::strchr(name, '/') || std::strchr(name, '\\')) {
        std::string host = hostPath(name);
        // catopen takes a name with a "/" as a path.
        if (host.find('/') == std::string::npos) host = "./" + host;
        cat = catopen(host.c_str(), 0);
    } else {
        // NL_CAT_LOCALE makes the search follow LC_MESSAGES; the "./" of the second try bypasses
        // NLSPATH.
        cat = catopen(name, NL_CAT_LOCALE);
        if (cat == reinterpret_cast<nl_catd>(-1)) cat = catopen((std::string("./") + name).c_str(), 0);
    }
    if (cat == reinterpret_cast<nl_catd>(-1)) return nullptr;
    return reinterpret_cast<Catalog>(cat);
}

const char* catalogGet(Catalog catalog, int set, int number, const char* fallback) {
    if (!catalog) return fallback;
    return catgets(reinterpret_cast<nl_catd>(catalog), set, number, fallback);
}

void catalogClose(Catalog catalog) {
    if (catalog) catclose(reinterpret_cast<nl_catd>(catalog));
}

}  // namespace platform
