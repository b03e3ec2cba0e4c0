// What every part of a kohcfg run reads of the command line (the from
// directory and the options) and what the run keeps for all its units. The
// tool object (commands/ConfigTool.h) fills the options once at start-up and
// is passed to the installation units, the search-index code, the command
// runner and the back-out.
#ifndef KOH_CONFIGTOOL_RUN_TOOLSETTINGS_H
#define KOH_CONFIGTOOL_RUN_TOOLSETTINGS_H

#include <string>
#include <vector>

#include "string/RString.h"

struct ToolSettings {
    // The "/ostra" option: the entry commands (addprod, addlang, addcomp,
    // remprod, remlang, remcomp) run only with it, install, regen, remove and
    // renindex only without it; usage texts then write options with "-".
    bool ostraMode = false;
    RString product;
    RString component;
    RString writableDir;
    RString readOnlyDir;
    RString language;
    RString searchPrefix;
    bool nls = false;
    bool removeIndexFiles = true;
    // The directory of "kohelp.cfg", and the working directory and
    // SXRINSTSRV value of outside commands: the start directory, or the from
    // option's value.
    RString fromDirectory;

    // Component names with a blank before and after each, in the order of
    // the product descriptions read so far in this run (only grows).
    RString componentOrder;
    // Names of indexes whose files were not installed, each with a blank on
    // both sides; grows over the whole run.
    RString failedIndexes;
    // The names of the indexes registered during the run, in the order of
    // registration. Append only through recordRegisteredIndex (Backout.h).
    std::vector<std::string> registeredIndexes;
};

#endif
