/*
 * Keeps the run's file and directory lists, each built on first use and handed out by reference.
 */
#include "helpdata/publish/BackoutLists.h"

#ifndef KOH_FLAVOUR_CGI
#include <memory>

#include "helpdata/publish/Publication.h"

namespace {
std::unique_ptr<StringList>& filesSlot() {
    static std::unique_ptr<StringList> list(new StringList(10000));
    return list;
}
std::unique_ptr<StringList>& directoriesSlot() {
    static std::unique_ptr<StringList> list(new StringList(50));
    return list;
}
}  // namespace

StringList& createdFiles() { return *filesSlot(); }
StringList& createdDirectories() { return *directoriesSlot(); }

// Destroys the old list objects, so a reference taken before this call must be fetched again
// afterwards.
void resetBackoutLists() {
    filesSlot().reset(new StringList(50000));
    directoriesSlot().reset(new StringList(500));
    resetPublication();
}
#endif
