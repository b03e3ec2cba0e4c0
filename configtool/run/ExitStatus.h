// The exit statuses of kohcfg's commands. A status names what ended the run;
// some values stand for more than one ending, as the commands' callers know
// them. Commands that return a computed value (hash) or a message number
// (the usage) return those instead.
#ifndef KOH_CONFIGTOOL_RUN_EXITSTATUS_H
#define KOH_CONFIGTOOL_RUN_EXITSTATUS_H

enum ExitStatus : int {
    kExitOk = 0,
    kExitConfigUnavailable = 2,        // "kohelp.cfg" could not be opened
    kExitNoProductToRegenerate = 3,    // regen of a product "kohelp.cfg" lacks
    kExitProductExists = 4,            // install of a product named by /prod that "kohelp.cfg" has
    kExitNoValidHelpFiles = 4,         // no unit of an install or regen completed
    kExitDescribedProductExists = 5,   // install of a product named by its description that "kohelp.cfg" has
    kExitFailed = 8,                   // every other failure, and a backed-out run
    kExitNoIndexFilesToRename = 20,    // renindex found no index file
    kExitNoLocaleDirectories = 3040,   // /lang named no language directory
};

#endif
