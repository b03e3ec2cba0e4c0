// The command handlers of kohwebx; each serves the run's request and
// returns its exit status, also when it answers with an error page.
#ifndef KOH_HELPCGI_HANDLERS_H
#define KOH_HELPCGI_HANDLERS_H

#include "helpcgi/CgiRun.h"

CgiExitStatus handleCheck(CgiRun& run);     // Check.cpp
CgiExitStatus handleExtract(CgiRun& run);   // Extract.cpp
CgiExitStatus handleExpand(CgiRun& run);    // NavFrames.cpp
CgiExitStatus handleExpComp(CgiRun& run);   // NavFrames.cpp
CgiExitStatus handleSynch(CgiRun& run);     // Synch.cpp
CgiExitStatus handleReadme(CgiRun& run);    // Samples.cpp
CgiExitStatus handleView(CgiRun& run);      // Samples.cpp
CgiExitStatus handleVersion(CgiRun& run);   // FrontEnd.cpp
CgiExitStatus handleZipPaths(CgiRun& run);  // FrontEnd.cpp

#endif
