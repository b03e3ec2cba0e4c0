// The self-description of kohcfg: usage texts, help, hash and version.
#ifndef KOH_CONFIGTOOL_COMMANDS_USAGE_H
#define KOH_CONFIGTOOL_COMMANDS_USAGE_H

class ConfigTool;

// Prints the usage of the tool's current command (with error: the error
// heading first, and even when quiet). Returns the last message number
// printed, or 1 when nothing was printed.
int printUsage(ConfigTool& tool, int error);

#endif
