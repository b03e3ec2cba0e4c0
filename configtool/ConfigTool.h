// ConfigTool: the application object of kohcfg. It reads the command line
// once; every command receives it and reads its fields.
#ifndef KOH_CONFIGTOOL_CONFIGTOOL_H
#define KOH_CONFIGTOOL_CONFIGTOOL_H

#include "string/RString.h"

// The directory of "kohelp.cfg", and the working directory and SXRINSTSRV
// value of outside commands: the start directory, or the from option's value.
extern RString fromDirectory;

class ConfigTool {
public:
    ConfigTool(int argc, char** argv);
    ~ConfigTool();
    ConfigTool(const ConfigTool&) = delete;
    ConfigTool& operator=(const ConfigTool&) = delete;
    int run();

    char** words;          // slot 0: the command word as typed; then positional words
    int wordCount = 0;
    int ostraMode = 0;
    RString product;
    RString component;
    RString writableDir;
    RString readOnlyDir;
    RString language;
    RString searchPrefix;
    int nls = 0;
    int removeIndexFiles = 1;
    signed char command = 0;

private:
    void readOption(int argc, char** argv, int& index);
};

// Command code of a command word (case-insensitive), 0 for none.
signed char lookupCommand(const char* word);

// The value of a value option: the next argument itself when the word is
// "/" + the option's letter or its full name; NULL (and message 14 when the
// word matched but no value follows) otherwise. Advances index past a value.
const char* optionValue(const char* name, const char* word, const char* next, int& index);

// The process entry of kohcfg.
int kohcfgMain(int argc, char** argv);

#endif
