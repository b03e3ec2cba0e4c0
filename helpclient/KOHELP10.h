// The interface of the help client library KOHELP10 (libKOHELP10.so), for
// the applications that link it.
//
// Applications first name their instance file, then open topics:
//   HtmlHelp((char*)"/etc/help/my.cfg", HTML_HELP_OPENINSTANCE, 0);
//   HtmlHelp((char*)"main/index.htm", HTML_HELP_URL, 0);
// A URL request returns at once (0 only when no worker could take it); it
// runs on a worker thread, and a browser it starts is started by the
// library's browser worker, 7 seconds after the one before. Its watchdog
// is a timer of the calling thread, delivered only while that thread
// dispatches its messages (HtmlHelpDispatchMessages).
// Every export may be called from any thread; none lets an exception out.
// The library may be unloaded once no thread is inside one of its calls:
// it ends its workers first, and a later load starts afresh. In the child
// of a fork it starts afresh too. It waits only for its own children and
// works in a host that ignores SIGCHLD or reaps every child.
#ifndef KOH_HELPCLIENT_KOHELP10_H
#define KOH_HELPCLIENT_KOHELP10_H

#include "helpclient/KOHExport.h"
#include "string/RString.h"

// The exported interface keeps the names its callers use.
// NOLINTBEGIN(readability-identifier-naming)

// HtmlHelp commands.
enum {
    HTML_HELP_QUIT = 10,
    HTML_HELP_CONTENTS = 11,
    HTML_HELP_INDEX = 12,
    HTML_HELP_CONTEXT = 13,
    HTML_HELP_URL = 14,
    HTML_HELP_SETTINGS = 15,
    HTML_HELP_NOSERVER = 16,
    HTML_HELP_NOTHREAD = 18,
    HTML_HELP_IN_ZIP = 19,
    HTML_HELP_IN_FILE = 35,
    HTML_HELP_OPENINSTANCE = 40,
};

// StartHelpApps codes (the daemon is the local web server, the servers the
// search servers); HTML_HELP_STATUS is also an HtmlHelp command.
enum {
    HTML_HELP_START = 20,
    HTML_HELP_START_DAEMON = 21,
    HTML_HELP_START_SERVER = 22,
    HTML_HELP_LOCAL = 23,
    HTML_HELP_LOCAL_DAEMON = 24,
    HTML_HELP_LOCAL_SERVER = 25,
    HTML_HELP_STOP = 26,
    HTML_HELP_STOP_DAEMON = 27,
    HTML_HELP_STOP_SERVER = 28,
    HTML_HELP_STATUS = 29,
    HTML_HELP_SERVERS_START = 31,
    HTML_HELP_SERVERS_STOP = 32,
};

extern "C" {
// The command dispatcher; 1 or 0 (see the commands).
KOH_EXPORT int HtmlHelp(char* data, unsigned long command, unsigned long data2);
// Opens the topic of an alphabetic help id found in the map file that
// FindLibrary finds for library; 1 when found, else 0.
KOH_EXPORT int HtmlHelpShowAlpha(char* library, char* alphaId);
// Server control; always 1.
KOH_EXPORT int StartHelpApps(int code);
// Forwarders for callers of the development environment.
KOH_EXPORT int ideHtmlHelp(char* data, unsigned long command, unsigned long data2);
KOH_EXPORT int ideStartHelpApps(int code);
// Delivers the calling thread's due timers (the URL watchdog), waiting up
// to waitMs for one; returns how many fired. Applications without a
// message loop of their own call it from theirs.
KOH_EXPORT int HtmlHelpDispatchMessages(int waitMs);
}

// The full path of a file searched in the directory list of the instance
// value HELP; empty when nothing is found. The caller owns the result.
KOH_EXPORT RString FindLibrary(const char* name);

// NOLINTEND(readability-identifier-naming)

// Used by HTML_HELP_IN_ZIP: asks kohwebx whether the file is a member of a
// component archive; 1 when it is.
int checkFileInZip(char* path);

#endif
