// The command handlers of kohwebx; each returns the run's exit status
// (or ends the run through an error page).
#ifndef KOH_HELPCGI_HANDLERS_H
#define KOH_HELPCGI_HANDLERS_H

int handleCheck();     // Check.cpp
int handleExtract();   // Extract.cpp
int handleExpand();    // NavFrames.cpp
int handleExpComp();   // NavFrames.cpp
int handleSynch();     // Synch.cpp
int handleReadme();    // Samples.cpp
int handleView();      // Samples.cpp
int handleVersion();   // FrontEnd.cpp
int handleZipPaths();  // FrontEnd.cpp

#endif
