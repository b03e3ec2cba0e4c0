// Finding, starting and stopping the local web server (websrvl) and the
// search servers (SXRSVDEM through sxrss, SXWSMDEM through sxwss).
#ifndef KOH_HELPCLIENT_SERVERCONTROL_H
#define KOH_HELPCLIENT_SERVERCONTROL_H

#include "helpclient/KOHExport.h"

// The three keep their documented names.

// Clears each flag whose server runs; with kill, terminates the running
// web server. 1 when the process list could be read.
int FindHelpApps(Bool& web, Bool& singleByte, Bool& doubleByte, Bool kill);  // NOLINT(readability-identifier-naming)
// Starts the flagged servers; 1.
int StartHelpAppsUtil(Bool web, Bool singleByte, Bool doubleByte);  // NOLINT(readability-identifier-naming)
// Stops one search server (the single-byte one when flagged); 1.
int StopHelpAppsUtil(Bool singleByte, Bool doubleByte);  // NOLINT(readability-identifier-naming)

#endif
