// ConfigTool: the application object of kohcfg. It reads the command line
// once; every command receives it and reads its fields.
#ifndef KOH_CONFIGTOOL_COMMANDS_CONFIGTOOL_H
#define KOH_CONFIGTOOL_COMMANDS_CONFIGTOOL_H

#include <string>
#include <vector>

#include "configtool/commands/Commands.h"
#include "configtool/run/ToolRun.h"
#include "string/RString.h"

class ConfigTool : public ToolRun {
public:
    ConfigTool(int argc, char** argv);
    ConfigTool(const ConfigTool&) = delete;
    ConfigTool& operator=(const ConfigTool&) = delete;
    ExitStatus run();

    std::vector<std::string> words;  // [0]: the command word as typed; then positional words
    int wordCount() const { return static_cast<int>(words.size()); }
    CommandCode command = kCmdNone;

private:
    void readOption(int argc, char** argv, int& index);
};

// Command code of a command word (case-insensitive), kCmdNone for none.
CommandCode lookupCommand(const char* word);

// The value of a value option: the next argument itself when the word is
// "/" + the option's letter or its full name; NULL (and kMsgOptionMissingParameter (14) when the
// word matched but no value follows) otherwise. Advances index past a value.
const char* optionValue(const char* name, const char* word, const char* next, int& index);

// The process entry of kohcfg.
int kohcfgMain(int argc, char** argv);

#endif
