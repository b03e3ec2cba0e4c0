// Back-out after a failed write: what kohcfg does when an IOException
// reaches its entry.
#ifndef KOH_CONFIGTOOL_BACKOUT_H
#define KOH_CONFIGTOOL_BACKOUT_H

class IOException;

// Prepares the records of the run (start-up of the tool).
void prepareBackout();
// Reports the failed write, undoes what the run recorded and returns the
// exit status, 8.
int backOutAfterFailedWrite(const IOException& e);

#endif
