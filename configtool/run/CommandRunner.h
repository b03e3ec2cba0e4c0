// The runner of outside commands: kohcfg starts the search engine's tools as
// child processes and waits for each to end.
//
// Every child runs in the tool's fromDirectory, with the tool's environment plus
// SXRINSTSRV = fromDirectory when that variable is not set, with the tool's
// standard handles (none when detached). The log file (KOHCFG_LOG) gets a
// "Trying command:[...]" line before each command and an "Rc was N" line
// after it; without a log nothing is printed.
#ifndef KOH_CONFIGTOOL_RUN_COMMANDRUNNER_H
#define KOH_CONFIGTOOL_RUN_COMMANDRUNNER_H

#include <string>

#include "string/RString.h"

class ToolRun;

// Runs the command detached from the tool's console; its exit code, 0 when
// it did not run.
int runLogged(const ToolRun& tool, const RString& command);
// Runs the command with its standard output in a new file outputFile (the
// tool's own standard output when outputFile is empty or cannot be made);
// its exit code, 0 when it did not run.
int runToFile(const ToolRun& tool, const RString& command, const RString& outputFile);
// The common core: true when the child ran and its exit code is in exitCode
// (set to 0 first). A child not attached is detached from the console.
// An interrupt of the run while it waits ends the child and raises
// Interrupted (helpdata/publish/Interrupt.h).
bool runCommand(const ToolRun& tool, const RString& command, int& exitCode, bool attached,
                const RString& outputFile = RString());

// The children's environment block (NAME=value strings, each ended by a NUL,
// the block by an empty string).
std::string buildEnvironment(const ToolRun& tool);
// The text in double quotes when quote is set, else unchanged.
RString quoteArgument(const RString& text, bool quote);

#endif
