// The exit statuses of kohcfg's commands (kohwebx's are CgiExitStatus). A
// status names what ended the run; some values stand for more than one
// ending, as the commands' callers know them. Two endings carry a value
// instead: hash ends with the hash it printed, a usage error with the number
// of the last message it printed.
#ifndef KOH_CONFIGTOOL_RUN_EXITSTATUS_H
#define KOH_CONFIGTOOL_RUN_EXITSTATUS_H

enum ExitStatus : int {
    kExitOk = 0,
    kExitUsageNotPrinted = 1,         // a usage that quiet mode kept from printing
    kExitConfigUnavailable = 2,       // "kohelp.cfg" could not be opened
    kExitNoProductToRegenerate = 3,   // regen of a product "kohelp.cfg" lacks
    kExitProductExists = 4,           // install of a product named by /prod that "kohelp.cfg" has
    kExitNoValidHelpFiles = 4,        // no unit of an install or regen completed
    kExitDescribedProductExists = 5,  // install of a product named by its description that "kohelp.cfg" has
    kExitFailed = 8,                  // every other failure, and a backed-out run
    kExitNoIndexFilesToRename = 20,   // renindex found no index file
    kExitNoLocaleDirectories = 3040,  // /lang named no language directory
};

// The status of hash: the hash value of its name (0-255).
constexpr ExitStatus hashStatus(int hash) { return static_cast<ExitStatus>(hash); }
// The status of a usage printed: the number of its last message.
constexpr ExitStatus usageStatus(int lastMessage) { return static_cast<ExitStatus>(lastMessage); }

#endif
