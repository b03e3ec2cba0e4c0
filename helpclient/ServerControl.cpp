#include "helpclient/ServerControl.h"

#include <vector>

#include "helpclient/FunctionTrace.h"
#include "helpclient/IHtmlHelpStatics.h"
#include "helpclient/KOHELP10.h"
#include "helpclient/NoThrow.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/thread.h"

namespace {

// Codes from this one on act whatever the web-server setting.
constexpr int kFirstCodeWithoutWebServerSetting = 30;

// A search server's directory from its variable: lower-cased and cut
// before its last "\instance".
RString serverDirectory(const char* variable) {
    const char* value = platform::getEnvironment(variable);
    RString dir(value ? value : "");
    if (dir.length() == 0) return dir;
    dir.toLower();
    if (dir.contains("\\instance")) dir = dir.substring(1, dir.lastIndexOf("\\instance") - 1);
    return dir;
}

RString inDirectory(const RString& dir, const char* command) {
    return dir.length() ? dir + "\\" + command : RString(command);
}

void startServer(const RString& commandLine, const RString& dir, bool detached) {
    platform::testCancel();
    platform::Process server;
    platform::ProcessOptions options;
    options.workingDirectory = dir.length() ? dir.text() : nullptr;
    options.detached = detached;
    options.inheritHandles = !detached;
    options.orphan = true;
    if (!server.start(commandLine.text(), options)) htmlHelpMgr.writeLog(RString("Can't start ") + commandLine);
}

}  // namespace

int FindHelpApps(Bool& web, Bool& singleByte, Bool& doubleByte, Bool kill) {
    FunctionTrace trace(htmlHelpMgr.log, "FindHelpApps(Bool&,Bool&,Bool&,Bool)");
    std::vector<platform::ProcessEntry> processes = platform::listProcesses();
    if (processes.empty()) return 0;
    for (const platform::ProcessEntry& p : processes) {
        RString name(p.name.c_str());
        name.toUpper();
        // The web server by its exact name among the user's own processes.
        if (p.name == "websrvl" && p.ownUser) {
            web = 0;
            if (kill) {
                htmlHelpMgr.writeLog(platform::terminateProcess(p) ? "Success killing daemon process"
                                                                   : "Error killing daemon process");
            }
        } else if (name.contains("SXRSVDEM")) {
            singleByte = 0;
        } else if (name.contains("SXWSMDEM")) {
            doubleByte = 0;
        }
        if (!web && !singleByte && !doubleByte) break;
    }
    return 1;
}

int StartHelpAppsUtil(Bool web, Bool singleByte, Bool doubleByte) {
    FunctionTrace trace(htmlHelpMgr.log, "StartHelpAppsUtil(Bool,Bool,Bool)");
    if (web) htmlHelpMgr.writeLog("StartHelpAppsUtil - DAEMON TRUE");
    if (singleByte) htmlHelpMgr.writeLog("StartHelpAppsUtil - SBCS TRUE");
    if (doubleByte) htmlHelpMgr.writeLog("StartHelpAppsUtil - DBCS TRUE");
    RString single = serverDirectory("SXRINSTSRV");
    RString dbcs = serverDirectory("SXWCONFIGSRV");
    if (singleByte) startServer(inDirectory(single, "sxrss start server"), single, true);
    if (doubleByte) startServer(inDirectory(dbcs, "sxwss -start DBCSHELP"), dbcs, true);
    if (web) {
        RString dir = single.length() ? single : dbcs;
        RString commandLine =
            RString("websrvl -r ") + (dir.length() ? dir + "\\" : RString()) + "WEBSRV.CNF -noservice";
        bool hidden = htmlHelpMgr.instanceValue("HTMLHELP_HIDDEN").length() != 0;
        startServer(commandLine, dir, hidden);
    }
    return 1;
}

int StopHelpAppsUtil(Bool singleByte, Bool doubleByte) {
    FunctionTrace trace(htmlHelpMgr.log, "StopHelpAppsUtil(Bool,Bool)");
    if (!singleByte && !doubleByte) return 1;
    RString dir = serverDirectory(singleByte ? "SXRINSTSRV" : "SXWCONFIGSRV");
    RString commandLine = inDirectory(dir, singleByte ? "sxrss stop server" : "sxwss -stop DBCSHELP");
    platform::testCancel();
    platform::Process stopper;
    platform::ProcessOptions options;
    options.ownWaiter = true;  // the host may reap or ignore its children
    if (stopper.start(commandLine.text(), options)) stopper.wait();
    return 1;
}

namespace {

// The documented interface's Bool: 1 for yes, 0 for no.
Bool yesNo(bool yes) { return yes ? 1 : 0; }

// The search servers that the instance values want.
struct WantedServers {
    Bool single;
    Bool dbcs;
};

// The codes that do not look for running servers first (the local starts
// and the status); false for the others.
bool runWithoutFinding(int code, const WantedServers& wanted) {
    switch (code) {
    case HTML_HELP_LOCAL: StartHelpAppsUtil(1, wanted.single, wanted.dbcs); return true;
    case HTML_HELP_LOCAL_DAEMON: StartHelpAppsUtil(1, 0, 0); return true;
    case HTML_HELP_LOCAL_SERVER: StartHelpAppsUtil(0, wanted.single, wanted.dbcs); return true;
    case HTML_HELP_STATUS: {
        htmlHelpMgr.writeLog("...with HTML_HELP_STATUS");
        Bool web = 1, single = 1, dbcs = 1;
        FindHelpApps(web, single, dbcs, 0);
        return true;
    }
    default: return false;
    }
}

// Whether the web server is to be terminated while the servers are found.
Bool killWhileFinding(int code, int liteDaemon) {
    if (code == HTML_HELP_STOP || code == HTML_HELP_STOP_DAEMON) {
        htmlHelpMgr.writeLog(code == HTML_HELP_STOP ? "...with HTML_HELP_STOP" : "...with HTML_HELP_STOP_DAEMON");
        return yesNo(liteDaemon != 0);
    }
    if (code == HTML_HELP_SERVERS_STOP) {
        htmlHelpMgr.writeLog("...with HTML_HELP_SERVERS_STOP");
        return 1;
    }
    return 0;
}

// Starts or stops what the code asks for, given the flags that are still
// set for the servers that were asked for and are not running.
void startOrStopMissing(int code, const WantedServers& wanted, Bool web, Bool single, Bool dbcs) {
    IHtmlHelpStatics& m = htmlHelpMgr;
    switch (code) {
    case HTML_HELP_START:
        m.writeLog("...with HTML_HELP_START");
        StartHelpAppsUtil(web, single, dbcs);
        break;
    case HTML_HELP_START_DAEMON:
        m.writeLog("...with HTML_HELP_START_DAEMON");
        StartHelpAppsUtil(web, 0, 0);
        break;
    case HTML_HELP_START_SERVER:
        m.writeLog("...with HTML_HELP_START_SERVER");
        StartHelpAppsUtil(0, single, dbcs);
        break;
    case HTML_HELP_STOP:
    case HTML_HELP_STOP_SERVER:
    case HTML_HELP_SERVERS_STOP:
        m.writeLog("...with HTML_HELP_SERVERS_*_STOP_*");
        // A flag still set means "not running"; an unwanted server counts as not running.
        StopHelpAppsUtil(yesNo(wanted.single != 0 && single == 0), yesNo(wanted.dbcs != 0 && dbcs == 0));
        break;
    case HTML_HELP_SERVERS_START:
        m.writeLog("...with HTML_HELP_SERVERS_START");
        StartHelpAppsUtil(web, single, dbcs);
        break;
    default: break;
    }
}

int startHelpApps(int code) {
    FunctionTrace trace(htmlHelpMgr.log, "StartHelpApps(int)");
    IHtmlHelpStatics& m = htmlHelpMgr;
    int liteDaemon = m.currentSettings()->liteDaemon;
    WantedServers wanted{yesNo(m.instanceValue("START_SIFT_DAEMON") != "0"),
                         yesNo(m.instanceValue("START_DBCSSIFT_DAEMON") == "1")};
    if (runWithoutFinding(code, wanted)) return 1;
    if (code < kFirstCodeWithoutWebServerSetting && !liteDaemon) return 1;
    Bool kill = killWhileFinding(code, liteDaemon);
    Bool web = 1, single = wanted.single, dbcs = wanted.dbcs;
    if (FindHelpApps(web, single, dbcs, kill)) startOrStopMissing(code, wanted, web, single, dbcs);
    return 1;
}

}  // namespace

extern "C" int StartHelpApps(int code) {
    return noThrow(htmlHelpMgr.log, 1, [code] { return startHelpApps(code); });
}
