// What every part of a kohcfg run reads of the command line: the from
// directory and the options. The tool object (commands/ConfigTool.h) fills
// them once at start-up; the installation units, the search-index code and
// the back-out only read them.
#ifndef KOH_CONFIGTOOL_RUN_TOOLSETTINGS_H
#define KOH_CONFIGTOOL_RUN_TOOLSETTINGS_H

#include "string/RString.h"

// The directory of "kohelp.cfg", and the working directory and SXRINSTSRV
// value of outside commands: the start directory, or the from option's value.
extern RString fromDirectory;

struct ToolSettings {
    int ostraMode = 0;
    RString product;
    RString component;
    RString writableDir;
    RString readOnlyDir;
    RString language;
    RString searchPrefix;
    int nls = 0;
    int removeIndexFiles = 1;
};

#endif
