// The verbs of helpctl, worked through in command-line order.
#ifndef KOH_LAUNCHER_VERBS_H
#define KOH_LAUNCHER_VERBS_H

// Runs the verbs of words[0..count-1]; the exit code (always 0).
int runVerbs(int count, char** words);

#endif
