// The help manager's settings, instance values, initialisation and log.
#include "helpclient/FunctionTrace.h"
#include "helpclient/IHtmlHelpStatics.h"
#include "helpclient/NoThrow.h"
#include "platform/environment.h"

namespace {

// The loopback host of the default web server address.
const char kDefaultHost[] = "localhost:49213";

}  // namespace

// Most members take their starting values from the initialisers in the class; the settings slot
// begins with a default HelpSettings, so currentSettings() has an object to return before any
// initLog.
IHtmlHelpStatics::IHtmlHelpStatics() = default;

// The body runs before any member is destroyed, so ddeClient still exists while the conversations
// end. The log closes last, because the steps before it write lines.
IHtmlHelpStatics::~IHtmlHelpStatics() {
    // The conversations that the unloading thread established.
    quietly([this] {
        if (urlConversation.isEstablished()) {
            writeLog("URL conversation Ended");
            urlConversation.end();
        }
    });
    quietly([this] {
        if (activateConversation.isEstablished()) {
            writeLog("Activate conversation Ended");
            activateConversation.end();
        }
    });
    quietly([this] { instanceConfig.store(Config()); });
    // The runtime's end closes the log.
    quietly([this] { log.close(); });
}

bool IHtmlHelpStatics::hasInstanceFile() {
    // The copy keeps the configuration alive between the null test and isOpen(), even if
    // openInstance replaces it on another thread.
    Config config = instanceConfig.load();
    return config && config->isOpen();
}

std::shared_ptr<const HelpSettings> IHtmlHelpStatics::currentSettings() { return settings.load(); }

RString IHtmlHelpStatics::instanceValue(const char* name) { return instanceValue(instanceConfig.load(), name); }

RString IHtmlHelpStatics::instanceValue(const Config& config, const char* name) {
    RString value;
    if (!config) {
        // With no configuration at all, every key reads "0", which counts as a value; a key absent
        // from a configuration reads empty instead.
        value = "0";
    } else {
        const char* stored = config->value(name);
        value = stored ? stored : "";
    }
    // Positions count from 1, and 0 means not found. A value with no quote from position 2 on is
    // cut at its first blank: "cgi-bin extra" has its blank at 8 and keeps characters 1 to 7,
    // "cgi-bin". A value that starts with a blank becomes empty, while "x y" in quotes stays whole
    // because of its closing quote.
    if (value.indexOf("\"", 2) == 0) {
        unsigned blank = value.indexOf(" ");
        writeLog(RString("CFG ===> Initial Configuration Value(") + value + ")");
        if (blank) value = value.substring(1, blank - 1);
    }
    value.trimTrailing();
    writeLog(RString("CFG ===> getInstanceValue(") + (name ? name : "") + ") returned '" + value + "'");
    return value;
}

std::unique_ptr<char[]> IHtmlHelpStatics::getInstanceValue(const char* name) {
    // The string's copy: null for an empty value.
    return std::unique_ptr<char[]>(static_cast<char*>(instanceValue(name)));
}

void IHtmlHelpStatics::ReadConfigInfo(HelpSettings& s, const Config& config) {
    FunctionTrace trace(log, "IHtmlHelpStatics::ReadConfigInfo()");
    // These defaults survive only where the key reads empty; without a configuration the "0"
    // values replace them, host included.
    s.siftDaemon = 1;
    s.liteDaemon = 1;
    s.host = kDefaultHost;
    s.zippedWeb = 1;
    RString value = instanceValue(config, "HTML_HOSTNAME");
    if (value.length()) s.host = value;
    value = instanceValue(config, "START_LITE_DAEMON");
    if (value.length()) s.liteDaemon = value.toInt();
    value = instanceValue(config, "START_SIFT_DAEMON");
    if (value.length()) s.siftDaemon = value.toInt();
    value = instanceValue(config, "ZIPPED_WEB");
    if (value.length()) s.zippedWeb = value.toInt();
}

int IHtmlHelpStatics::initLog(Bool noServers) {
    return noThrow(log, 1, [&] {
        FunctionTrace trace(log, "IHtmlHelpStatics::initLog(Bool)");
        // One configuration for the whole initialisation; the new settings
        // are built aside, without a lock, and replace the old ones at once.
        Config config = instanceConfig.load();
        // Numbers start at 1 and initsPublished_ at 0, so the first initialisation to publish
        // always counts as newest.
        unsigned long long generation = ++initsBegun_;
        auto next = std::make_shared<HelpSettings>();
        ReadConfigInfo(*next, config);
        next->browserFound = findBrowser(*next, config);
        publishSettings(std::move(next), generation, noServers != 0);
        // Any non-empty value opens the log, even "0". This follows the reading of the settings,
        // so the lines of a first initialisation are lost while the log is still closed.
        if (instanceValue(config, "HTMLHELP_LOG").length() != 0u) {
            const char* tmp = platform::getEnvironment("TMP");
            // Made exclusively, readable by the user only.
            log.open(tmp && *tmp ? tmp : "/tmp");
        }
        return 1;
    });
}

void IHtmlHelpStatics::publishSettings(std::shared_ptr<HelpSettings> next, unsigned long long generation,
                                       bool noServers) {
    // Held from reading the current settings to storing the merged ones, so two initialisations
    // cannot start from the same old settings and lose each other's flags.
    std::lock_guard<std::mutex> held(initLock_);
    std::shared_ptr<const HelpSettings> now = currentSettings();
    // An initialisation that began before the one already published only
    // adds what no initialisation takes back.
    bool newest = generation > initsPublished_;
    std::shared_ptr<HelpSettings> merged;
    if (newest) {
        merged = std::move(next);
    } else {
        // If initialisation 2 published before 1, then 1 arrives here: it copies the published
        // settings, which readers may still hold, and adds only its browser kinds.
        merged = std::make_shared<HelpSettings>(*now);
        merged->isNetscape = merged->isNetscape || next->isNetscape;
        merged->isInternetExplorer = merged->isInternetExplorer || next->isInternetExplorer;
    }
    merged->isNetscape = merged->isNetscape || now->isNetscape;
    merged->isInternetExplorer = merged->isInternetExplorer || now->isInternetExplorer;
    // Once false this stays false, and an older initialisation can still turn it off.
    merged->startServers = now->startServers && !noServers;
    if (newest) initsPublished_ = generation;
    settings.store(std::shared_ptr<const HelpSettings>(std::move(merged)));
}

int IHtmlHelpStatics::openInstance(const char* fileName) {
    auto config = std::make_shared<InstanceConfig>(fileName);
    // Asked before the move below, which leaves config null.
    bool refused = config->tooLarge();
    instanceConfig.store(Config(std::move(config)));
    // Must follow the store, since initLog loads its configuration from the slot.
    int result = initLog(FALSE);
    if (refused) writeLog(RString("Can't read ") + fileName + ": larger than any instance file");
    return result;
}

int IHtmlHelpStatics::writeLog(const RString& text) {
    log.write(text);
    return 1;
}

void IHtmlHelpStatics::setBrowserNumber(long value) {
    browserNumber = value;
    // Logs the argument, not the atomic, which another thread may have changed since.
    writeLog(RString("browserNumber is changed to ") + RString(value));
}

void IHtmlHelpStatics::armThreadDelay() {
    writeLog("Thread Delay - Enabled Now");
    threadDelay = 1;
}

// Releases nothing; the teardown is in the destructor.
int IHtmlHelpStatics::destroyHelpInstance() { return 1; }
