// The command handlers of kohwebx; each serves the run's request and
// returns its exit status (or ends the run through an error page).
#ifndef KOH_HELPCGI_HANDLERS_H
#define KOH_HELPCGI_HANDLERS_H

struct CgiRun;

int handleCheck(CgiRun& run);     // Check.cpp
int handleExtract(CgiRun& run);   // Extract.cpp
int handleExpand(CgiRun& run);    // NavFrames.cpp
int handleExpComp(CgiRun& run);   // NavFrames.cpp
int handleSynch(CgiRun& run);     // Synch.cpp
int handleReadme(CgiRun& run);    // Samples.cpp
int handleView(CgiRun& run);      // Samples.cpp
int handleVersion(CgiRun& run);   // FrontEnd.cpp
int handleZipPaths(CgiRun& run);  // FrontEnd.cpp

#endif
