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

// The messages of set 2: kohwebx's error pages, the page header and the
// navigation labels.
enum CgiMessage : int {
    kMsgPdfNotFound = 1,
    kMsgTocEntryNotFound = 2,
    kMsgCannotOpenDatabase = 5,
    kMsgBlankRequest = 7,
    kMsgUnrecognizedRequest = 8,
    kMsgUnknownProduct = 9,
    kMsgSelectedFileNotFound = 13,
    kMsgSelectedFileEmpty = 14,
    kMsgSelectedFileUnprintable = 15,
    kMsgFileNotInDatabase = 16,
    kMsgFramesetNotInDatabase = 17,
    kMsgNoSampleDirectory = 18,
    kMsgEmptyDirectory = 20,
    kMsgPageHeader = 22,
    kMsgBpjFileLabel = 23,
    kMsgCppFileLabel = 24,
    kMsgHppFileLabel = 25,
    kMsgCFileLabel = 26,
    kMsgHFileLabel = 27,
    kMsgExeOrDllLabel = 28,
    kMsgExpandLabel = 29,
    kMsgContractLabel = 30,
    kMsgWhereAmILabel = 31,
    kMsgDocumentLabel = 32,
    kMsgCurrentDocumentLabel = 33,
    kMsgNoSynchFrameset = 34,
    kMsgSampleProjectPage = 35,
    kMsgFramesetWrongFormat = 36,
    kMsgMemberCompressed = 37,
    kMsgQueryTooLong = 38,
};

const MessageDef* messageTable(size_t* count);
// The row of a number at a level; the first row of the number when no row
// has that level; NULL for an unknown number.
const MessageDef* findMessage(int set, int number, MessageLevel level);
// The built-in text of findMessage, "" for an unknown number.
const char* builtinText(int set, int number, MessageLevel level);

#endif
