// The help manager's settings, instance values, initialisation and log.
#include "helpclient/FunctionTrace.h"
#include "helpclient/IHtmlHelpStatics.h"
#include "platform/environment.h"
#include "platform/steadyclock.h"

namespace {

// The loopback host of the default web server address.
const char kDefaultHost[] = "localhost:49213";

}  // namespace

IHtmlHelpStatics::IHtmlHelpStatics() = default;

IHtmlHelpStatics::~IHtmlHelpStatics() {
    // The conversations that the unloading thread established.
    if (urlConversation.isEstablished()) {
        writeLog("URL conversation Ended");
        urlConversation.end();
    }
    if (activateConversation.isEstablished()) {
        writeLog("Activate conversation Ended");
        activateConversation.end();
    }
    std::atomic_store(&instanceConfig, std::shared_ptr<InstanceConfig>());
    // The log is left to the runtime.
}

bool IHtmlHelpStatics::hasInstanceFile() {
    std::shared_ptr<InstanceConfig> config = std::atomic_load(&instanceConfig);
    return config && config->isOpen();
}

RString IHtmlHelpStatics::instanceValue(const char* name) {
    std::shared_ptr<InstanceConfig> config = std::atomic_load(&instanceConfig);
    RString value;
    if (!config) {
        value = "0";
    } else {
        const char* stored = config->value(name);
        value = stored ? stored : "";
    }
    if (value.indexOf("\"", 2) == 0) {
        unsigned blank = value.indexOf(" ");
        writeLog(RString("CFG ===> Initial Configuration Value(") + value + ")");
        if (blank) value = value.substring(1, blank - 1);
    }
    value.trimTrailing();
    writeLog(RString("CFG ===> getInstanceValue(") + (name ? name : "") + ") returned '" + value + "'");
    return value;
}

char* IHtmlHelpStatics::getInstanceValue(const char* name) {
    RString value = instanceValue(name);
    return value.length() ? static_cast<char*>(value) : nullptr;
}

void IHtmlHelpStatics::ReadConfigInfo() {
    FunctionTrace trace(log, "IHtmlHelpStatics::ReadConfigInfo()");
    siftDaemon = 1;
    liteDaemon = 1;
    host = kDefaultHost;
    zippedWeb = 1;
    RString value = instanceValue("HTML_HOSTNAME");
    if (value.length()) host = value;
    value = instanceValue("START_LITE_DAEMON");
    if (value.length()) liteDaemon = value.toInt();
    value = instanceValue("START_SIFT_DAEMON");
    if (value.length()) siftDaemon = value.toInt();
    value = instanceValue("ZIPPED_WEB");
    if (value.length()) zippedWeb = value.toInt();
}

int IHtmlHelpStatics::initLog(Bool noServers) {
    FunctionTrace trace(log, "IHtmlHelpStatics::initLog(Bool)");
    ReadConfigInfo();
    if (noServers) startServers = 0;
    browserFound = findBrowser();
    if (instanceValue("HTMLHELP_LOG").length()) {
        const char* tmp = platform::getEnvironment("TMP");
        log.open(tmp && *tmp ? tmp : "/tmp");
    }
    return 1;
}

int IHtmlHelpStatics::openInstance(const char* fileName) {
    std::atomic_store(&instanceConfig, std::make_shared<InstanceConfig>(fileName));
    return initLog(FALSE);
}

int IHtmlHelpStatics::writeLog(const RString& text) { return log.write(text); }

void IHtmlHelpStatics::setBrowserNumber(long value) {
    browserNumber = value;
    writeLog(RString("browserNumber is changed to ") + RString(value));
}

void IHtmlHelpStatics::armThreadDelay() {
    writeLog("Thread Delay - Enabled Now");
    threadDelay = 1;
}

int IHtmlHelpStatics::destroyHelpInstance() { return 1; }

void sleepSeconds(int seconds) { platform::steadyclock::sleepFor(static_cast<int64_t>(seconds) * 1000); }
