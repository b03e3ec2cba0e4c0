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

#include <string>

#include "helpdata/messages/MessageTable.h"
#include "string/RString.h"

class Messages {
public:
    // The full path of "kohwebx.cat": dir + "\\kohwebx.cat".
    void setCatalogDirectory(const char* dir);
    const std::string& catalogPath() const { return catalogPath_; }
    // The file every message is appended to (KOHCFG_LOG); NULL for the
    // console. A name that is set but empty is still a log file (one that
    // cannot be opened).
    void setLogFile(const char* name);
    bool logging() const { return logSet_; }
    const std::string& logFile() const { return logFile_; }
    // The quiet option: warnings, info texts and progress marks are kept
    // back (unless a log file takes them).
    void setQuiet(bool quiet) { quiet_ = quiet; }
    bool quiet() const { return quiet_; }

    // The message core: prints whatever the level. rewriteOptions turns the
    // option syntax " /", "(/" and "[/" into " -", "(-" and "[-".
    ToolMessage catalog(ToolMessage number, const RString& text, const char* a1, const char* a2, const char* a3,
                        bool rewriteOptions) const;
    ToolMessage plain(ToolMessage number, const RString& text, const char* a1 = nullptr, const char* a2 = nullptr,
                      const char* a3 = nullptr) const;

    // The levels, with the built-in text of the message table.
    ToolMessage error(ToolMessage number, const char* a1 = nullptr, const char* a2 = nullptr,
                      const char* a3 = nullptr) const;
    ToolMessage warning(ToolMessage number, const char* a1 = nullptr, const char* a2 = nullptr,
                        const char* a3 = nullptr) const;
    ToolMessage info(ToolMessage number, const char* a1 = nullptr, const char* a2 = nullptr,
                     const char* a3 = nullptr) const;

    // Raw text (progress marks): the console unless quiet or logging, else the log.
    void printText(const char* text) const;
    // Appends text to the log file, opened and closed for each call; nothing
    // without a log file, and a log that cannot be opened loses the text.
    void appendToLog(const char* text) const;

private:
    std::string catalogPath_ = "kohwebx.cat";
    std::string logFile_;
    bool logSet_ = false;
    bool quiet_ = false;
};

#endif
