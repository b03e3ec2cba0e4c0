// The self-description of kohcfg: usage texts, help, hash and version.
#ifndef KOH_CONFIGTOOL_COMMANDS_USAGE_H
#define KOH_CONFIGTOOL_COMMANDS_USAGE_H

#include "configtool/run/ExitStatus.h"

class ConfigTool;

// Prints the usage of the tool's current command (with error: the error
// heading first, and even when quiet). Returns the status a usage error ends
// with: the number of the last message printed (usageStatus), or
// kExitUsageNotPrinted when quiet mode printed nothing.
ExitStatus printUsage(ConfigTool& tool, bool error);

#endif
