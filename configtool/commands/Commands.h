// The command table of kohcfg: every command word with its code, the modes
// in which it runs, its handler and its usage message.
#ifndef KOH_CONFIGTOOL_COMMANDS_COMMANDS_H
#define KOH_CONFIGTOOL_COMMANDS_COMMANDS_H

#include "configtool/run/ExitStatus.h"
#include "helpdata/messages/MessageTable.h"

class ConfigTool;

// The command codes, one per command word; kCmdNone for a word that is none.
enum CommandCode : signed char {
    kCmdNone = 0,
    kCmdHelp = 1,
    kCmdList = 2,
    kCmdHash = 3,
    kCmdRegen = 4,
    kCmdAddSamp = 5,
    kCmdVersion = 6,
    kCmdInstall = 7,
    kCmdRemove = 8,
    kCmdRenIndex = 9,
    kCmdAddProd = 10,
    kCmdAddLang = 11,
    kCmdAddComp = 12,
    kCmdRemProd = 13,
    kCmdRemLang = 14,
    kCmdRemComp = 15,
    kCmdRemSamp = 16,
};

enum class CommandMode { kBoth, kOutsideOstra, kOstraOnly };

struct CommandDef {
    CommandCode code;
    const char* word;
    CommandMode mode;
    ExitStatus (*handler)(ConfigTool&);
    ToolMessage usageMessage;
};

// The row of a command code, NULL for kCmdNone.
const CommandDef* findCommand(CommandCode code);
const CommandDef* findCommand(const char* lowerCaseWord);

// Handlers (one per command).
ExitStatus cmdHelp(ConfigTool& tool);
ExitStatus cmdList(ConfigTool& tool);
ExitStatus cmdHash(ConfigTool& tool);
ExitStatus cmdVersion(ConfigTool& tool);
ExitStatus cmdRenIndex(ConfigTool& tool);
ExitStatus cmdInstall(ConfigTool& tool);  // install and regen
ExitStatus cmdRemove(ConfigTool& tool);
ExitStatus cmdAddProd(ConfigTool& tool);
ExitStatus cmdAddLang(ConfigTool& tool);
ExitStatus cmdRemProd(ConfigTool& tool);
ExitStatus cmdRemLang(ConfigTool& tool);
ExitStatus cmdAddSamp(ConfigTool& tool);
ExitStatus cmdRemSamp(ConfigTool& tool);
ExitStatus cmdAddComp(ConfigTool& tool);
ExitStatus cmdRemComp(ConfigTool& tool);

// Prints the usage of the tool's current command (with error: the error
// heading first, and even when quiet). Returns the status a usage error ends
// with: the number of the last message printed (usageStatus), or
// kExitUsageNotPrinted when quiet mode printed nothing. (Usage.cpp, with
// help, hash and version.)
ExitStatus printUsage(ConfigTool& tool, bool error);

#endif
