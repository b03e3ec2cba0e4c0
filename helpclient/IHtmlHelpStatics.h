// The help manager: all state of the library. Its one instance is
// htmlHelpMgr, built at load and destroyed at unload; the support classes
// reach their part of it through libraryThreadSupport(),
// libraryTimerTable() and libraryDdeClient().
//
// The exports are called from any thread, and URL workers run beside them.
// What an initialisation derives (HelpSettings) and the instance
// configuration are built aside and replaced as a whole, so a reader keeps
// the consistent set it took; the browser number is atomic; the request
// timer and the browser-start queue have short locks of their own, and
// nothing waits while holding a lock that a caller needs.
#ifndef KOH_HELPCLIENT_IHTMLHELPSTATICS_H
#define KOH_HELPCLIENT_IHTMLHELPSTATICS_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "helpclient/BrowserConversation.h"
#include "helpclient/BrowserStarts.h"
#include "helpclient/HelpLog.h"
#include "helpclient/HelpRequestTimer.h"
#include "helpclient/InstanceConfig.h"
#include "helpclient/KOHExport.h"
#include "helpclient/SharedSlot.h"
#include "string/RString.h"

class IHTMLHelpWindow;

// The request types of callODX: a numeric help id looked up and its URL
// opened, the same for an alphabetic help id, a numeric help id looked for.
enum HelpIdRequest : unsigned short {
    kOpenHelpId = 10,
    kOpenAlphaId = 11,
    kFindHelpId = 12,
};

// The settings of one initialisation (initLog): the browser and the values
// ReadConfigInfo reads. The Netscape and Internet Explorer kinds are only
// ever set, never cleared, by later initialisations; start servers never
// becomes true again once it is false.
struct HelpSettings {
    bool browserFound = false;
    bool isNetscape = false;
    bool isInternetExplorer = false;
    RString browserCommand;
    bool startServers = true;
    int siftDaemon = 0;
    int liteDaemon = 0;
    RString host;
    int zippedWeb = 0;
};

class IHtmlHelpStatics {
public:
    using Config = std::shared_ptr<InstanceConfig>;

    IHtmlHelpStatics();
    ~IHtmlHelpStatics();
    IHtmlHelpStatics(const IHtmlHelpStatics&) = delete;
    IHtmlHelpStatics& operator=(const IHtmlHelpStatics&) = delete;

    // Exported members; none lets an exception out.
    KOH_EXPORT int callODX(unsigned short type, unsigned long id, char* library, char* alphaId, IHTMLHelpWindow* window,
                           unsigned long reserved);
    KOH_EXPORT int loadUrlChoose(const char* url, Bool unused);
    KOH_EXPORT int initLog(Bool noServers);
    KOH_EXPORT int destroyHelpInstance();

    // Settings and the log.
    // The value of an instance key as the library uses it: a new copy, or
    // null.
    std::unique_ptr<char[]> getInstanceValue(const char* name);
    // The same as an RString (empty for null), from the current
    // configuration or from one the caller took.
    RString instanceValue(const char* name);
    RString instanceValue(const Config& config, const char* name);
    // Resets the settings being built and reads them from the configuration.
    // NOLINTNEXTLINE(readability-identifier-naming): the documented name
    void ReadConfigInfo(HelpSettings& settings, const Config& config);
    // Replaces the instance configuration with the named file's, then
    // initLog(FALSE); initLog's result (1).
    int openInstance(const char* fileName);
    bool hasInstanceFile();
    // The current settings (never null); they do not change once taken.
    std::shared_ptr<const HelpSettings> currentSettings();
    // One log line; 1, as the manager's interface has it (callers ignore it).
    int writeLog(const RString& text);
    void setBrowserNumber(long value);
    void armThreadDelay();

    // The browser.
    // true when a browser command is known.
    bool findBrowser(HelpSettings& settings, const Config& config);
    // true when the key has a text value.
    bool searchRegistry(const char* key, RString& value);
    // Hands a start of the browser with the URL to the browser worker
    // (BrowserStarts.h); true when it was taken, false (logged) when it was
    // refused because too many starts are waiting.
    bool startBrowser(const char* url);

    // URL requests.
    // true when the browser was driven or a start was attempted, false when
    // the request was refused.
    bool loadUrlGo(const char* url, Bool useDde);
    // The steps of loadUrlGo before the browser: the configuration and the
    // browser are checked, missing servers started and the full URL built.
    // False when the request is refused.
    bool prepareRequest(const char* url, const HelpSettings& settings, const Config& config, RString& full);
    // The browser driven over DDE: by a worker's first request (the URL
    // conversation begun, a browser that does not answer started anew), or
    // on the worker's established URL conversation. false when the browser
    // answers window 0 twice on an established conversation.
    bool showInNewConversation(const char* service, const RString& full, bool isNetscape);
    bool showInEstablishedConversation(const char* service, const RString& full);
    // After the browser answered window 0: logs the stage and asks again for
    // any window; true when the answer is window 0 again.
    bool askAgainForAnyWindow(const char* stage, const RString& full);
    void onRequestTimer();
    RString fullUrl(const char* url, bool& refused);
    RString fullUrl(const char* url, bool& refused, const HelpSettings& settings, const Config& config);
    void cleanupConversations();

    // Help-id maps.
    int loadUrlFromHelp(unsigned short type, const char* library, unsigned long id, const char* alphaId,
                        IHTMLHelpWindow* window, unsigned long reserved);

    // Fields, in order: built in this order when the library loads and
    // destroyed in the reverse order when it unloads.
    // The thread support (it records the loading thread as the main
    // thread) and the table of the library's timers (the request timer's
    // among them).
    KOHThreadSupport threadSupport;
    TimerTable timerTable;
    HelpLog log;
    // The threads' DDE instances, and the two conversations on them.
    KOHDDEClient ddeClient{log};
    BrowserConversation urlConversation{BrowserConversation::kUrl, ddeClient,
                                        [this](long value) { setBrowserNumber(value); }};
    BrowserConversation activateConversation{BrowserConversation::kActivate, ddeClient,
                                             [this](long value) { setBrowserNumber(value); }};
    // Replaced as a whole.
    SharedSlot<const HelpSettings> settings{std::make_shared<const HelpSettings>()};
    // The queue of browser starts and its worker.
    BrowserStarts browserStarts{log, [this](long value) { setBrowserNumber(value); }};
    // The watchdog and the worker it watches, under requestLock.
    HelpRequestTimer requestTimer{timerTable};
    std::mutex requestLock;
    std::atomic<int> threadDelay{0};
    std::atomic<long> browserNumber{kAnyBrowserWindow};
    // Replaced as a whole: a reader keeps the configuration it took.
    SharedSlot<InstanceConfig> instanceConfig;
    HelpTimerFunction timerFunction{*this, &IHtmlHelpStatics::onRequestTimer};

private:
    // Replaces the settings with those an initialisation built, keeping
    // what later initialisations never take back (the browser kinds found,
    // start servers once false).
    void publishSettings(std::shared_ptr<HelpSettings> next, unsigned long long generation, bool noServers);
    // NETSCAPE.EXE in the default search order, remembered for the PATH and
    // current directory it was looked for in.
    std::string netscapeOnPath();

    // Held only while an initialisation puts its settings in place: the
    // initialisations begun and the newest one published.
    std::mutex initLock_;
    std::atomic<unsigned long long> initsBegun_{0};
    unsigned long long initsPublished_ = 0;
    // The last search for NETSCAPE.EXE: where it looked and what it found.
    std::mutex pathSearchLock_;
    std::string pathSearchedIn_;
    std::string pathFound_;
    bool pathSearched_ = false;
};

KOH_EXPORT extern IHtmlHelpStatics htmlHelpMgr;

#endif
