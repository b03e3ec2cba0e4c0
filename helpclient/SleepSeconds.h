// Sleeping whole seconds on the library's clock (platform/steadyclock.h),
// in the library and in helpctl, which compiles this file too.
#ifndef KOH_HELPCLIENT_SLEEPSECONDS_H
#define KOH_HELPCLIENT_SLEEPSECONDS_H

// The calling thread sleeps seconds * 1000 ms.
void sleepSeconds(int seconds);

#endif
