// kohwebx's entry: reads the request, cuts it into its parts, has it
// resolved and runs the handler that the command table picks.
//
// Exit status: 213, 4, 1, 2 or 3 after Check; 1 after Expand, Synch and a
// command word beginning with "P"; 0 after every other command and every
// error page; -1 after the "Insertion Error" page.
#ifndef KOH_HELPCGI_FRONTEND_H
#define KOH_HELPCGI_FRONTEND_H

#include "helpcgi/CgiRun.h"

class InsertionError;

int kohwebxMain(int argc, char** argv, char** envp);
CgiExitStatus dispatchRequest(CgiRun& run, int argc, char** argv);
// The answer to two edits at one place: the run's header (status 500),
// then the "Insertion Error" page; returns kExitInsertionError.
CgiExitStatus answerInsertionError(const InsertionError& error);

// The row of the command table that accepts a command word, NULL for none.
struct CommandRow {
    const char* name;
    CgiExitStatus (*handler)(CgiRun& run);
    // The command answers through its exit status alone and prints
    // nothing, not even for help data that could not be read.
    bool answersByStatus = false;
};
const CommandRow* findCommandRow(const char* word);

#endif
