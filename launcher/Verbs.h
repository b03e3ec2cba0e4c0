// The verbs of helpctl, worked through in command-line order.
#ifndef KOH_LAUNCHER_VERBS_H
#define KOH_LAUNCHER_VERBS_H

// helpctl's exit code, whatever the verbs did.
constexpr int kHelpctlExitCode = 0;

// Runs the verbs of words[0..count-1]; the exit code (kHelpctlExitCode).
int runVerbs(int count, char** words);

#endif
