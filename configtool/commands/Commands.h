// The command table of kohcfg: every command word with its code, the modes
// in which it runs, its handler and its usage message.
#ifndef KOH_CONFIGTOOL_COMMANDS_COMMANDS_H
#define KOH_CONFIGTOOL_COMMANDS_COMMANDS_H

#include "configtool/run/ExitStatus.h"
#include "helpdata/MessageTable.h"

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
    int (*handler)(ConfigTool&);
    ToolMessage usageMessage;
};

// The row of a command code, NULL for kCmdNone.
const CommandDef* findCommand(CommandCode code);
const CommandDef* findCommand(const char* lowerCaseWord);

// Handlers (one per command).
int cmdHelp(ConfigTool& tool);
int cmdList(ConfigTool& tool);
int cmdHash(ConfigTool& tool);
int cmdVersion(ConfigTool& tool);
int cmdRenIndex(ConfigTool& tool);
int cmdInstall(ConfigTool& tool);  // install and regen
int cmdRemove(ConfigTool& tool);
int cmdAddProd(ConfigTool& tool);
int cmdAddLang(ConfigTool& tool);
int cmdRemProd(ConfigTool& tool);
int cmdRemLang(ConfigTool& tool);
int cmdAddSamp(ConfigTool& tool);
int cmdRemSamp(ConfigTool& tool);
int cmdAddComp(ConfigTool& tool);
int cmdRemComp(ConfigTool& tool);

#endif
