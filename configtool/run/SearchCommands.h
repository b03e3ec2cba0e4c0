// The command texts of the outside search engine's tools: the single-byte
// edition carries the prefix "sxr", the double-byte one "sxw". The index
// registration, the removal of a component's index and the back-out all run
// them through the command runner.
#ifndef KOH_CONFIGTOOL_RUN_SEARCHCOMMANDS_H
#define KOH_CONFIGTOOL_RUN_SEARCHCOMMANDS_H

#include "string/RString.h"

// The command texts of one edition of the engine; those that take an
// argument end with a blank.
struct SearchCommandSet {
    const char* start;
    const char* stop;
    const char* list;
    const char* unmap;
    const char* remove;  // the index delete command
    const char* update;
    const char* map;
};
// The double-byte set, or the single-byte one.
const SearchCommandSet& searchCommands(bool doubleByte);
// A language whose lower-cased code begins with "ja", "zh" or "ko".
bool isDoubleByteLanguage(const RString& language);

#endif
