// URL requests: a worker thread per request, watched by a timer in the
// calling thread's message queue.
#include "helpclient/FunctionTrace.h"
#include "helpclient/IHtmlHelpStatics.h"
#include "helpclient/KOHELP10.h"
#include "platform/thread.h"

namespace {

constexpr unsigned long kWatchdogMs = 13000;
constexpr int kThreadDelaySeconds = 5;

bool startsWith(const RString& s, const char* prefix) { return s.indexOf(prefix) == 1; }

bool isAbsolute(const RString& s) { return startsWith(s, "http://") || startsWith(s, "file://"); }

bool endsInSeparator(const RString& s) {
    if (s.length() == 0) return false;
    char last = s.text()[s.length() - 1];
    return last == '/' || last == '\\';
}

// Releases the worker's conversations and frees its function object, also
// when the worker is cancelled.
struct WorkerEnd {
    UrlRequestFunction* function;
    ~WorkerEnd() {
        function->manager.cleanupConversations();
        delete function;
    }
};

}  // namespace

UrlRequestFunction::~UrlRequestFunction() = default;

void UrlRequestFunction::run() {
    WorkerEnd end{this};
    manager.loadUrlGo(url.text(), TRUE);
}

HelpRequestTimer::HelpRequestTimer() : url("0") {}
HelpRequestTimer::~HelpRequestTimer() = default;

HelpTimerFunction::~HelpTimerFunction() = default;

void HelpTimerFunction::fire(unsigned long) { (manager.*operation)(); }

void IHtmlHelpStatics::cleanupConversations() {
    urlConversation.cleanup();
    activateConversation.cleanup();
}

int IHtmlHelpStatics::loadUrlChoose(const char* url, Bool) {
    FunctionTrace trace(log, "IHtmlHelpStatics::loadUrlChoose(const char*,Bool)");
    writeLog("Smalltalk & C++ Interface Caller");
    UrlRequestFunction* function = new UrlRequestFunction(*this, url);
    KOHThread worker;
    worker.setThreadVariable("IHTMLHelpWindow", "true");
    worker.start(function);
    writeLog("Checking the Timer is Started");
    if (!requestTimer.isStarted()) {
        writeLog("Looks like the timer is Not Started");
        requestTimer.threadId = worker.id();
        requestTimer.url = url;
        writeLog(RString("Start timer for thread id: ") + RString(requestTimer.threadId));
        requestTimer.start(&timerFunction, kWatchdogMs);
    }
    if (threadDelay) {
        sleepSeconds(kThreadDelaySeconds);
        threadDelay = 0;
    }
    return 1;
}

void IHtmlHelpStatics::onRequestTimer() {
    unsigned long id = requestTimer.threadId;
    try {
        KOHThread worker(id, nullptr);
        RString variable = worker.threadVariable("IHTMLHelpWindow");
        writeLog(RString("Found thread running id: ") + RString(id));
        writeLog(RString("Variable is: ") + variable);
        if (worker.isStarted() && variable.length()) {
            loadUrlGo(requestTimer.url.text(), FALSE);
            worker.stop();
        }
    } catch (int) {
        writeLog(RString("Can't find thread running id: ") + RString(id));
    }
    writeLog("Stopping the Timer Now");
    requestTimer.stop();
}

RString IHtmlHelpStatics::fullUrl(const char* url, bool& refused) {
    refused = false;
    RString topic(url);
    if (topic.length() == 0) return RString();
    if (isAbsolute(topic)) return topic;
    RString base = instanceValue("KOHELP");
    if (base.length()) {
        if (base == "0") {
            refused = true;
            return RString();
        }
        return endsInSeparator(base) ? base + topic : base + "/" + topic;
    }
    RString full = isAbsolute(host) ? host : RString("http://") + host;
    if (!endsInSeparator(host)) full += "/";
    if (zippedWeb) {
        full += instanceValue("CGI_BIN_DIR") + "/" + instanceValue("HELP_EXE") + "/kohelp/" +
                instanceValue("INSTALL_INSTANCE") + "/Extract/0/";
    }
    return full + topic;
}

int IHtmlHelpStatics::loadUrlGo(const char* url, Bool useDde) {
    FunctionTrace trace(log, "IHtmlHelpStatics::loadUrlGo(const char*,Bool)");
    writeLog(RString("...with URL ") + (url ? url : ""));
    writeLog("checking CFG File");
    if (!hasInstanceFile()) return 0;
    writeLog("checking Browser");
    if (!browserFound) {
        writeLog(RString("Corlune Help - Error") + " : " + "The system web browser could not be found.");
        return 0;
    }
    writeLog("checking Processes");
    if (startServers) {
        writeLog("starting help applications");
        StartHelpApps(HTML_HELP_START);
    }
    writeLog("checking URL string");
    bool refused = false;
    RString full = fullUrl(url, refused);
    if (refused) return 0;
    writeLog(RString("loadUrlGo change: ") + full);
    writeLog(RString("browserNumber is ") + RString(browserNumber));
    writeLog("checking Length of URL");
    if (full.length() == 0) return 0;
    writeLog("checking if DDE Flag Set or Browsers Available");
    if (!useDde || !(isNetscape || isInternetExplorer)) {
        writeLog("DDE(NO) Conversation - Start new browser");
        startBrowser(full.text());
        return 1;
    }

    const char* service = isNetscape ? "NETSCAPE" : "IEXPLORE";
    if (!urlConversation.isEstablished()) {
        urlConversation.setData(full, isNetscape);
        writeLog("DDE(NEW) Conversation - Try to Communicate");
        bool notFound = true;
        if (urlConversation.begin(service, "WWW_OpenURL")) {
            notFound = false;
            writeLog("NEW - Browser Found");
            urlConversation.requestData((full + ",," + RString(browserNumber) + ",0,,,").text());
            if (browserNumber == 0) {
                writeLog("NEW - Stage 10");
                setBrowserNumber(-1);
                urlConversation.requestData((full + ",,-1,0,,,").text());
                if (browserNumber == 0) notFound = true;
            }
            writeLog("NEW - Stage 11");
            activateConversation.begin(service, "WWW_Activate");
            activateConversation.requestData((RString(browserNumber) + ", 0x0").text());
        }
        if (notFound) {
            writeLog("NEW - No Browser Found");
            if (!startBrowser(full.text())) {
                writeLog("NEW - Stage 20");
                startBrowser(full.text());
            }
        }
        return 1;
    }

    writeLog("DDE(OLD) Conversation - Try to Communicate");
    urlConversation.requestData((RString("\"") + full + "\",," + RString(browserNumber) + ",0,,,").text());
    if (browserNumber == 0) {
        writeLog("OLD - Stage 1");
        setBrowserNumber(-1);
        urlConversation.requestData((full + ",,-1,0,,,").text());
        if (browserNumber == 0) return 0;
    } else if (browserNumber == 4) {
        writeLog("OLD - Stage 2");
    }
    if (!activateConversation.isEstablished()) {
        writeLog("OLD - Stage 3");
        if (!activateConversation.begin(service, "WWW_Activate")) startBrowser(full.text());
        return 1;
    }
    writeLog("OLD - Stage 4");
    RString item = RString(browserNumber) + ", 0x0";
    writeLog(item);
    activateConversation.requestData(item.text());
    if (!activateConversation.isEstablished()) {
        writeLog("OLD - Stage 5");
        if (!activateConversation.begin(service, "WWW_Activate")) startBrowser(full.text());
    }
    return 1;
}
