// The printer of kohcfg's numbered messages (set 4 of "kohwebx.cat").
//
// The text comes from the catalog when it can be opened (opened and closed
// for every message), else the built-in text of the message table. "%1" to
// "%3" are replaced by the non-NULL arguments in order, then "%%" becomes "%".
// Errors are always printed; warnings and info texts only without the quiet
// option or with a log file. With a log file (KOHCFG_LOG) every message is
// appended to it and none reaches the console.
#ifndef KOH_HELPDATA_MESSAGES_MESSAGES_H
#define KOH_HELPDATA_MESSAGES_MESSAGES_H

#include "helpdata/messages/MessageTable.h"
#include "string/RString.h"

// Where the printers find the catalog and send the messages: one object,
// set up by the program's start-up (kohcfg's tool object).
struct MessageSettings {
    char catalogPath[512] = "kohwebx.cat";  // full path of kohwebx.cat
    long catalogHandle = 0;                 // 0 none open, -1 last open failed
    const char* logFileName = nullptr;      // NULL: messages go to the console
    int quietLevel = 0;                     // 0, or 2 after the quiet option
};
MessageSettings& messageSettings();

// The message core: prints whatever the level. rewriteOptions turns the
// option syntax " /", "(/" and "[/" into " -", "(-" and "[-".
ToolMessage catalogMessage(ToolMessage number, const RString& text, const char* a1, const char* a2,
                           const char* a3, bool rewriteOptions);
ToolMessage plainMessage(ToolMessage number, const RString& text, const char* a1 = nullptr,
                         const char* a2 = nullptr, const char* a3 = nullptr);

// The levels, with the built-in text of the message table.
ToolMessage errorMessage(ToolMessage number, const char* a1 = nullptr, const char* a2 = nullptr,
                         const char* a3 = nullptr);
ToolMessage warningMessage(ToolMessage number, const char* a1 = nullptr, const char* a2 = nullptr,
                           const char* a3 = nullptr);
ToolMessage infoMessage(ToolMessage number, const char* a1 = nullptr, const char* a2 = nullptr,
                        const char* a3 = nullptr);

// Raw text (progress marks): the console unless quiet or logging, else the log.
void printText(const char* text);
// Appends text to the log file, opened and closed for each call; nothing
// without a log file, and a log that cannot be opened loses the text.
void appendToLog(const char* text);

#endif
