// The help manager: all state of the library. Its one instance is
// htmlHelpMgr, built at load and destroyed at unload.
#ifndef KOH_HELPCLIENT_IHTMLHELPSTATICS_H
#define KOH_HELPCLIENT_IHTMLHELPSTATICS_H

#include <memory>

#include "helpclient/BrowserConversation.h"
#include "helpclient/HelpLog.h"
#include "helpclient/HelpRequestTimer.h"
#include "helpclient/InstanceConfig.h"
#include "helpclient/KOHExport.h"
#include "string/RString.h"

class IHTMLHelpWindow;

class IHtmlHelpStatics {
public:
    IHtmlHelpStatics();
    ~IHtmlHelpStatics();
    IHtmlHelpStatics(const IHtmlHelpStatics&) = delete;
    IHtmlHelpStatics& operator=(const IHtmlHelpStatics&) = delete;

    // Exported members.
    KOH_EXPORT int callODX(unsigned short type, unsigned long id, char* library, char* alphaId, IHTMLHelpWindow* window,
                           unsigned long reserved);
    KOH_EXPORT int loadUrlChoose(const char* url, Bool unused);
    KOH_EXPORT int initLog(Bool noServers);
    KOH_EXPORT int destroyHelpInstance();

    // Settings and the log.
    // The value of an instance key as the library uses it; a new copy
    // (delete[]) or null.
    char* getInstanceValue(const char* name);
    // The same as an RString (empty for null).
    RString instanceValue(const char* name);
    void ReadConfigInfo();
    // Replaces the instance configuration with the named file's, then initLog(FALSE).
    int openInstance(const char* fileName);
    bool hasInstanceFile();
    int writeLog(const RString& text);
    void setBrowserNumber(long value);
    void armThreadDelay();

    // The browser.
    int findBrowser();
    int searchRegistry(const char* key, RString& value);
    int startBrowser(const char* url);

    // URL requests.
    int loadUrlGo(const char* url, Bool useDde);
    void onRequestTimer();
    RString fullUrl(const char* url, bool& refused);
    void cleanupConversations();

    // Help-id maps.
    int loadUrlFromHelp(unsigned short type, const char* library, unsigned long id, const char* alphaId,
                        IHTMLHelpWindow* window, unsigned long reserved);

    // Fields, in order.
    HelpLog log;
    BrowserConversation urlConversation{1, log, [this](long value) { setBrowserNumber(value); }};
    BrowserConversation activateConversation{0, log, [this](long value) { setBrowserNumber(value); }};
    int browserFound = 0;
    int isNetscape = 0;
    int isInternetExplorer = 0;
    RString browserCommand;
    bool browserStarted = false;      // a last browser start exists
    long long lastBrowserStart = 0;   // seconds, on the library's clock
    int startServers = 1;
    int siftDaemon = 0;
    int liteDaemon = 0;
    RString host;
    int zippedWeb = 0;
    HelpRequestTimer requestTimer;
    int threadDelay = 0;
    long browserNumber = -1;
    // Replaced as a whole: a reader keeps the configuration it took.
    std::shared_ptr<InstanceConfig> instanceConfig;
    HelpTimerFunction timerFunction{*this, &IHtmlHelpStatics::onRequestTimer};
};

KOH_EXPORT extern IHtmlHelpStatics htmlHelpMgr;

// Sleeps whole seconds on the library's clock.
void sleepSeconds(int seconds);

#endif
