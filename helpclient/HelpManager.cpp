// The help manager's settings, instance values, initialisation and log.
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "helpclient/FunctionTrace.h"
#include "helpclient/IHtmlHelpStatics.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/steadyclock.h"
#include "platform/thread.h"

namespace {

std::mutex& logLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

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
    // The log file is left to the runtime (reachable through this object).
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
    FunctionTrace trace("IHtmlHelpStatics::ReadConfigInfo()");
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
    FunctionTrace trace("IHtmlHelpStatics::initLog(Bool)");
    ReadConfigInfo();
    if (noServers) startServers = 0;
    browserFound = findBrowser();
    if (instanceValue("HTMLHELP_LOG").length()) {
        std::lock_guard<std::mutex> held(logLock());
        if (!logFile) {
            const char* tmp = platform::getEnvironment("TMP");
            // Made exclusively, readable by the user only.
            std::string name = platform::makeTempFile(tmp && *tmp ? tmp : "/tmp", "HTML");
            if (!name.empty()) logFile = platform::File::open(name.c_str(), "w");
        }
    }
    return 1;
}

int IHtmlHelpStatics::openInstance(const char* fileName) {
    std::atomic_store(&instanceConfig, std::make_shared<InstanceConfig>(fileName));
    return initLog(FALSE);
}

int IHtmlHelpStatics::writeLog(const RString& text) {
    std::lock_guard<std::mutex> held(logLock());
    if (!logFile) return 1;
    char when[128];
    std::time_t now = std::time(nullptr);
    std::strftime(when, sizeof when, "%Y/%m/%d %X", std::localtime(&now));  // under the log lock
    std::string line(text.text());
    int needed = std::snprintf(nullptr, 0, "HLP CLNT %s %04d:%04d %s\n", when, static_cast<int>(platform::currentProcessId()),
                               static_cast<int>(platform::currentThreadId()), line.c_str());
    std::string out(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(&out[0], out.size(), "HLP CLNT %s %04d:%04d %s\n", when, static_cast<int>(platform::currentProcessId()),
                  static_cast<int>(platform::currentThreadId()), line.c_str());
    out.resize(static_cast<size_t>(needed));
    logFile->write(out.data(), out.size());
    logFile->flush();
    return 1;
}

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
