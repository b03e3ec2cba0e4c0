// URL requests: a worker thread per request, watched by a timer in the
// calling thread's message queue.
#include <memory>

#include "helpclient/FunctionTrace.h"
#include "helpclient/IHtmlHelpStatics.h"
#include "helpclient/KOHELP10.h"
#include "helpclient/NoThrow.h"
#include "helpclient/SleepSeconds.h"
#include "platform/thread.h"

namespace {

// How long a request's worker has before onRequestTimer looks for it and, if it still runs, starts
// a browser in its place.
constexpr unsigned long kWatchdogMs = 13000;
constexpr int kThreadDelaySeconds = 5;

// RString positions count from 1, so 1 means a match at the very start; a prefix found further in
// gives a larger number.
bool startsWith(const RString& s, const char* prefix) { return s.indexOf(prefix) == 1; }

bool isAbsolute(const RString& s) { return startsWith(s, "http://") || startsWith(s, "file://"); }

// Without the empty check the index would fall before the text.
bool endsInSeparator(const RString& s) {
    if (s.length() == 0) return false;
    char last = s.text()[s.length() - 1];
    return last == '/' || last == '\\';
}

// Releases the worker's conversations, also when the worker is cancelled.
struct WorkerEnd {
    IHtmlHelpStatics& manager;
    ~WorkerEnd() {
        // Already unwinding, or ending: what cannot be released goes at unload.
        quietly([this] { manager.cleanupConversations(); });
    }
};

}  // namespace

UrlRequestFunction::~UrlRequestFunction() = default;

void UrlRequestFunction::run() {
    // Must stand before the request: its destructor then runs after loadUrlGo has ended, still on
    // the worker's own thread, whose conversations are the ones to release.
    WorkerEnd end{manager};
    noThrow(manager.log, 0, [this] { return manager.loadUrlGo(url.text(), useDde); });
}

void UrlRequestFunction::startOn(KOHThread& worker, IHtmlHelpStatics& manager, const RString& url, int useDde) {
    worker.start(std::make_unique<UrlRequestFunction>(manager, url, useDde));
}

HelpRequestTimer::HelpRequestTimer(TimerTable& table) : KOHTimer(table), url("0") {}
HelpRequestTimer::~HelpRequestTimer() = default;

HelpTimerFunction::~HelpTimerFunction() = default;

void HelpTimerFunction::fire(unsigned long) { (manager.*operation)(); }

void IHtmlHelpStatics::cleanupConversations() {
    urlConversation.cleanup();
    activateConversation.cleanup();
}

// The Bool is ignored: the worker is told to try DDE in any case. The answer covers the hand-over
// only, so a request that later finds no configuration or browser has still returned 1.
int IHtmlHelpStatics::loadUrlChoose(const char* url, Bool) {
    // 1 once the request's worker runs; a request that could not be
    // handed to a worker is answered 0 (and logged).
    bool started = false;
    // The result is taken from started, not from noThrow: an exception after the worker's start,
    // say in the timer code, must not report a running request as 0.
    noThrow(log, 0, [&] {
        FunctionTrace trace(log, "IHtmlHelpStatics::loadUrlChoose(const char*,Bool)");
        writeLog("Smalltalk & C++ Interface Caller");
        KOHThread worker;
        // Set before the start as the mark of a request worker; onRequestTimer leaves a thread
        // without it alone.
        worker.setThreadVariable("IHTMLHelpWindow", "true");
        UrlRequestFunction::startOn(worker, *this, url, TRUE);
        started = true;
        writeLog("Checking the Timer is Started");
        {
            // One caller at a time tests and starts the timer.
            std::lock_guard<std::mutex> held(requestLock);
            // One timer serves all callers. A request made while it runs gets no watchdog of its
            // own, and the timer keeps the first request's id and URL.
            if (!requestTimer.isStarted()) {
                writeLog("Looks like the timer is Not Started");
                requestTimer.threadId = worker.id();
                requestTimer.url = url;
                writeLog(RString("Start timer for thread id: ") + RString(requestTimer.threadId));
                requestTimer.start(&timerFunction, kWatchdogMs);
            }
        }
        // exchange reads and clears the flag in one step, so one request alone sleeps. The lock is
        // already released, so other callers are not held up meanwhile.
        if (threadDelay.exchange(0)) sleepSeconds(kThreadDelaySeconds);
        return 1;
    });
    if (!started) log.write("URL request not carried out");
    return started ? 1 : 0;
}

void IHtmlHelpStatics::onRequestTimer() {
    unsigned long id = 0;
    noThrow(log, 0, [&] {
        RString url;
        {
            // Id and URL are copied as a pair, and the lock is dropped before the long work below,
            // so new requests need not wait for a browser start.
            std::lock_guard<std::mutex> held(requestLock);
            id = requestTimer.threadId;
            url = requestTimer.url;
        }
        try {
            // Attaches to an existing thread by its id. For a worker that has already ended this
            // throws, which is the normal outcome of a request that finished in time.
            KOHThread worker(id, nullptr);
            RString variable = worker.threadVariable("IHTMLHelpWindow");
            writeLog(RString("Found thread running id: ") + RString(id));
            writeLog(RString("Variable is: ") + variable);
            if (worker.isStarted() && variable.length()) {
                // A new browser: its start is the browser worker's, so the
                // dispatching caller does not wait for it.
                loadUrlGo(url.text(), FALSE);
                // Stopped after the replacement has been asked for; with FALSE above, loadUrlGo
                // skips DDE and so cannot hang on the same browser.
                worker.stop();
            }
        } catch (const KOHException&) {
            writeLog(RString("Can't find thread running id: ") + RString(id));
        }
        return 1;
    });
    // The timer stops in every case, so that the next request starts it.
    quietly([this] {
        writeLog("Stopping the Timer Now");
        std::lock_guard<std::mutex> held(requestLock);
        requestTimer.stop();
    });
}

RString IHtmlHelpStatics::fullUrl(const char* url, bool& refused) {
    return fullUrl(url, refused, *currentSettings(), instanceConfig.load());
}

RString IHtmlHelpStatics::fullUrl(const char* url, bool& refused, const HelpSettings& s, const Config& config) {
    refused = false;
    RString topic(url);
    if (topic.length() == 0) return RString();
    if (isAbsolute(topic)) return topic;
    RString base = instanceValue(config, "KOHELP");
    if (base.length()) {
        // "0" turns relative topics off. An empty topic also gives an empty string, so refused
        // tells the two apart.
        if (base == "0") {
            refused = true;
            return RString();
        }
        return endsInSeparator(base) ? base + topic : base + "/" + topic;
    }
    RString full = isAbsolute(s.host) ? s.host : RString("http://") + s.host;
    if (!endsInSeparator(s.host)) full += "/";
    if (s.zippedWeb) {
        full += instanceValue(config, "CGI_BIN_DIR") + "/" + instanceValue(config, "HELP_EXE") + "/kohelp/" +
                instanceValue(config, "INSTALL_INSTANCE") + "/Extract/0/";
    }
    return full + topic;
}

// False ends the request with no browser started. The servers are started only once a
// configuration and a browser are known, but before the URL is checked.
bool IHtmlHelpStatics::prepareRequest(const char* url, const HelpSettings& s, const Config& config, RString& full) {
    writeLog(RString("...with URL ") + (url ? url : ""));
    writeLog("checking CFG File");
    if (!config || !config->isOpen()) return false;
    writeLog("checking Browser");
    if (!s.browserFound) {
        writeLog(RString("Corlune Help - Error") + " : " + "The system web browser could not be found.");
        return false;
    }
    writeLog("checking Processes");
    if (s.startServers) {
        writeLog("starting help applications");
        // This code looks for running servers first, so repeating it for each request starts only
        // the missing ones.
        StartHelpApps(HTML_HELP_START);
    }
    writeLog("checking URL string");
    bool refused = false;
    full = fullUrl(url, refused, s, config);
    if (refused) return false;
    writeLog(RString("loadUrlGo change: ") + full);
    writeLog(RString("browserNumber is ") + RString(browserNumber.load()));
    writeLog("checking Length of URL");
    return full.length() != 0;
}

// True when the browser again answers window 0. The number is overwritten before asking, so a 0
// afterwards can only come from the new answer.
bool IHtmlHelpStatics::askAgainForAnyWindow(const char* stage, const RString& full) {
    writeLog(stage);
    setBrowserNumber(kAnyBrowserWindow);
    urlConversation.requestData((full + ",,-1,0,,,").text());
    return browserNumber == 0;
}

bool IHtmlHelpStatics::showInNewConversation(const char* service, const RString& full, bool isNetscape) {
    urlConversation.setData(full, isNetscape);
    writeLog("DDE(NEW) Conversation - Try to Communicate");
    // Stays true when begin fails and is set again after two zero answers, so both cases share the
    // browser start below.
    bool notFound = true;
    if (urlConversation.begin(service, "WWW_OpenURL")) {
        notFound = false;
        writeLog("NEW - Browser Found");
        urlConversation.requestData((full + ",," + RString(browserNumber.load()) + ",0,,,").text());
        if (browserNumber == 0 && askAgainForAnyWindow("NEW - Stage 10", full)) notFound = true;
        writeLog("NEW - Stage 11");
        // A failed begin needs no branch: requestData on a conversation that is not established
        // only logs.
        activateConversation.begin(service, "WWW_Activate");
        activateConversation.requestData((RString(browserNumber.load()) + ", 0x0").text());
    }
    if (notFound) {
        writeLog("NEW - No Browser Found");
        // A failed start is tried once more; the second result is not looked at.
        if (!startBrowser(full.text())) {
            writeLog("NEW - Stage 20");
            startBrowser(full.text());
        }
    }
    return true;
}

// Unlike the new conversation, this one quotes the URL, and two zero answers return false without
// starting a browser.
bool IHtmlHelpStatics::showInEstablishedConversation(const char* service, const RString& full) {
    writeLog("DDE(OLD) Conversation - Try to Communicate");
    urlConversation.requestData((RString("\"") + full + "\",," + RString(browserNumber.load()) + ",0,,,").text());
    if (browserNumber == 0) {
        if (askAgainForAnyWindow("OLD - Stage 1", full)) return false;
    } else if (browserNumber == kNetscapeWindow) {
        writeLog("OLD - Stage 2");
    }
    if (!activateConversation.isEstablished()) {
        writeLog("OLD - Stage 3");
        // When the begin succeeds nothing more is sent: the activation request goes only to a
        // conversation that was established before.
        if (!activateConversation.begin(service, "WWW_Activate")) startBrowser(full.text());
        return true;
    }
    writeLog("OLD - Stage 4");
    RString item = RString(browserNumber.load()) + ", 0x0";
    writeLog(item);
    activateConversation.requestData(item.text());
    // Checked a second time because a failed request ends its conversation. It is then begun anew,
    // but the request is not repeated.
    if (!activateConversation.isEstablished()) {
        writeLog("OLD - Stage 5");
        if (!activateConversation.begin(service, "WWW_Activate")) startBrowser(full.text());
    }
    return true;
}

// Called by the worker with DDE and by the watchdog without. True means a browser was asked or a
// start was tried, not that the start succeeded.
bool IHtmlHelpStatics::loadUrlGo(const char* url, Bool useDde) {
    FunctionTrace trace(log, "IHtmlHelpStatics::loadUrlGo(const char*,Bool)");
    // The settings and configuration of the whole request.
    std::shared_ptr<const HelpSettings> s = currentSettings();
    Config config = instanceConfig.load();
    RString full;
    if (!prepareRequest(url, *s, config, full)) return false;
    writeLog("checking if DDE Flag Set or Browsers Available");
    if (!useDde || !(s->isNetscape || s->isInternetExplorer)) {
        writeLog("DDE(NO) Conversation - Start new browser");
        startBrowser(full.text());
        return true;
    }
    // Netscape wins when both flags are set.
    const char* service = s->isNetscape ? "NETSCAPE" : "IEXPLORE";
    if (!urlConversation.isEstablished()) return showInNewConversation(service, full, s->isNetscape);
    return showInEstablishedConversation(service, full);
}
