// Marks the names that KOHELP10 exports; everything else is hidden.
#ifndef KOH_HELPCLIENT_KOHEXPORT_H
#define KOH_HELPCLIENT_KOHEXPORT_H

#define KOH_EXPORT __attribute__((visibility("default")))

// Truth values across the library's interface.
typedef int Bool;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#endif
