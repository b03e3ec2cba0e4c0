// The command table of kohcfg: every command word with its code, the modes
// in which it runs, its handler and its usage message.
#ifndef KOH_CONFIGTOOL_COMMANDS_COMMANDS_H
#define KOH_CONFIGTOOL_COMMANDS_COMMANDS_H

#include "helpdata/MessageTable.h"

class ConfigTool;

enum class CommandMode { kBoth, kOutsideOstra, kOstraOnly };

struct CommandDef {
    signed char code;
    const char* word;
    CommandMode mode;
    int (*handler)(ConfigTool&);
    ToolMessage usageMessage;
};

// The row of a command code, NULL for codes outside 1..16.
const CommandDef* findCommand(int code);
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
