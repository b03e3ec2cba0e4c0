// The one table of numbered messages: every message number of the system
// with its level and built-in text. The catalog "kohwebx.cat" is generated
// from it (tools/mkcatalog.cpp), so the two never drift.
//
// Set 4 holds the messages of kohcfg; set 2 those of kohwebx's error page.
#ifndef KOH_HELPDATA_MESSAGETABLE_H
#define KOH_HELPDATA_MESSAGETABLE_H

#include <cstddef>

enum class MessageLevel { kUsage, kError, kWarning, kInfo };

struct MessageDef {
    int set;
    int number;
    MessageLevel level;
    const char* text;         // the built-in text
    const char* catalogText;  // the catalog's text when it differs, else NULL
};

constexpr int kToolMessageSet = 4;
constexpr int kCgiMessageSet = 2;

const MessageDef* messageTable(size_t* count);
// The row of a number at a level; the first row of the number when no row
// has that level; NULL for an unknown number.
const MessageDef* findMessage(int set, int number, MessageLevel level);
// The built-in text of findMessage, "" for an unknown number.
const char* builtinText(int set, int number, MessageLevel level);

#endif
